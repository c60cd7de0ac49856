/*
 * Looks up the camera at a given time and carries a planned track over to the output time of a cut
 * list. Re-timing treats the two halves of a track differently: the camera path is sampled afresh
 * for each output frame through the lookup, while segments are moved by mapping their two ends.
 */
#include "Zoom/ZoomTrack.h"

#include "Project/CutList.h"
#include "Project/RecordLimits.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

bool ZoomSample::operator==(const ZoomSample& other) const
{
    return scale == other.scale && center.x() == other.center.x() && center.y() == other.center.y();
}

bool ZoomTrack::operator==(const ZoomTrack& other) const
{
    // Width and height are compared singly because QSizeF's own == is approximate.
    return sampleRate == other.sampleRate && samples == other.samples
        && captureSize.width() == other.captureSize.width() && captureSize.height() == other.captureSize.height()
        && segments == other.segments;
}

ZoomTrack ZoomTrack::identity(QSizeF captureSize)
{
    ZoomTrack track;
    // The rate must not be zero because resampled() divides by it; sample() returns the single
    // sample without using it.
    track.sampleRate = 1;
    track.samples = {{1, QPointF(captureSize.width() / 2, captureSize.height() / 2)}};
    track.captureSize = captureSize;
    return track;
}

ZoomSample ZoomTrack::sample(double t) const
{
    if (samples.empty())
        return {1, QPointF(captureSize.width() / 2, captureSize.height() / 2)};
    if (samples.size() == 1)
        return samples.front();
    double x = t * sampleRate;
    // Written as a negation so that NaN is caught too; converting it to an index below would be
    // undefined.
    if (!(x > 0))
        x = 0;
    const size_t last = samples.size() - 1;
    // This also keeps i + 1 in range: with five samples, x = 3.5 blends samples 3 and 4 equally,
    // and x = 4 returns the last.
    if (x >= double(last))
        return samples.back();
    const size_t i = size_t(x);
    const double w = x - double(i);
    const ZoomSample& a = samples[i];
    const ZoomSample& b = samples[i + 1];
    return {a.scale + (b.scale - a.scale) * w, a.center + (b.center - a.center) * w};
}

ZoomTrack ZoomTrack::resampled(const CutList& cuts) const
{
    const double outputDuration = cuts.outputDuration();
    if (cuts.segments.empty() || !(outputDuration > 0) || !std::isfinite(outputDuration))
        return identity(captureSize);

    ZoomTrack track;
    track.sampleRate = sampleRate;
    track.captureSize = captureSize;
    const ZoomSample wide{1, QPointF(captureSize.width() / 2, captureSize.height() / 2)};
    const size_t count = RecordLimits::trackSampleCount(outputDuration, sampleRate);
    track.samples.reserve(count);
    for (size_t j = 0; j < count; ++j) {
        const std::optional<double> capture = cuts.captureTime(double(j) / sampleRate);
        track.samples.push_back(capture ? sample(*capture) : wide);
    }

    for (const ZoomSegment& segment : segments) {
        // The first clip of the recording whose range holds the time decides, as for every capture time.
        const std::optional<double> start = cuts.outputTime(segment.start);
        if (!start)
            continue;
        // An end in a cut-away part, or on the end of the last clip (clip ranges exclude their end), keeps
        // the segment's capture length.
        const double end = cuts.outputTime(segment.end).value_or(*start + (segment.end - segment.start));
        // The ends are mapped independently, so the end can land on or before the start.
        if (*start >= end)
            continue;
        ZoomSegment retimed = segment;
        retimed.start = *start;
        retimed.end = end;
        retimed.sourceRange = segment.sourceRange.value_or(TimeRange{segment.start, segment.end});
        track.segments.push_back(retimed);
    }
    return track;
}

} // namespace tavrin
