#include "Zoom/ZoomPlanner.h"

#include "Cursor/CriticallyDamped.h"
#include "Project/CaptureMetadata.h"
#include "Project/CursorTimeline.h"
#include "Project/RecordLimits.h"
#include "Project/ZoomSettings.h"
#include "Zoom/ZoomStyleParameters.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double rate = 120;
// Pointer events closer in time than this are treated as simultaneous.
constexpr double coincident = 1e-6;

// A pointer event inside the capture, in capture pixels.
struct PointerPoint {
    double t = 0;
    QPointF p;
};

// The pointer events inside the capture, and whether they are in time order (as recorded).
struct PointerPath {
    std::vector<PointerPoint> points;
    bool ordered = true;
};

// One place the viewer's attention goes.
struct Focus {
    double t = 0;
    QPointF p;
    double weight = 0;
};

struct Capture {
    double width = 0;
    double height = 0;
    double scale = 1;
    double duration = 0;
};

double distance(QPointF a, QPointF b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

double clampTo(double value, double low, double high) { return std::min(std::max(value, low), high); }

double smoothstep(double u) { return u * u * (3 - 2 * u); }

// Half the visible width and height at a scale: the bounds a centre must keep from the capture's edges.
QPointF halfView(const Capture& capture, double scale)
{
    if (scale > 1)
        return {capture.width / (2 * scale), capture.height / (2 * scale)};
    return {capture.width / 2, capture.height / 2};
}

QPointF keepInside(QPointF centre, const Capture& capture, QPointF half)
{
    return {clampTo(centre.x(), half.x(), capture.width - half.x()),
            clampTo(centre.y(), half.y(), capture.height - half.y())};
}

// How surely an event draws the eye: presses, keys, drags and scrolls; 0 for moves and releases.
double intentWeight(CursorEventKind kind)
{
    switch (kind) {
    case CursorEventKind::leftDown:
    case CursorEventKind::rightDown:
        return 1.0;
    case CursorEventKind::key:
        return 0.8;
    case CursorEventKind::drag:
        return 0.7;
    case CursorEventKind::scroll:
        return 0.5;
    case CursorEventKind::move:
    case CursorEventKind::leftUp:
    case CursorEventKind::rightUp:
        break;
    }
    return 0;
}

// Every event inside the captured rectangle of its moment, moved from screen points into capture pixels. With
// `intent`, the same walk also collects the focus of recorded intent, one per such event inside the capture.
PointerPath pointerPoints(const CursorTimeline& timeline, const CaptureMetadata& metadata, const Capture& capture,
                          std::vector<Focus>* intent)
{
    const std::vector<CaptureOriginSample>& origins = timeline.originSamples;
    std::vector<QPointF> corners;
    corners.reserve(origins.size());
    for (const CaptureOriginSample& sample : origins)
        corners.push_back(sample.rect.normalized().topLeft());
    const QPointF fixedCorner = QRectF(QPointF(0, 0), metadata.pointSize).normalized().topLeft();

    PointerPath path;
    path.points.reserve(timeline.events.size());
    for (const CursorEvent& event : timeline.events) {
        QPointF corner = fixedCorner;
        if (!origins.empty()) {
            const auto after = std::upper_bound(origins.begin(), origins.end(), event.t,
                                                [](double t, const CaptureOriginSample& s) { return t < s.t; });
            corner = corners[after == origins.begin() ? 0 : size_t(after - origins.begin()) - 1];
        }
        const double x = (event.x - corner.x()) * capture.scale;
        const double y = (event.y - corner.y()) * capture.scale;
        if (!(x >= 0 && x <= capture.width && y >= 0 && y <= capture.height))
            continue;
        if (!path.points.empty() && event.t < path.points.back().t)
            path.ordered = false;
        path.points.push_back({event.t, QPointF(x, y)});
        if (intent) {
            if (const double weight = intentWeight(event.kind); weight > 0)
                intent->push_back({event.t, QPointF(x, y), weight});
        }
    }
    return path;
}

// Without recorded clicks, attention goes where the pointer rests: a run of slow steps lasting 0.4 s gives a
// focus at the run's start time, unless it is close to the previous one.
std::vector<Focus> dwellFocusEvents(const std::vector<PointerPoint>& points, double captureWidth)
{
    std::vector<Focus> focus;
    const double slowSpeed = 0.03 * captureWidth;
    const double sameSpot = 0.08 * captureWidth;
    bool inRun = false;
    double runStart = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const PointerPoint& a = points[i];
        const PointerPoint& b = points[i + 1];
        const double dt = b.t - a.t;
        if (dt <= coincident)
            continue;
        if (!(distance(a.p, b.p) / dt < slowSpeed)) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            inRun = true;
            runStart = b.t;
            continue;
        }
        if (b.t - runStart >= 0.4) {
            if (focus.empty() || distance(b.p, focus.back().p) > sameSpot)
                focus.push_back({runStart, b.p, 0.6});
            inRun = false;
        }
    }
    return focus;
}

