#version 330 core
// The quad of a shape annotation, its four corners given in triangle-strip order. u_rows[0]: top-left x, y,
// top-right x, y; u_rows[1]: bottom-left x, y, bottom-right x, y; u_rows[2]: output width, height, line width,
// opacity; u_rows[3]: the shape's geometry; u_rows[4]: colour; u_rows[5]: corner radius, filled.
uniform vec4 u_rows[6];
out vec2 v_pixel;

void main()
{
    vec2 corners[4] = vec2[4](u_rows[0].xy, u_rows[0].zw, u_rows[1].xy, u_rows[1].zw);
    vec2 pixel = corners[gl_VertexID];
    v_pixel = pixel;
    gl_Position = vec4(pixel / u_rows[2].xy * 2.0 - 1.0, 0.0, 1.0);
}
