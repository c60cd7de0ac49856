#version 330 core
// The plate of the composite record (u_rows[0].zw origin, u_rows[1].xy size, u_rows[0].xy output size), with the
// video unit coordinates each pixel shows (u_rows[6]: zoom centre and scale) for plateInterior.glsl. They vary
// linearly across the plate, so the value interpolated at a pixel's centre is the one computed there.
uniform vec4 u_rows[8];
out vec2 v_videoUnit;

void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 plateSize = max(u_rows[1].xy, vec2(1.0));
    vec2 pixel = u_rows[0].zw + corner * plateSize;
    v_videoUnit = u_rows[6].xy + (corner - 0.5) / max(u_rows[6].z, 1e-4);
    gl_Position = vec4(pixel / u_rows[0].xy * 2.0 - 1.0, 0.0, 1.0);
}
