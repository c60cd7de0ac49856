#version 330 core
// A screenshot canvas picture: the texture over its crop inside the picture's rounded rectangle, a soft
// shadow around it, and inside the blur rectangles the picture taken from a coarser mipmap level (smoothed
// over a few taps) instead of its sharp level.
//
//   u_rows[0] quad x, y, width, height   u_rows[1] picture x, y, width, height
//   u_rows[2] output width, height, corner radius, blur level   u_rows[3] shadow opacity, blur, offset y
//   u_rows[4] crop x, y, width, height (texture unit coordinates)   u_rows[5] number of blur rectangles
//   u_rows1[i] blur rectangle i: x, y, width, height
uniform vec4 u_rows[6];
uniform vec4 u_rows1[32];
uniform sampler2D u_texture0; // the picture, mipmapped
in vec2 v_pixel;
out vec4 fragColour;

#include "common.glsl"

void main()
{
    vec2 pictureOrigin = u_rows[1].xy;
    vec2 pictureSize = max(u_rows[1].zw, vec2(1e-3));
    vec2 halfSize = pictureSize * 0.5;
    vec2 centre = pictureOrigin + halfSize;
    float radius = clamp(u_rows[2].z, 0.0, min(halfSize.x, halfSize.y));
    float coverage = clamp(0.5 - roundedRectDistance(v_pixel, centre, halfSize, radius), 0.0, 1.0);

    vec4 crop = u_rows[4];
    vec2 uv = crop.xy + (v_pixel - pictureOrigin) / pictureSize * crop.zw;
    vec2 uvX = dFdx(uv);
    vec2 uvY = dFdy(uv);
    vec4 colour = textureGrad(u_texture0, uv, uvX, uvY);

    float blurred = 0.0;
    int count = clamp(int(u_rows[5].x + 0.5), 0, 32);
    for (int i = 0; i < count; ++i) {
        vec2 halfRect = max(u_rows1[i].zw, vec2(0.0)) * 0.5;
        float d = roundedRectDistance(v_pixel, u_rows1[i].xy + halfRect, halfRect, 0.0);
        blurred = max(blurred, clamp(0.5 - d, 0.0, 1.0));
    }
    if (blurred > 0.0) {
        float level = max(u_rows[2].w, 0.0);
        vec2 step = exp2(level) / vec2(textureSize(u_texture0, 0)) * 0.7;
        vec4 soft = 0.4 * textureLod(u_texture0, uv, level) +
                    0.15 * (textureLod(u_texture0, uv + vec2(step.x, step.y), level) +
                            textureLod(u_texture0, uv + vec2(-step.x, step.y), level) +
                            textureLod(u_texture0, uv + vec2(step.x, -step.y), level) +
                            textureLod(u_texture0, uv + vec2(-step.x, -step.y), level));
        colour = mix(colour, soft, blurred);
    }
    colour *= coverage;

    float shadow = 0.0;
    float shadowOpacity = clamp(u_rows[3].x, 0.0, 1.0);
    float shadowBlur = u_rows[3].y;
    if (shadowOpacity > 0.0 && colour.a < 1.0) {
        vec2 shadowCentre = centre + vec2(0.0, u_rows[3].z);
        if (shadowBlur > 0.0)
            shadow = blurredRoundedRect(v_pixel, shadowCentre, halfSize, radius, shadowBlur * 0.5);
        else
            shadow = clamp(0.5 - roundedRectDistance(v_pixel, shadowCentre, halfSize, radius), 0.0, 1.0);
        shadow *= shadowOpacity;
    }
    fragColour = colour + vec4(0.0, 0.0, 0.0, shadow) * (1.0 - colour.a);
}
