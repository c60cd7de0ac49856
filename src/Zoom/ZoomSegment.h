#pragma once

#include "Project/TimeRange.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrin {

// One automatic zoom: when the camera punches in, how far and towards what. Times are capture time in a
// planned track and output time in a re-timed one.
struct ZoomSegment {
    QUuid id = QUuid::createUuid(); // kept through merging and re-timing; the timeline selects zooms by it
    double start = 0;
    double end = 0;
    double scale = 1;   // the zoom factor reached (1.08 and above when planned)
    QPointF anchor;     // where the attention is, capture pixels
    double rampIn = 0;  // easing seconds at the start
    double rampOut = 0; // easing seconds at the end
    // The capture-time start and end; absent in a planned track, set by re-timing. A zoom the user removes is
    // remembered by this range, so it stays removed whatever the later cuts.
    std::optional<TimeRange> sourceRange;

    bool operator==(const ZoomSegment& other) const; // exact, every field

    // "Zoom 1.9×": the scale to the nearest tenth (halves away from zero), without ".0" when whole.
    QString label() const;
    // "1.9×": the label's scale alone, what a block too short for the label shows.
    QString scaleLabel() const;
};

} // namespace tavrin
