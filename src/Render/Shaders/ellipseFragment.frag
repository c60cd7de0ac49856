#version 330 core
// The ellipse inscribed in the box of centre u_rows[3].xy and half size u_rows[3].zw, outlined with the line
// width (centred on its edge) or filled (u_rows[5].y), with the same soft dark edge as the other shapes.
uniform vec4 u_rows[6];
in vec2 v_pixel;
out vec4 fragColour;

#include "common.glsl"

// Approximate signed distance to an ellipse of semi-axes ab centred at the origin: exact on the ellipse and
// close to it, which is where edges and strokes are decided.
float ellipseDistance(vec2 p, vec2 ab)
{
    ab = max(ab, vec2(0.5));
    float k0 = length(p / ab);
    float k1 = length(p / (ab * ab));
    return k1 > 1e-6 ? k0 * (k0 - 1.0) / k1 : -min(ab.x, ab.y);
}

void main()
{
    float d = ellipseDistance(v_pixel - u_rows[3].xy, max(u_rows[3].zw, vec2(0.0)));
    if (u_rows[5].y < 0.5)
        d = abs(d) - max(u_rows[2].z, 0.0) * 0.5;
    fragColour = shapePaint(d, u_rows[4], u_rows[2].w);
}
