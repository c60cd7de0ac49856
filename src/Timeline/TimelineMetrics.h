#pragma once

namespace tavrin {

// The lanes' current scale for handlers installed once (scroll scrubbing): they read it when an event arrives,
// so a stream of events needs no rebuild of the lanes. Writing it redraws nothing. Main thread only.
struct TimelineMetrics {
    double pixelsPerSecond = 1; // content points per second of output
};

} // namespace tavrin
