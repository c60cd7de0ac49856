#version 330 core
// The layers of a frame that stay while the look and the layout stay: the background, the window's shadow and
// the title bar, with the plate left as what lies under it. Drawn into a cleared target once, then copied into
// every frame, where compositePlateFragment puts the video over the plate.
out vec4 fragColour;

#include "common.glsl"
#include "composite.glsl"

void main()
{
    vec2 p = gl_FragCoord.xy;
    Window w = window();

    vec4 front = vec4(0.0);
    if (p.y < w.plateOrigin.y) {
        float coverage = windowCoverage(p, w);
        if (coverage > 0.0)
            front = titleBarAt(p, w) * coverage;
    }
    if (front.a >= 1.0) {
        fragColour = front;
        return;
    }
    fragColour = front + backdrop(p, w) * (1.0 - front.a);
}
