#include "Project/CursorTimeline.h"
#include "Project/CaptureMetadata.h"
#include "Project/CutList.h"
#include "Zoom/ZoomPlanner.h"
#include "Project/ZoomSettings.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

using namespace tavrin;

namespace {

using Kind = CursorEventKind;

// A display capture of 1600 x 1000 pixels at the given scale (points = pixels / scale).
CaptureMetadata capture(double duration, double scale = 2, bool clicks = true, QSizeF pixels = {1600, 1000})
{
    CaptureMetadata metadata;
    metadata.duration = duration;
    metadata.pixelSize = pixels;
    metadata.pointSize = pixels / scale;
    metadata.scale = scale;
    metadata.frameRate = 60;
    metadata.hasClickEvents = clicks;
    return metadata;
}

// An event given in capture pixels of a capture at the given scale.
CursorEvent at(double t, double x, double y, Kind kind = Kind::leftDown, double scale = 2)
{
    return {t, x / scale, y / scale, kind};
}

CursorTimeline events(std::vector<CursorEvent> list) { return {std::move(list), {}}; }

ZoomSettings zoom(void (*change)(ZoomSettings&) = nullptr)
{
    ZoomSettings settings;
    if (change)
        change(settings);
    return settings;
}

struct Expected {
    double start;
    double end;
    double scale;
    QPointF anchor;
};

void expectSegments(const ZoomTrack& track, const std::vector<Expected>& expected)
{
    ASSERT_EQ(track.segments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ZoomSegment& s = track.segments[i];
        EXPECT_NEAR(s.start, expected[i].start, 1e-9);
        EXPECT_NEAR(s.end, expected[i].end, 1e-9);
        EXPECT_NEAR(s.scale, expected[i].scale, 1e-9);
        EXPECT_NEAR(s.anchor.x(), expected[i].anchor.x(), 1e-9);
        EXPECT_NEAR(s.anchor.y(), expected[i].anchor.y(), 1e-9);
        EXPECT_FALSE(s.sourceRange.has_value());
    }
}

void expectIdentity(const ZoomTrack& track, QSizeF size)
{
    EXPECT_EQ(track, ZoomTrack::identity(size));
    EXPECT_EQ(track.sampleRate, 1);
    ASSERT_EQ(track.samples.size(), 1u);
    EXPECT_EQ(track.samples[0], (ZoomSample{1, QPointF(size.width() / 2, size.height() / 2)}));
}

// The pointer timeline of the self-test's synthetic recording: a 6 s capture of an 800 x 500 point display at
// scale 2, a pointer gliding between three targets, clicks on them and key presses on the second.
CursorTimeline fixtureTimeline()
{
    struct Key {
        double t, x, y;
    };
    static const Key keys[7] = {{0, 390, 450},   {0.9, 160, 130}, {1.9, 160, 130}, {2.5, 620, 360},
                                {3.9, 620, 360}, {4.6, 400, 250}, {6, 400, 250}};
    auto position = [](double t) {
        int lo = 0;
        while (lo < 7 && keys[lo].t <= t)
            ++lo;
        const Key& prev = keys[std::max(lo, 1) - 1];
        const Key& next = keys[std::min(lo, 6)];
        double f = 1;
        if (next.t - prev.t > 0.000001)
            f = std::clamp((t - prev.t) / (next.t - prev.t), 0.0, 1.0);
        const double e = f * f * (3 - 2 * f);
        return QPointF(prev.x + (next.x - prev.x) * e, prev.y + (next.y - prev.y) * e);
    };

    CursorTimeline timeline;
    for (double t = 0; t <= 6; t += 1.0 / 60) {
        const QPointF p = position(t);
        timeline.events.push_back({t, p.x(), p.y(), Kind::move});
    }
    auto click = [&](double t, double x, double y) {
        timeline.events.push_back({t, x, y, Kind::leftDown});
        timeline.events.push_back({t + 0.08, x, y, Kind::leftUp});
    };
    click(1.0, 160, 130);
    click(1.45, 160, 130);
    click(2.8, 620, 360);
    click(3.2, 620, 360);
    for (int k = 0; k <= 5; ++k)
        timeline.events.push_back({3.3 + 0.09 * k, 620, 360, Kind::key});
    click(5.0, 400, 250);
    std::stable_sort(timeline.events.edit().begin(), timeline.events.edit().end(),
                     [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });
    timeline.originSamples = {{0, QRectF(0, 0, 800, 500)}};
    return timeline;
}

CaptureMetadata fixtureMetadata()
{
    CaptureMetadata metadata = capture(6);
    metadata.target = CaptureTarget(CaptureTarget::Display{1});
    metadata.hasCamera = true;
    metadata.cameraOffset = 0.25;
    return metadata;
}

double peakScale(const ZoomTrack& track)
{
    double peak = 1;
    for (const ZoomSample& s : track.samples)
        peak = std::max(peak, s.scale);
    return peak;
}

} // namespace

