#version 330 core
// The luma plane of a drawn frame (u_texture0, premultiplied BGRA, taken as opaque) for a video encoder: BT.709
// in limited range, one byte a pixel, into a target of the frame's size.
uniform sampler2D u_texture0;
out vec4 fragColour;

#include "yuv.glsl"

void main()
{
    vec3 rgb = texelFetch(u_texture0, ivec2(gl_FragCoord.xy), 0).rgb;
    fragColour = vec4(limitedLuma(rgb));
}
