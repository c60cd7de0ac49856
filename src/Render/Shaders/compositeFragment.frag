#version 330 core
// Every pixel of a frame in one pass: the background, the soft shadow of the window, the window's title bar and
// the video plate with the zoom applied (the layers are in composite.glsl). The compositor draws frames as the
// cached layers plus the plate; this one pass is what that pair must equal (and what a screenshot canvas's
// background pass, canvasBackgroundFragment, must equal where the plate is out of sight).
out vec4 fragColour;

#include "common.glsl"
#include "composite.glsl"

void main()
{
    vec2 p = gl_FragCoord.xy;
    Window w = window();
    float coverage = windowCoverage(p, w);

    vec4 front = vec4(0.0);
    if (coverage > 0.0) {
        front = p.y < w.plateOrigin.y ? titleBarAt(p, w) : videoColour(p, w.plateOrigin, w.plateSize, false);
        front *= coverage;
    }
    if (front.a >= 1.0) {
        fragColour = front;
        return;
    }
    fragColour = front + backdrop(p, w) * (1.0 - front.a);
}
