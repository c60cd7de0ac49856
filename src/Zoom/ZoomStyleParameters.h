#pragma once

#include "Project/ZoomSettings.h"

namespace tavrin {

// What each zoom style means to the planner (maximum scale, ramps) and to the camera path (dead zone, ramp in).
struct ZoomStyleParameters {
    double maximumScale = 1;
    double deadZone = 0; // fraction of the zoomed view the pointer may roam before the camera follows
    double rampIn = 0;   // seconds
    double rampOut = 0;  // seconds; 1.3 x rampIn

    static constexpr ZoomStyleParameters of(ZoomStyle style)
    {
        switch (style) {
        case ZoomStyle::subtle:
            return {1.35, 0.55, 0.7, 0.7 * 1.3};
        case ZoomStyle::standard:
            break;
        case ZoomStyle::dramatic:
            return {2.6, 0.3, 0.45, 0.45 * 1.3};
        }
        return {1.9, 0.42, 0.55, 0.55 * 1.3};
    }
};

} // namespace tavrin
