#version 330 core
// A screenshot canvas's background, the first pass of a canvas: the frame's background alone, as the one-pass
// composite (compositeFragment) draws it where no window covers or shades it, from the same record with its plate
// out of sight. Only the background's own arithmetic runs for each pixel, and the colour is the same to the bit.
out vec4 fragColour;

#include "common.glsl"
#include "composite.glsl"

void main()
{
    fragColour = backgroundColour(gl_FragCoord.xy, u_rows[0].xy);
}
