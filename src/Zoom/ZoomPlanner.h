#pragma once

#include "Project/TimeRange.h"
#include "Zoom/ZoomTrack.h"

#include <vector>

namespace tavrin {

struct CaptureMetadata;
struct CursorTimeline;
struct ZoomSettings;

// Plans the automatic zoom of a recording from its pointer timeline. Pure: the same input always gives the
// same segments and camera path (only the segments' fresh ids differ). Runs on the caller's thread.
class ZoomPlanner {
public:
    // The zoom track in capture time and capture pixels. Focus events (clicks, keys, drags and scrolls when the
    // recording has click events, else the places where the pointer rests) are clustered in time and space
    // into segments, close segments are merged, and short segments are dropped, as is every segment that
    // overlaps a range of `excluding` (the capture-time ranges of the zooms the user removed) by half its own
    // length or half the range's. The remaining segments are baked into a 120 Hz camera path that keeps the
    // zoomed view inside the capture. The identity track when zoom is off, the capture has no duration or no
    // size, fewer than two pointer events lie inside the capture, or no segment remains.
    static ZoomTrack plan(const CursorTimeline& timeline, const CaptureMetadata& metadata,
                          const ZoomSettings& settings, const std::vector<TimeRange>& excluding = {});
};

} // namespace tavrin
