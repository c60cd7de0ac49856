// The video plate with the zoom applied, blended over the cached layers (compositeLayersFragment): the video
// times the window's coverage, so the rounded corners and the anti-aliased edge show the layers beneath. The
// fragment shader that includes this sets kOneTap (see videoColour()).
out vec4 fragColour;

void main()
{
    vec2 p = gl_FragCoord.xy;
    Window w = window();
    float coverage = windowCoverage(p, w);
    if (p.y < w.plateOrigin.y || coverage <= 0.0)
        discard;
    fragColour = videoColour(p, w.plateOrigin, w.plateSize, kOneTap) * coverage;
}
