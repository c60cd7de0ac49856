#include "Cursor/CursorTrack.h"

#include "Cursor/CriticallyDamped.h"
#include "Project/CaptureMetadata.h"
#include "Project/CursorTimeline.h"
#include "Project/CutList.h"
#include "Project/RecordLimits.h"
#include "Project/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace tavrin {

namespace {

// Events closer in time than this are not interpolated between: the later one is taken.
constexpr double coincident = 0.000001;

constexpr auto earlier = [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; };

// The pointer in screen points at time c, given i = the index of the first event at or after c.
QPointF pointerAt(std::span<const CursorEvent> events, size_t i, double c)
{
    if (i == 0)
        return {events.front().x, events.front().y};
    if (i >= events.size())
        return {events.back().x, events.back().y};
    const CursorEvent& a = events[i - 1];
    const CursorEvent& b = events[i];
    if (b.t - a.t > coincident) {
        const double w = (c - a.t) / (b.t - a.t);
        return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w};
    }
    return {b.x, b.y};
}

// Top-left corner of the captured rectangle from sample o on; (0, 0) without samples.
QPointF originOf(const std::vector<CaptureOriginSample>& samples, size_t o)
{
    return samples.empty() ? QPointF() : samples[o].rect.normalized().topLeft();
}

// Runs the critically damped follower over the x and the y values of a path, in the iterators' direction.
template <class Iterator>
void smoothPath(Iterator first, Iterator last, double dt, double omega)
{
    CriticallyDampedFollower x(first->x(), dt, omega);
    CriticallyDampedFollower y(first->y(), dt, omega);
    for (; first != last; ++first)
        *first = QPointF(x.step(first->x()), y.step(first->y()));
}

} // namespace

bool ClickRipple::operator==(const ClickRipple& other) const
{
    return time == other.time && position.x() == other.position.x() && position.y() == other.position.y()
        && isSecondary == other.isSecondary;
}

bool CursorTrack::operator==(const CursorTrack& other) const
{
    return sampleRate == other.sampleRate && clicks == other.clicks && hidden == other.hidden
        && std::equal(positions.begin(), positions.end(), other.positions.begin(), other.positions.end(),
                      [](const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); });
}

CursorTrack CursorTrack::build(const CursorTimeline& timeline, const CaptureMetadata& metadata,
                               const CursorRenderSettings& settings)
{
    const double duration = metadata.duration;
    if (!settings.enabled || !(duration > 0) || !std::isfinite(duration) || timeline.events.empty())
        return {};

    // Recorders write events in time order; a timeline from elsewhere is sorted (stably) before use.
    std::span<const CursorEvent> events = timeline.events;
    std::vector<CursorEvent> sorted;
    if (!std::is_sorted(events.begin(), events.end(), earlier)) {
        sorted.assign(events.begin(), events.end());
        std::stable_sort(sorted.begin(), sorted.end(), earlier);
        events = sorted;
    }
    const std::vector<CaptureOriginSample>& origins = timeline.originSamples;
    const double scale = metadata.scale;
    const double step = 1.0 / rate;

    CursorTrack track;
    track.sampleRate = rate;
    const size_t count = RecordLimits::trackSampleCount(duration, rate);
    track.positions.resize(count);

    // Sample times only grow, so the event and origin indices only move forwards.
    size_t i = 0;
    size_t o = 0;
    QPointF origin = originOf(origins, 0);
    for (size_t j = 0; j < count; ++j) {
        const double c = double(j) * step;
        while (i < events.size() && events[i].t < c)
            ++i;
        while (o + 1 < origins.size() && origins[o + 1].t <= c)
            origin = originOf(origins, ++o);
        track.positions[j] = (pointerAt(events, i, c) - origin) * scale;
    }

    const double smoothing = std::clamp(settings.smoothing, 0.0, 1.0);
    if (smoothing >= 0.01) {
        const double omega = 220 * std::pow(0.05, smoothing);
        // Forwards, then backwards over the result: the second pass cancels the lag of the first.
        smoothPath(track.positions.begin(), track.positions.end(), step, omega);
        smoothPath(track.positions.rbegin(), track.positions.rend(), step, omega);
    }

    if (settings.clickHighlight) {
        for (const CursorEvent& event : events) {
            if (event.kind != CursorEventKind::leftDown && event.kind != CursorEventKind::rightDown)
                continue;
            const double c = event.t;
            const size_t at = size_t(std::lower_bound(events.begin(), events.end(), event, earlier) - events.begin());
            const auto after = std::upper_bound(origins.begin(), origins.end(), c,
                                                [](double t, const CaptureOriginSample& s) { return t < s.t; });
            const size_t from = after == origins.begin() ? 0 : size_t(after - origins.begin()) - 1;
            track.clicks.push_back({c, (pointerAt(events, at, c) - originOf(origins, from)) * scale,
                                    event.kind == CursorEventKind::rightDown});
        }
    }
    return track;
}

std::optional<QPointF> CursorTrack::position(double t) const
{
    if (positions.empty())
        return std::nullopt;
    for (const TimeRange& span : hidden) {
        if (span.contains(t))
            return std::nullopt;
    }
    if (positions.size() == 1)
        return positions.front();
    double f = t * sampleRate;
    if (!(f > 0))
        f = 0;
    const size_t last = positions.size() - 1;
    if (f >= double(last))
        return positions.back();
    const size_t i = size_t(f);
    const double w = f - double(i);
    return positions[i] + (positions[i + 1] - positions[i]) * w;
}

CursorTrack CursorTrack::resampled(const CutList& cuts) const
{
    if (positions.empty())
        return *this;
    const double outputDuration = cuts.outputDuration();
    if (!(outputDuration > 0) || !std::isfinite(outputDuration))
        return {};

    CursorTrack track;
    track.sampleRate = sampleRate;
    const size_t count = RecordLimits::trackSampleCount(outputDuration, sampleRate);
    track.positions.reserve(count);
    QPointF held = positions.front();
    for (size_t j = 0; j < count; ++j) {
        // Inside an inserted clip there is no capture time: the pointer stays where it was last seen.
        if (const std::optional<double> capture = cuts.captureTime(double(j) / sampleRate)) {
            if (const std::optional<QPointF> p = position(*capture))
                held = *p;
        }
        track.positions.push_back(held);
    }
    for (const ClickRipple& click : clicks) {
        if (const std::optional<double> output = cuts.outputTime(click.time))
            track.clicks.push_back({*output, click.position, click.isSecondary});
    }
    track.hidden = cuts.addedRanges();
    return track;
}

} // namespace tavrin
