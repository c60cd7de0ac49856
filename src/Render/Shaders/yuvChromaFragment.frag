#version 330 core
// The chroma planes of a drawn frame (u_texture0, premultiplied BGRA, taken as opaque; its width and height in
// u_rows[0].xy, both even) for 4:2:0 video: BT.709 in limited range, four samples of a row in each output pixel
// (its bytes B, G, R, A read back are the samples in order), the blue-difference plane in the top half of the
// target and the red-difference plane below it. A sample stands for 2 × 2 pixels and is filtered as libswscale
// makes 4:2:0 from RGB, so exports keep the colours they had when it converted them: the mean of its two
// columns, and down the rows weights 1/8, 3/8, 3/8, 1/8 (a row either side and its own two). Two bilinear taps
// do it, each between two rows at the ratio 1 : 3 and between the two columns.
uniform vec4 u_rows[8];
uniform sampler2D u_texture0;
out vec4 fragColour;

#include "yuv.glsl"

// Sample `column` of chroma row `row`; columns beyond the row repeat its last.
float chromaAt(vec2 frame, float column, float row, float red)
{
    vec2 centre = vec2(min(column, frame.x * 0.5 - 0.5), row) * 2.0; // in texels: the corner its pixels share
    vec3 rgb = 0.5 * (texture(u_texture0, (centre + vec2(0.0, -0.75)) / frame).rgb +
                      texture(u_texture0, (centre + vec2(0.0, 0.75)) / frame).rgb);
    return mix(limitedBlueDifference(rgb), limitedRedDifference(rgb), red);
}

void main()
{
    vec2 frame = u_rows[0].xy;
    vec2 p = gl_FragCoord.xy;
    float red = step(frame.y * 0.5, p.y);
    float row = p.y - red * frame.y * 0.5;
    float column = floor(p.x) * 4.0 + 0.5; // the centre of the first of the pixel's four samples
    fragColour = vec4(chromaAt(frame, column + 2.0, row, red), chromaAt(frame, column + 1.0, row, red),
                      chromaAt(frame, column, row, red), chromaAt(frame, column + 3.0, row, red));
}
