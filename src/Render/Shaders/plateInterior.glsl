// The inside of the video plate, where the window covers every pixel whole: the video alone, its coordinates
// interpolated from the vertices, none of the edge's and corners' arithmetic (a software renderer spends it on
// every pixel it shades). The compositor draws it only there, and the plate's edge with plate.glsl. The fragment
// shader that includes this sets kOneTap (see videoColourAt()).
in vec2 v_videoUnit;
out vec4 fragColour;

void main()
{
    fragColour = videoColourAt(v_videoUnit, max(u_rows[1].xy, vec2(1.0)), kOneTap);
}
