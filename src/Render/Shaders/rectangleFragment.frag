#version 330 core
// A rounded rectangle (centre u_rows[3].xy, half size u_rows[3].zw, corner radius u_rows[5].x), outlined with
// the line width (centred on its edge) or filled (u_rows[5].y), with a soft dark edge 1.5 px wide around the
// paint so it reads on any picture, like drawn strokes.
uniform vec4 u_rows[6];
in vec2 v_pixel;
out vec4 fragColour;

#include "common.glsl"

void main()
{
    vec2 halfSize = max(u_rows[3].zw, vec2(0.0));
    float radius = clamp(u_rows[5].x, 0.0, min(halfSize.x, halfSize.y));
    float d = roundedRectDistance(v_pixel, u_rows[3].xy, halfSize, radius);
    if (u_rows[5].y < 0.5)
        d = abs(d) - max(u_rows[2].z, 0.0) * 0.5;
    fragColour = shapePaint(d, u_rows[4], u_rows[2].w);
}
