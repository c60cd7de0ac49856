#version 330 core
// The quad of a screenshot canvas picture (the picture grown by room for its shadow). u_rows[0]: quad x, y,
// width, height; u_rows[2].xy: output width, height.
uniform vec4 u_rows[6];
out vec2 v_pixel;

void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 pixel = u_rows[0].xy + corner * u_rows[0].zw;
    v_pixel = pixel;
    gl_Position = vec4(pixel / u_rows[2].xy * 2.0 - 1.0, 0.0, 1.0);
}