// Consecutive focus events that form one cluster, with their weighted position sums.
struct Cluster {
    size_t first = 0;
    size_t last = 0;
    double weight = 0;
    double x = 0;
    double y = 0;

    void add(const Focus& f)
    {
        weight += f.weight;
        x += f.weight * f.p.x();
        y += f.weight * f.p.y();
    }
    QPointF centroid(const std::vector<Focus>& focus) const
    {
        if (weight > 0)
            return {x / weight, y / weight};
        return focus[first].p;
    }
};

std::vector<ZoomSegment> buildSegments(const std::vector<Focus>& focus, const ZoomSettings& settings,
                                       const Capture& capture)
{
    std::vector<ZoomSegment> segments;
    if (focus.empty())
        return segments;

    std::vector<Cluster> clusters;
    Cluster open;
    open.add(focus[0]);
    const double radius = settings.clusterRadius * capture.width;
    for (size_t i = 1; i < focus.size(); ++i) {
        const Focus& f = focus[i];
        if (f.t - focus[open.last].t < settings.clusterGap && distance(f.p, open.centroid(focus)) < radius) {
            open.last = i;
            open.add(f);
        } else {
            clusters.push_back(open);
            open = {i, i};
            open.add(f);
        }
    }
    clusters.push_back(open);

    const ZoomStyleParameters style = ZoomStyleParameters::of(settings.style);
    double cap = style.maximumScale;
    if (settings.respectNativeResolution)
        cap = std::min(cap, std::max(capture.scale, 1.2));

    segments.reserve(clusters.size());
    for (const Cluster& cluster : clusters) {
        const QPointF anchor = cluster.centroid(focus);
        double spread = 0;
        for (size_t i = cluster.first; i <= cluster.last; ++i)
            spread = std::max(spread, distance(focus[i].p, anchor));
        ZoomSegment segment;
        segment.start = std::max(focus[cluster.first].t - settings.leadIn, 0.0);
        segment.end = std::min(focus[cluster.last].t + settings.holdOut, capture.duration);
        segment.scale = spread > 1 ? std::max(std::min(capture.width / (2.4 * spread), cap), 1.08)
                                   : std::max(cap, 1.08);
        segment.anchor = anchor;
        segment.rampIn = style.rampIn;
        segment.rampOut = style.rampIn * 1.3;
        segments.push_back(segment);
    }
    return segments;
}

// Close zooms on the same place become one; other neighbours are kept at least 0.45 s apart.
std::vector<ZoomSegment> merge(std::vector<ZoomSegment> segments, const ZoomSettings& settings,
                               const Capture& capture)
{
    if (segments.size() < 2)
        return segments;
    std::vector<ZoomSegment> kept;
    kept.reserve(segments.size());
    kept.push_back(segments.front());
    for (size_t i = 1; i < segments.size(); ++i) {
        const ZoomSegment& c = segments[i];
        ZoomSegment& b = kept.back();
        const double gap = c.start - b.end;
        if (gap < settings.mergeGap && distance(b.anchor, c.anchor) < settings.clusterRadius * capture.width) {
            b.end = std::max(b.end, c.end);
            b.scale = std::min(b.scale, c.scale);
            continue;
        }
        if (gap < 0.45)
            b.end = c.start - 0.45;
        kept.push_back(c);
    }
    std::erase_if(kept, [](const ZoomSegment& s) { return !(s.start < s.end); });
    return kept;
}

bool isRemoved(const ZoomSegment& segment, const std::vector<TimeRange>& excluding)
{
    const double length = segment.end - segment.start;
    for (const TimeRange& removed : excluding) {
        const double overlap = std::min(segment.end, removed.upper) - std::max(segment.start, removed.lower);
        if (overlap > 0 && (overlap >= length / 2 || overlap >= (removed.upper - removed.lower) / 2))
            return true;
    }
    return false;
}

// The pointer at time t inside a segment, continuing the forward search from index i (the first point whose
// successor is at or after t).
QPointF pointerAt(const std::vector<PointerPoint>& points, size_t& i, double t)
{
    while (i + 1 < points.size() && points[i + 1].t < t)
        ++i;
    if (i + 1 >= points.size())
        return points.back().p;
    const PointerPoint& a = points[i];
    const PointerPoint& b = points[i + 1];
    if (b.t - a.t <= coincident)
        return b.p;
    const double w = clampTo((t - a.t) / (b.t - a.t), 0, 1);
    return a.p + (b.p - a.p) * w;
}

