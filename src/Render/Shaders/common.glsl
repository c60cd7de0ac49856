// Helpers shared by the fragment shaders; the compositor puts this file in place of `#include "common.glsl"`.

// Signed distance from p to a rectangle with rounded corners: negative inside, in pixels.
float roundedRectDistance(vec2 p, vec2 centre, vec2 halfSize, float radius)
{
    vec2 q = abs(p - centre) - halfSize + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

// The error function (Abramowitz and Stegun 7.1.27, error below 5e-4), for two values at once.
vec2 erf2(vec2 x)
{
    vec2 a = abs(x);
    vec2 t = 1.0 + (0.278393 + (0.230389 + 0.078108 * a * a) * a) * a;
    t *= t;
    return sign(x) - sign(x) / (t * t);
}

// How much of a rounded rectangle a Gaussian of deviation sigma around p covers: the rectangle's shadow
// blurred by that Gaussian. Across each row the covered share is exact (the row's span through the
// rectangle, integrated with erf); down the column six rows within three deviations are summed, which is
// smooth to the eye because the Gaussian varies slowly between them.
float blurredRoundedRect(vec2 p, vec2 centre, vec2 halfSize, float radius, float sigma)
{
    p -= centre;
    float low = max(p.y - 3.0 * sigma, -halfSize.y);
    float high = min(p.y + 3.0 * sigma, halfSize.y);
    if (high <= low)
        return 0.0;
    const int rows = 6;
    float step = (high - low) / float(rows);
    float sum = 0.0;
    for (int i = 0; i < rows; ++i) {
        float y = low + (float(i) + 0.5) * step;
        float intoCorner = max(abs(y) - (halfSize.y - radius), 0.0);
        float halfSpan = halfSize.x - radius + sqrt(max(radius * radius - intoCorner * intoCorner, 0.0));
        vec2 edges = erf2((vec2(-halfSpan, halfSpan) - p.x) * (0.70710678 / sigma));
        float dy = (y - p.y) / sigma;
        sum += 0.5 * (edges.y - edges.x) * exp(-0.5 * dy * dy);
    }
    return sum * step / (2.50662827 * sigma);
}

// The paint of a shape annotation where the distance to its painted area is d: the colour with an
// anti-aliased edge over a soft dark rim 1.5 px wide (as drawn strokes have, so shapes read on any picture),
// times the opacity. The colour is straight and clamped to 0…1; the result is premultiplied.
vec4 shapePaint(float d, vec4 colour, float opacity)
{
    colour = clamp(colour, 0.0, 1.0);
    float body = clamp(0.5 - d, 0.0, 1.0) * colour.a;
    float rim = clamp(2.0 - d, 0.0, 1.0) * 0.4 * colour.a;
    vec4 result = vec4(colour.rgb * body, body) + vec4(0.0, 0.0, 0.0, rim) * (1.0 - body);
    return result * clamp(opacity, 0.0, 1.0);
}
