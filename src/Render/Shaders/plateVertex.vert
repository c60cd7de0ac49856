#version 330 core
// The plate of the composite record (u_rows[0].zw origin, u_rows[1].xy size, u_rows[0].xy output size) grown by
// a pixel on every side, so its anti-aliased edge is drawn too; the fragment shader decides each pixel.
uniform vec4 u_rows[8];

void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 pixel = u_rows[0].zw - 1.0 + corner * (u_rows[1].xy + 2.0);
    gl_Position = vec4(pixel / u_rows[0].xy * 2.0 - 1.0, 0.0, 1.0);
}