// The camera path at 120 Hz: each segment eases the scale in and out and lets the centre follow the pointer
// once it leaves a dead zone; the centre is then smoothed and kept so that the view never leaves the capture.
std::vector<ZoomSample> bakeCameraPath(const std::vector<ZoomSegment>& segments, const PointerPath& path,
                                       const Capture& capture, const ZoomSettings& settings)
{
    const ZoomStyleParameters style = ZoomStyleParameters::of(settings.style);
    const std::vector<PointerPoint>& points = path.points;
    const double W = capture.width;
    const double H = capture.height;
    const QPointF middle(W / 2, H / 2);
    const size_t count = RecordLimits::trackSampleCount(capture.duration, rate);
    std::vector<ZoomSample> samples(count, ZoomSample{1, middle});

    for (const ZoomSegment& segment : segments) {
        const double first = std::max(std::trunc(segment.start * rate), 0.0);
        const double last = std::min(std::trunc(segment.end * rate), double(count - 1));
        if (!(first < last))
            continue;
        const double s = segment.scale;
        const QPointF half = halfView(capture, s);
        const double dzx = 0.5 * style.deadZone * W / s;
        const double dzy = 0.5 * style.deadZone * H / s;
        QPointF f = keepInside(segment.anchor, capture, half);
        const double length = segment.end - segment.start;
        const double rin = std::min(segment.rampIn, length / 2);
        const double rout = std::min(segment.rampOut, length / 2);

        // For time-ordered points a binary search finds where the forward search from the first point would
        // stop; otherwise the search starts at the first point.
        size_t i = 0;
        if (path.ordered) {
            const double t0 = first / rate;
            i = size_t(std::lower_bound(points.begin() + 1, points.end(), t0,
                                        [](const PointerPoint& p, double t) { return p.t < t; })
                       - (points.begin() + 1));
        }
        for (size_t k = size_t(first); k <= size_t(last); ++k) {
            const double t = double(k) / rate;
            double r = 0;
            if (segment.start < t && t < segment.end) {
                const double in = rin > 0 ? smoothstep(clampTo((t - segment.start) / rin, 0, 1)) : 1;
                const double out = rout > 0 ? smoothstep(clampTo((segment.end - t) / rout, 0, 1)) : 1;
                r = std::min(in, out);
            }

            const QPointF p = pointerAt(points, i, t);
            double fx = f.x();
            double fy = f.y();
            if (p.x() < fx - dzx)
                fx = p.x() + dzx;
            if (p.x() > fx + dzx)
                fx = p.x() - dzx;
            if (p.y() < fy - dzy)
                fy = p.y() + dzy;
            if (p.y() > fy + dzy)
                fy = p.y() - dzy;
            f = keepInside(QPointF(fx, fy), capture, half);

            samples[k] = {1 + (s - 1) * r, middle + (f - middle) * r};
        }
    }

    // The centres are smoothed, then each is kept inside the view of its own frame's scale (a frame at scale 1
    // is exactly centred); the scales are not smoothed.
    CriticallyDampedFollower x(samples.front().center.x(), 1.0 / rate, 6 / style.rampIn);
    CriticallyDampedFollower y(samples.front().center.y(), 1.0 / rate, 6 / style.rampIn);
    for (ZoomSample& sample : samples) {
        const QPointF smoothed(x.step(sample.center.x()), y.step(sample.center.y()));
        sample.center = keepInside(smoothed, capture, halfView(capture, sample.scale));
    }
    return samples;
}

} // namespace

ZoomTrack ZoomPlanner::plan(const CursorTimeline& timeline, const CaptureMetadata& metadata,
                            const ZoomSettings& settings, const std::vector<TimeRange>& excluding)
{
    const Capture capture{metadata.pixelSize.width(), metadata.pixelSize.height(), metadata.scale,
                          metadata.duration};
    if (!settings.enabled || !(capture.duration > 0) || !std::isfinite(capture.duration) || !(capture.width > 0)
        || !(capture.height > 0))
        return ZoomTrack::identity(metadata.pixelSize);

    // With recorded clicks the focus is the recorded intent, collected while the points are.
    std::vector<Focus> focus;
    const PointerPath path = pointerPoints(timeline, metadata, capture, metadata.hasClickEvents ? &focus : nullptr);
    if (path.points.size() < 2)
        return ZoomTrack::identity(metadata.pixelSize);
    if (!metadata.hasClickEvents)
        focus = dwellFocusEvents(path.points, capture.width);
    std::vector<ZoomSegment> segments = merge(buildSegments(focus, settings, capture), settings, capture);
    std::erase_if(segments, [&](const ZoomSegment& s) {
        return !(s.end - s.start >= settings.minSegmentDuration) || isRemoved(s, excluding);
    });
    if (segments.empty())
        return ZoomTrack::identity(metadata.pixelSize);

    ZoomTrack track;
    track.sampleRate = rate;
    track.samples = bakeCameraPath(segments, path, capture, settings);
    track.captureSize = metadata.pixelSize;
    track.segments = std::move(segments);
    return track;
}

} // namespace tavrin
