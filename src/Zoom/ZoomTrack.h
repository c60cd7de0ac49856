#pragma once

#include "Zoom/ZoomSegment.h"

#include <QPointF>
#include <QSizeF>

#include <vector>

namespace tavrin {

struct CutList;

// The virtual camera at one moment: scale 1 with the centre in the middle of the capture shows the whole
// capture; scale s shows 1 / s of it around the centre.
struct ZoomSample {
    double scale = 1;
    QPointF center; // capture pixels, top-left origin

    bool operator==(const ZoomSample& other) const; // exact
};

// The automatic zoom in a form that can be sampled at any time: a camera path sampled at a fixed rate plus the
// segments it was planned from. Planned tracks are in capture time; the render scene re-times them into
// output time, and the compositor samples the result once per frame.
struct ZoomTrack {
    double sampleRate = 1;           // samples per second: 120 when planned, 1 for the identity track
    std::vector<ZoomSample> samples; // sample k describes time k / sampleRate
    QSizeF captureSize;              // pixels
    std::vector<ZoomSegment> segments; // in time order

    bool operator==(const ZoomTrack& other) const; // exact

    // No zoom at any time: one sample of scale 1 at the capture's centre, no segments.
    static ZoomTrack identity(QSizeF captureSize);

    // The camera at a time of the track's own time base, interpolated linearly between samples; the first
    // sample before the start (a time that is not a number counts as 0), the last one past the end, scale 1 at
    // the capture's centre for a track without samples.
    ZoomSample sample(double t) const;

    // This capture-time track re-timed into the output time of the cut list, at the same sample rate. Inside
    // inserted clips the camera is wide (scale 1 at the centre). A segment keeps its id, scale, anchor and
    // ramps; it is dropped when its start is cut away or its output span is empty, and remembers its
    // capture-time range as sourceRange (a range it already had is kept). The identity track when the cut
    // list has no output.
    ZoomTrack resampled(const CutList& cuts) const;
};

} // namespace tavrin
