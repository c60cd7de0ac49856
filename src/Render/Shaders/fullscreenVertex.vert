#version 330 core
// One triangle that covers the whole target: clip-space corners (-1, -1), (3, -1) and (-1, 3). Its fragment
// shaders work in pixels from gl_FragCoord (origin at the top-left, see GpuDevice.h).

void main()
{
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
