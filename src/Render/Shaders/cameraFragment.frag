#version 330 core
// The camera frame inside the bubble's rounded square (a circle when the radius is half the side), filled from
// the frame's middle, flipped left to right when mirrored, with a faint rim and a soft shadow below.
uniform vec4 u_rows[2];
uniform sampler2D u_texture0; // the camera frame
in vec2 v_pixel;
out vec4 fragColour;

#include "common.glsl"

vec4 cameraColour(vec2 unit, vec2 bubbleSize)
{
    vec2 frameSize = vec2(textureSize(u_texture0, 0));
    float frameAspect = frameSize.x / max(frameSize.y, 1.0);
    float bubbleAspect = bubbleSize.x / max(bubbleSize.y, 1.0);
    vec2 shown = frameAspect > bubbleAspect ? vec2(bubbleAspect / frameAspect, 1.0)
                                            : vec2(1.0, frameAspect / bubbleAspect);
    vec2 uv = 0.5 + (unit - 0.5) * shown;
    // A camera frame is usually several times larger than the bubble: average over the pixel's footprint.
    vec2 uvPerPixel = shown / bubbleSize;
    vec2 d = max(uvPerPixel.x * frameSize.x, uvPerPixel.y * frameSize.y) > 1.5 ? uvPerPixel * 0.25 : vec2(0.0);
    return 0.25 * (textureLod(u_texture0, uv + vec2(-d.x, -d.y), 0.0) +
                   textureLod(u_texture0, uv + vec2(d.x, -d.y), 0.0) +
                   textureLod(u_texture0, uv + vec2(-d.x, d.y), 0.0) +
                   textureLod(u_texture0, uv + vec2(d.x, d.y), 0.0));
}

void main()
{
    vec2 origin = u_rows[0].xy;
    vec2 size = max(u_rows[0].zw, vec2(1.0));
    vec2 halfSize = size * 0.5;
    vec2 centre = origin + halfSize;
    float radius = clamp(u_rows[1].z, 0.0, min(halfSize.x, halfSize.y));
    float d = roundedRectDistance(v_pixel, centre, halfSize, radius);
    float coverage = clamp(0.5 - d, 0.0, 1.0);

    vec4 colour = vec4(0.0);
    if (coverage > 0.0) {
        vec2 unit = (v_pixel - origin) / size;
        if (u_rows[1].w > 0.5)
            unit.x = 1.0 - unit.x;
        colour = cameraColour(unit, size);
        // A faint light rim just inside the edge keeps the bubble apart from dark backgrounds.
        float rimWidth = max(size.x * 0.008, 1.0);
        float rim = clamp(d + rimWidth + 0.5, 0.0, 1.0) * 0.22;
        colour = vec4(mix(colour.rgb, vec3(colour.a), rim), colour.a);
        colour *= coverage;
    }

    float blur = max(size.y * 0.06, 1.0);
    float shadowDistance = roundedRectDistance(v_pixel - vec2(0.0, size.y * 0.02), centre, halfSize, radius);
    float shadow = 0.30 * (1.0 - smoothstep(-blur, blur * 1.6, shadowDistance));
    fragColour = colour + vec4(0.0, 0.0, 0.0, shadow) * (1.0 - colour.a);
}
