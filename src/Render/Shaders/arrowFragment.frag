#version 330 core
// An arrow from u_rows[3].xy to u_rows[3].zw: a shaft of the line width with round ends and a head with
// softly rounded corners whose tip is the end point; the head stays within 3.6 line widths of the end. The
// same soft dark edge as the other shapes.
uniform vec4 u_rows[6];
in vec2 v_pixel;
out vec4 fragColour;

#include "common.glsl"

float segmentDistance(vec2 p, vec2 a, vec2 b)
{
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
    return length(p - a - ab * t);
}

// Signed distance to the triangle a, b, c (any winding): negative inside.
float triangleDistance(vec2 p, vec2 a, vec2 b, vec2 c)
{
    float d = min(segmentDistance(p, a, b), min(segmentDistance(p, b, c), segmentDistance(p, c, a)));
    float e0 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    float e1 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    float e2 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    bool inside = (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) || (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0);
    return inside ? -d : d;
}

void main()
{
    vec2 start = u_rows[3].xy;
    vec2 end = u_rows[3].zw;
    float lineWidth = max(u_rows[2].z, 0.0);
    vec2 axis = end - start;
    float length_ = length(axis);
    float d;
    if (length_ < 1e-3) {
        d = length(v_pixel - end) - lineWidth * 0.5;
    } else {
        vec2 direction = axis / length_;
        vec2 normal = vec2(-direction.y, direction.x);
        // The head's size follows the line width; a short arrow gets a smaller head (at most 60% of it).
        float rounding = lineWidth * 0.25;
        float headLength = lineWidth * 3.4 + 3.0;
        float headHalfWidth = lineWidth * 2.2 + 2.0;
        float shrink = min(1.0, length_ * 0.6 / headLength);
        headLength *= shrink;
        headHalfWidth *= shrink;
        // The triangle is drawn inset by the rounding and then grown by it, which rounds its corners.
        vec2 tip = end - direction * rounding * 1.8;
        vec2 base = end - direction * headLength;
        float inset = max(headHalfWidth - rounding * 1.8, 0.5);
        float head = triangleDistance(v_pixel, tip, base + normal * inset, base - normal * inset) - rounding;
        vec2 shaftEnd = base + direction * headLength * 0.35;
        float shaft = segmentDistance(v_pixel, start, shaftEnd) - lineWidth * 0.5;
        d = min(head, shaft);
    }
    fragColour = shapePaint(d, u_rows[4], u_rows[2].w);
}
