#version 330 core
// The square around a click ring. u_rows[0]: centre x, y, radius, line width; u_rows[1]: output width, height,
// alpha; u_rows[2]: colour.
uniform vec4 u_rows[3];
out vec2 v_pixel;

void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    float reach = max(u_rows[0].z, 0.0) + max(u_rows[0].w, 0.0) * 0.5 + 2.0;
    vec2 pixel = u_rows[0].xy + (corner * 2.0 - 1.0) * reach;
    v_pixel = pixel;
    gl_Position = vec4(pixel / u_rows[1].xy * 2.0 - 1.0, 0.0, 1.0);
}