TEST(ZoomPlanner, IdentityWhenThereIsNothingToZoom)
{
    const CursorTimeline twoClicks = events({at(1, 800, 500), at(1.5, 800, 500)});
    struct Case {
        const char* name;
        CursorTimeline timeline;
        CaptureMetadata metadata;
        ZoomSettings settings;
    };
    const Case cases[] = {
        {"zoom off", twoClicks, capture(4), zoom([](ZoomSettings& s) { s.enabled = false; })},
        {"no duration", twoClicks, capture(0), zoom()},
        {"no width", twoClicks, capture(4, 2, true, {0, 1000}), zoom()},
        {"no height", twoClicks, capture(4, 2, true, {1600, -2}), zoom()},
        {"one event", events({at(1, 800, 500)}), capture(4), zoom()},
        {"events outside the capture", events({at(1, -2, 500), at(1.5, 800, 1001), at(2, 1600.5, 3)}), capture(4),
         zoom()},
        {"clicks recorded, none made", events({at(1, 800, 500, Kind::move), at(1.5, 10, 10, Kind::leftUp)}),
         capture(4), zoom()},
        {"no rest without clicks", events({at(0, 0, 0, Kind::move), at(1, 1600, 1000, Kind::move)}),
         capture(4, 2, false), zoom()},
        {"every segment too short", twoClicks, capture(4), zoom([](ZoomSettings& s) { s.minSegmentDuration = 5; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectIdentity(ZoomPlanner::plan(c.timeline, c.metadata, c.settings), c.metadata.pixelSize);
    }
}

TEST(ZoomPlanner, ClustersFocusEventsIntoSegments)
{
    struct Case {
        const char* name;
        std::vector<CursorEvent> events;
        ZoomSettings settings;
        std::vector<Expected> segments;
    };
    const double cap = 1.9;
    const Case cases[] = {
        {"two clicks 0.5 s apart on one spot",
         {at(1, 800, 500), at(1.08, 800, 500, Kind::leftUp), at(1.5, 802, 500)},
         zoom(),
         {{0.65, 2.4, cap, {801, 500}}}},
        {"1.49 s apart: one cluster around both", {at(1, 800, 500), at(2.49, 820, 500)}, zoom(),
         {{0.65, 3.39, cap, {810, 500}}}},
        // The gap test is strict: two clusters, whose segments are 0.25 s apart and merge, keeping the first's
        // anchor.
        {"exactly 1.5 s apart: two clusters that merge", {at(1, 800, 500), at(2.5, 820, 500)}, zoom(),
         {{0.65, 3.4, cap, {800, 500}}}},
        {"near in time, far in space", {at(0.5, 100, 100), at(1, 100, 100), at(2.45, 1500, 900)}, zoom(),
         {{0.15, 2.1 - 0.45, cap, {100, 100}}, {2.1, 3.35, cap, {1500, 900}}}},
        {"same spot, further apart than the merge gap", {at(1, 800, 500), at(3.2, 800, 500)}, zoom(),
         {{0.65, 1.9, cap, {800, 500}}, {2.85, 4.1, cap, {800, 500}}}},
        // Presses weigh 1, keys 0.8, drags 0.7, scrolls 0.5; releases and moves do not count.
        {"weighted centre of intent",
         {at(1, 800, 500), at(1.05, 0, 0, Kind::leftUp), at(1.1, 830, 500, Kind::key),
          at(1.15, 800, 530, Kind::drag), at(1.2, 860, 500, Kind::scroll), at(1.25, 0, 1000, Kind::move),
          at(1.3, 800, 470, Kind::rightDown), at(1.35, 1600, 0, Kind::rightUp)},
         zoom(),
         {{0.65, 2.2, cap, {(800 + 0.8 * 830 + 0.7 * 800 + 0.5 * 860 + 800) / 4.0,
                             (500 + 0.8 * 500 + 0.7 * 530 + 0.5 * 500 + 470) / 4.0}}}},
        // A wide cluster zooms only as far as shows all of it (1600 / (2.4 x 400)); merging keeps the smaller
        // scale.
        {"merge keeps the smaller scale", {at(1, 600, 500), at(2.5, 200, 500), at(2.8, 1000, 500)},
         zoom([](ZoomSettings& s) { s.clusterRadius = 0.6; }), {{0.65, 3.7, 1600 / 960.0, {600, 500}}}},
        // Moved back before its own start, the first segment disappears.
        {"a segment emptied by the 0.45 s rule", {at(1, 100, 100), at(1.3, 1500, 900)},
         zoom([](ZoomSettings& s) {
             s.leadIn = 0;
             s.holdOut = 0.1;
             s.minSegmentDuration = 0;
         }),
         {{1.3, 1.4, cap, {1500, 900}}}},
        {"ends at the recording's end", {at(4.8, 800, 500), at(5.3, 800, 500)}, zoom(), {{4.45, 6, cap, {800, 500}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSegments(ZoomPlanner::plan(events(c.events), capture(6), c.settings), c.segments);
    }
}

TEST(ZoomPlanner, CapsTheScale)
{
    struct Case {
        const char* name;
        double captureScale;
        bool respectNativeResolution;
        ZoomStyle style;
        double spreadX; // the second click this far right of the first, in pixels
        double expected;
    };
    const Case cases[] = {
        {"1x capture, native cap", 1, true, ZoomStyle::standard, 0, 1.2},
        {"1x capture, dramatic, native cap", 1, true, ZoomStyle::dramatic, 0, 1.2},
        {"2x capture, standard", 2, true, ZoomStyle::standard, 0, 1.9},
        {"2x capture, dramatic, native cap", 2, true, ZoomStyle::dramatic, 0, 2},
        {"1.5x capture, subtle", 1.5, true, ZoomStyle::subtle, 0, 1.35},
        {"3x capture, dramatic", 3, true, ZoomStyle::dramatic, 0, 2.6},
        {"1x capture, no native cap", 1, false, ZoomStyle::dramatic, 0, 2.6},
        {"spread of 1 px counts as none", 1, false, ZoomStyle::dramatic, 2, 2.6},
        {"spread of 400 px", 1, false, ZoomStyle::dramatic, 800, 1600 / 960.0},
        {"spread over the whole width", 1, false, ZoomStyle::dramatic, 1600, 1.08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomSettings settings;
        settings.style = c.style;
        settings.respectNativeResolution = c.respectNativeResolution;
        settings.clusterRadius = 2; // one cluster whatever the spread
        const double s = c.captureScale;
        const CursorTimeline timeline
            = events({at(1, 0, 500, Kind::leftDown, s), at(1.2, c.spreadX, 500, Kind::leftDown, s)});
        const ZoomTrack track = ZoomPlanner::plan(timeline, capture(4, s), settings);
        ASSERT_EQ(track.segments.size(), 1u);
        EXPECT_NEAR(track.segments[0].scale, c.expected, 1e-12);
        EXPECT_NEAR(peakScale(track), c.expected, 1e-12);
    }
}

TEST(ZoomPlanner, LeavesOutShortAndRemovedSegments)
{
    // Segments 0.5-2 (left) and 3.5-5 (right), 1.5 s each.
    const CursorTimeline timeline = events({at(1, 200, 200), at(4, 1400, 800)});
    ZoomSettings settings;
    settings.leadIn = 0.5;
    settings.holdOut = 1;
    const Expected left{0.5, 2, 1.9, {200, 200}};
    const Expected right{3.5, 5, 1.9, {1400, 800}};

    struct Case {
        const char* name;
        double minSegmentDuration;
        std::vector<TimeRange> removed;
        std::vector<Expected> segments;
    };
    const Case cases[] = {
        {"nothing removed", 1.2, {}, {left, right}},
        {"exactly the minimum duration", 1.5, {}, {left, right}},
        {"below the minimum duration", 1.51, {}, {}},
        {"the left one removed", 1.2, {{0.5, 2}}, {right}},
        {"half the segment", 1.2, {{0.5, 1.25}}, {right}},
        {"just under half of both", 1.2, {{1.26, 2.8}}, {left, right}},
        {"half of a short removed range", 1.2, {{1.9, 2.1}}, {right}},
        {"touching", 1.2, {{2, 3.5}}, {left, right}},
        {"two removals", 1.2, {{4, 4.2}, {0.3, 0.9}}, {}},
        {"everything", 1.2, {{0, 6}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.minSegmentDuration = c.minSegmentDuration;
        const ZoomTrack track = ZoomPlanner::plan(timeline, capture(6), settings, c.removed);
        if (c.segments.empty())
            expectIdentity(track, {1600, 1000});
        else
            expectSegments(track, c.segments);
    }
}

// Without recorded clicks the pointer's rests are the focus: a rest of 0.4 s gives a focus at the time it began,
// unless it is within 8% of the capture width of the previous one.
TEST(ZoomPlanner, FindsRestsWithoutClicks)
{
    std::vector<CursorEvent> path;
    auto glide = [&](double from, double to, QPointF a, QPointF b) { // every 0.05 s, end included
        const int steps = int(std::lround((to - from) * 20));
        for (int k = 1; k <= steps; ++k) {
            const double f = double(k) / steps;
            path.push_back(at(from + k / 20.0, a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f, Kind::move));
        }
    };
    path.push_back(at(0, 0, 0, Kind::move));
    glide(0, 1, {0, 0}, {800, 500});          // fast
    glide(1, 1.2, {800, 500}, {800, 500});    // at rest from 1.05 ...
    path.push_back(at(1.2, 800, 500, Kind::move)); // (a repeated event neither extends nor breaks the rest)
    glide(1.2, 1.5, {800, 500}, {800, 500});  // ... to 1.5: focus at 1.05
    glide(1.5, 1.6, {800, 500}, {840, 500});  // fast
    glide(1.6, 2.2, {840, 500}, {840, 500});  // rest 40 px from the last focus: none
    glide(2.2, 2.5, {840, 500}, {200, 200});  // fast
    glide(2.5, 3.5, {200, 200}, {200, 200});  // rest from 2.55, and again from about 3: one focus
    glide(3.5, 3.6, {200, 200}, {201, 200});  // slow creep, still at rest

    ZoomSettings settings;
    settings.minSegmentDuration = 0.5;
    const ZoomTrack track = ZoomPlanner::plan(events(path), capture(4, 2, false), settings);
    expectSegments(track, {{1.05 - 0.35, 2.2 - 0.45, 1.9, {800, 500}}, {2.2, 2.55 + 0.9, 1.9, {200, 200}}});
}

TEST(ZoomPlanner, IgnoresThePointerOutsideTheCapturedWindow)
{
    // A window of 400 x 250 points at scale 2 that moves 500 points right at 3 s.
    CursorTimeline timeline;
    timeline.originSamples = {{0, QRectF(100, 100, 400, 250)}, {3, QRectF(600, 100, 400, 250)}};
    timeline.events = {
        {1, 300, 200, Kind::leftDown},   // inside: (400, 200) px
        {1.5, 50, 50, Kind::leftDown},   // left of the window
        {4, 300, 200, Kind::leftDown},   // where the window was
        {4.5, 1000, 350, Kind::leftDown}, // the window's bottom-right corner, included
    };
    CaptureMetadata metadata = capture(6, 2, true, {800, 500});
    metadata.target = CaptureTarget(CaptureTarget::Window{7, QStringLiteral("Notes"), QStringLiteral("notes")});
    expectSegments(ZoomPlanner::plan(timeline, metadata, zoom()),
                   {{0.65, 1.9, 1.9, {400, 200}}, {4.15, 5.4, 1.9, {800, 500}}});
}

// The camera eases in and out of each segment, follows the pointer only when it leaves the dead zone, and never
// shows anything outside the capture, even for a zoom on a corner.
TEST(ZoomPlanner, BakesACameraPathThatStaysInsideTheCapture)
{
    const CursorTimeline corner = events({at(0, 900, 600, Kind::move), at(1, 3, 2), at(1.4, 0, 0),
                                          at(1.5, 5, 1, Kind::move), at(2.2, 5, 1), at(2.6, 5, 1),
                                          at(6, 5, 1, Kind::move)});
    const ZoomTrack track = ZoomPlanner::plan(corner, capture(6), zoom());
    ASSERT_EQ(track.segments.size(), 1u);
    const ZoomSegment& s = track.segments[0];
    ASSERT_EQ(track.sampleRate, 120);
    ASSERT_EQ(track.samples.size(), 721u);
    EXPECT_EQ(track.captureSize, QSizeF(1600, 1000));

    for (size_t k = 0; k < track.samples.size(); ++k) {
        SCOPED_TRACE(k);
        const ZoomSample& z = track.samples[k];
        const double t = k / 120.0;
        const double halfW = 800 / z.scale;
        const double halfH = 500 / z.scale;
        EXPECT_GE(z.center.x(), halfW - 1e-9);
        EXPECT_LE(z.center.x(), 1600 - halfW + 1e-9);
        EXPECT_GE(z.center.y(), halfH - 1e-9);
        EXPECT_LE(z.center.y(), 1000 - halfH + 1e-9);
        if (t <= s.start || t >= s.end) {
            EXPECT_EQ(z, (ZoomSample{1, {800, 500}}));
        }
    }
    // Fully in and settled: the segment's scale, the view pressed into the corner.
    EXPECT_NEAR(s.start, 0.65, 1e-12);
    EXPECT_NEAR(s.end, 3.5, 1e-12);
    const ZoomSample plateau = track.sample(2.6);
    EXPECT_DOUBLE_EQ(plateau.scale, 1.9);
    EXPECT_NEAR(plateau.center.x(), 800 / 1.9, 0.01);
    EXPECT_NEAR(plateau.center.y(), 500 / 1.9, 0.01);
    // Easing in: the scale rises from 1 without jumps.
    for (double t = s.start; t < s.start + s.rampIn; t += 1.0 / 120) {
        EXPECT_LE(track.sample(t + 1.0 / 120).scale - track.sample(t).scale, 0.05);
    }
}

// The self-test's zoom expectations on its synthetic recording: at least two zooms, a real punch-in, the view
// always inside the frame, no camera jump of 40 px between samples, and no zoom at all when switched off.
TEST(ZoomPlanner, PlansTheSyntheticRecording)
{
    const CursorTimeline timeline = fixtureTimeline();
    ASSERT_EQ(timeline.events.size(), 377u);
    const CaptureMetadata metadata = fixtureMetadata();
    const ZoomSettings settings;
    const ZoomTrack track = ZoomPlanner::plan(timeline, metadata, settings);

    EXPECT_GE(track.segments.size(), 2u);
    double largestStep = 0;
    for (size_t k = 0; k < track.samples.size(); ++k) {
        const ZoomSample& z = track.samples[k];
        ASSERT_GE(z.scale, 0.999) << k;
        ASSERT_LE(z.scale, 1.9 + 0.001) << k;
        ASSERT_GE(z.center.x(), 800 / z.scale - 0.5) << k;
        ASSERT_LE(z.center.x(), 1600 - 800 / z.scale + 0.5) << k;
        ASSERT_GE(z.center.y(), 500 / z.scale - 0.5) << k;
        ASSERT_LE(z.center.y(), 1000 - 500 / z.scale + 0.5) << k;
        if (k > 0) {
            const QPointF d = z.center - track.samples[k - 1].center;
            largestStep = std::max(largestStep, std::hypot(d.x(), d.y()));
        }
    }
    EXPECT_GT(peakScale(track), 1.2);
    EXPECT_LT(largestStep, 40);

    // Planning is deterministic apart from the segments' fresh ids.
    const ZoomTrack again = ZoomPlanner::plan(timeline, metadata, settings);
    EXPECT_EQ(again.samples, track.samples);
    ASSERT_EQ(again.segments.size(), track.segments.size());
    for (size_t i = 0; i < track.segments.size(); ++i) {
        ZoomSegment copy = again.segments[i];
        EXPECT_NE(copy.id, track.segments[i].id);
        copy.id = track.segments[i].id;
        EXPECT_EQ(copy, track.segments[i]);
    }

    ZoomSettings off = settings;
    off.enabled = false;
    for (const ZoomSample& z : ZoomPlanner::plan(timeline, metadata, off).samples)
        EXPECT_EQ(z.scale, 1);
}

// A removed zoom leaves the camera wide where it was and every other zoom in place, stays removed when it was
// picked on a re-timed timeline (by its capture-time range), and comes back when the removal is undone.
TEST(ZoomPlanner, RemovedZoomStaysRemovedThroughRetiming)
{
    const CursorTimeline timeline = fixtureTimeline();
    const CaptureMetadata metadata = fixtureMetadata();
    const ZoomSettings settings;
    const ZoomTrack planned = ZoomPlanner::plan(timeline, metadata, settings);
    const size_t n = planned.segments.size();
    ASSERT_GE(n, 2u);
    const ZoomSegment first = planned.segments[0];
    const double middle = (first.start + first.end) / 2;
    ASSERT_GT(planned.sample(middle).scale, 1.2);

    const std::vector<TimeRange> removed{{first.start, first.end}};
    const ZoomTrack without = ZoomPlanner::plan(timeline, metadata, settings, removed);
    ASSERT_EQ(without.segments.size(), n - 1);
    EXPECT_LT(without.sample(middle).scale, 1.05);
    for (size_t i = 1; i < n; ++i)
        EXPECT_EQ(without.segments[i - 1].start, planned.segments[i].start);

    // The first clip split off at output 0.2 s and played at twice its speed.
    CutList cuts{{ClipSegment{QUuid::createUuid(), 0, 6}}};
    ASSERT_TRUE(cuts.split(0.2));
    cuts.segments[0].speed = 2;
    const ZoomTrack retimed = ZoomPlanner::plan(timeline, metadata, settings).resampled(cuts);
    ASSERT_FALSE(retimed.segments.empty());
    ASSERT_TRUE(retimed.segments[0].sourceRange.has_value());
    EXPECT_NE(retimed.segments[0].start, first.start);
    const std::vector<TimeRange> removedWhileRetimed{*retimed.segments[0].sourceRange};
    EXPECT_EQ(ZoomPlanner::plan(timeline, metadata, settings, removedWhileRetimed).segments.size(), n - 1);

    EXPECT_EQ(ZoomPlanner::plan(timeline, metadata, settings, {}).segments.size(), n);
}
