#version 330 core
// The luma plane of a drawn frame (u_texture0, premultiplied BGRA, taken as opaque; its width in u_rows[0].x) for
// a video encoder: BT.709 in limited range, four pixels of a row in each output pixel, laid out so that the
// output's bytes (B, G, R, A) read back are the four samples in order. Samples beyond the row repeat its last.
uniform vec4 u_rows[8];
uniform sampler2D u_texture0;
out vec4 fragColour;

#include "yuv.glsl"

float lumaAt(int x, int y, int last)
{
    return limitedLuma(texelFetch(u_texture0, ivec2(min(x, last), y), 0).rgb);
}

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    int x = p.x * 4;
    int last = int(u_rows[0].x) - 1;
    fragColour = vec4(lumaAt(x + 2, p.y, last), lumaAt(x + 1, p.y, last), lumaAt(x, p.y, last),
                      lumaAt(x + 3, p.y, last));
}
