#version 330 core
// The logo as a watermark over the plate: tiles of the given size with the given gap between them, the whole
// pattern centred on the plate and turned by the rotation (alternate rows shifted by half a tile for the
// diagonal pattern), or, when not tiled, one mark in the plate's centre; times the opacity and clipped to the
// plate's rounded rectangle.
//
//   u_rows[0] output width, height, plate x, y   u_rows[1] plate width, height, corner radius
//   u_rows[2] tile width, height, spacing, rotation (radians)   u_rows[3] opacity, diagonal, tiled
uniform vec4 u_rows[4];
uniform sampler2D u_texture0; // the logo
out vec4 fragColour;

#include "common.glsl"

void main()
{
    vec2 p = gl_FragCoord.xy;
    vec2 halfPlate = max(u_rows[1].xy, vec2(0.0)) * 0.5;
    vec2 centre = u_rows[0].zw + halfPlate;
    float radius = clamp(u_rows[1].z, 0.0, min(halfPlate.x, halfPlate.y));
    float clip = clamp(0.5 - roundedRectDistance(p, centre, halfPlate, radius), 0.0, 1.0);

    vec2 tile = max(u_rows[2].xy, vec2(1.0));
    float spacing = max(u_rows[2].z, 0.0);
    float c = cos(u_rows[2].w);
    float s = sin(u_rows[2].w);
    vec2 local = p - centre;
    // The point in the pattern's own frame (the pattern is turned by the rotation about the plate's centre).
    vec2 q = vec2(c * local.x + s * local.y, -s * local.x + c * local.y);
    // Gradients of the continuous position, so the logo's mipmaps are chosen without seams at tile edges.
    vec2 gradX = dFdx(q) / tile;
    vec2 gradY = dFdy(q) / tile;

    vec2 offset = q;
    if (u_rows[3].z > 0.5) {
        vec2 pitch = tile + spacing;
        float row = floor(q.y / pitch.y + 0.5);
        float shift = (u_rows[3].y > 0.5 && mod(row, 2.0) > 0.5) ? pitch.x * 0.5 : 0.0;
        float column = floor((q.x - shift) / pitch.x + 0.5);
        offset = q - vec2(column * pitch.x + shift, row * pitch.y);
    }
    vec2 uv = offset / tile + 0.5;
    vec4 logo = textureGrad(u_texture0, uv, gradX, gradY);
    vec2 toEdge = (0.5 - abs(uv - 0.5)) * tile;
    float inside = clamp(min(toEdge.x, toEdge.y) + 0.5, 0.0, 1.0);
    fragColour = logo * (inside * clip * clamp(u_rows[3].x, 0.0, 1.0));
}
