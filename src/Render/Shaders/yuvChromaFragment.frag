#version 330 core
// The chroma planes of a drawn frame (u_texture0, premultiplied BGRA, taken as opaque; its width and height in
// u_rows[0].xy, both even) for 4:2:0 video: BT.709 in limited range into a target of half the frame's width and
// its full height, the blue-difference plane in the top half and the red-difference plane below it, so that
// with the luma plane they read back as one planar 4:2:0 picture. Each sample is the mean of the 2 × 2 pixels it
// stands for (centred between them), read by one bilinear tap at their shared corner.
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
    vec3 rgb = texture(u_texture0, sample * 2.0 / frame).rgb;
    fragColour = vec4(mix(limitedBlueDifference(rgb), limitedRedDifference(rgb), red));
}
