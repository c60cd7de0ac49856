#version 330 core
// The chroma planes of a drawn frame (u_texture0, premultiplied BGRA, taken as opaque; its width and height in
// u_rows[0].xy, both even) for 4:2:0 video: BT.709 in limited range into a target of half the frame's width and
// its full height, the blue-difference plane in the top half and the red-difference plane below it, so that
// with the luma plane they read back as one planar 4:2:0 picture. A sample stands for 2 × 2 pixels and is
// filtered as libswscale makes 4:2:0 from RGB, so exports keep the colours they had when it converted them: the
// mean of its two columns, and down the rows weights 1/8, 3/8, 3/8, 1/8 (a row either side and its own two).
// Two bilinear taps do it, each between two rows at the ratio 1 : 3 and between the two columns.
uniform vec4 u_rows[8];
uniform sampler2D u_texture0;
out vec4 fragColour;

#include "yuv.glsl"

void main()
{
    vec2 frame = u_rows[0].xy;
    vec2 p = gl_FragCoord.xy;
    float red = step(frame.y * 0.5, p.y);
    vec2 sample = vec2(p.x, p.y - red * frame.y * 0.5);
    vec2 centre = sample * 2.0; // in texels of the frame: the corner the four pixels share
    vec3 rgb = 0.5 * (texture(u_texture0, (centre + vec2(0.0, -0.75)) / frame).rgb +
                      texture(u_texture0, (centre + vec2(0.0, 0.75)) / frame).rgb);
    fragColour = vec4(mix(limitedBlueDifference(rgb), limitedRedDifference(rgb), red));
}
