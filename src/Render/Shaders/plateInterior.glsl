// The inside of the video plate, where the window covers every pixel whole: the video alone, its coordinates
// interpolated from the vertices, none of the edge's and corners' arithmetic (a software renderer spends it on
// every pixel it shades). The compositor draws it only there, and the plate's edge with plate.glsl. The fragment
// shader that includes this sets kOneTap (see videoColourAt()).
in vec2 v_videoUnit;
out vec4 fragColour;

void main()
{
    // One tap as a plain texture() of the interpolated coordinates and nothing else: a software renderer
    // (llvmpipe) recognises that as a textured rectangle and fills it on its fast path, at about half the cost.
    // The compositor draws this only from a video without mipmaps, where it is textureLod(..., 0.0).
    if (kOneTap)
        fragColour = texture(u_texture0, v_videoUnit);
    else
        fragColour = videoColourAt(v_videoUnit, max(u_rows[1].xy, vec2(1.0)), kOneTap);
}
