#pragma once

#include "Project/TimeRange.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace tavrin {

struct CaptureMetadata;
struct CursorRenderSettings;
struct CursorTimeline;
struct CutList;

// A click that gets a ripple.
struct ClickRipple {
    double time = 0;
    QPointF position;         // capture pixels, top-left origin
    bool isSecondary = false; // a right-button click

    bool operator==(const ClickRipple& other) const; // exact
};

// The pointer as the compositor draws it: a path sampled at a fixed rate in capture pixels, the clicks that
// get a ripple and the spans in which no pointer is drawn. Built once per scene in capture time, then re-timed
// into output time through the cut list; per frame only position() and a scan of the clicks are needed.
// A default-constructed track is the empty track: it draws nothing.
struct CursorTrack {
    double sampleRate = 1;          // Hz; sample k belongs to time k / sampleRate
    std::vector<QPointF> positions; // capture pixels, top-left origin
    std::vector<ClickRipple> clicks;
    std::vector<TimeRange> hidden; // half-open spans without pointer

    static constexpr double rate = 120;

    bool operator==(const CursorTrack& other) const; // exact, sample by sample

    // The track of a recording in capture time: 120 samples a second over the capture's duration (at least
    // two), each the pointer interpolated between its recorded events, moved from screen points into capture
    // pixels (window origin removed, times the capture's scale) and, with smoothing at 0.01 or more, filtered
    // forwards and then backwards by the critically damped follower, so the smoothed path has no lag. Clicks
    // (left and right presses) are collected when the click highlight is on. The empty track when the pointer
    // is disabled, the capture has no duration or the timeline no events.
    static CursorTrack build(const CursorTimeline& timeline, const CaptureMetadata& metadata,
                             const CursorRenderSettings& settings);

    // The pointer at a time of the track's time base, interpolated linearly between samples (the first sample
    // before the start, the last one past the end); absent for the empty track and inside a hidden span.
    std::optional<QPointF> position(double t) const;

    // This capture-time track re-timed into the output time of the cut list. The pointer stands still at its
    // last position inside inserted clips, which become the hidden spans; clicks in cut-away parts are
    // dropped.
    CursorTrack resampled(const CutList& cuts) const;
};

} // namespace tavrin
