#version 330 core
// A textured quad. u_rows[0]: quad x, y, width, height; u_rows[1]: output width, height, opacity.
uniform vec4 u_rows[2];
out vec2 v_uv;

void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 pixel = u_rows[0].xy + corner * u_rows[0].zw;
    v_uv = corner;
    gl_Position = vec4(pixel / u_rows[1].xy * 2.0 - 1.0, 0.0, 1.0);
}
