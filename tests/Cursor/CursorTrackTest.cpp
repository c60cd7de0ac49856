/*
 * Checks how timed pointer events become a path that can be drawn and then follow an edited film.
 * CursorTrack::build() turns events, capture metadata and pointer settings into evenly spaced
 * positions in capture pixels, plus ripples for the presses. position() reads that path at a
 * moment and gives nothing where the pointer is hidden. resampled() carries a built track through
 * a list of clips, so times before it are capture seconds and times after it are output seconds.
 * The small helpers supply inputs simple enough that expected positions can be worked out by hand.
 */
#include "Cursor/CriticallyDamped.h"
#include "Project/CursorTimeline.h"
#include "Cursor/CursorTrack.h"
#include "Project/CaptureMetadata.h"
#include "Project/CutList.h"
#include "Project/RenderSettings.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace tavrin;
using tavrin::test::clip;

namespace {

// The pixel size is derived from points and scale, so the two sizes cannot disagree: the defaults
// give 800 x 500 points and 1600 x 1000 pixels. Tests that pass a scale of 1 do so to make points
// and pixels the same number.
CaptureMetadata capture(double duration, QSizeF points = {800, 500}, double scale = 2)
{
    CaptureMetadata metadata;
    metadata.duration = duration;
    metadata.pointSize = points;
    metadata.pixelSize = points * scale;
    metadata.scale = scale;
    metadata.frameRate = 60;
    metadata.hasClickEvents = true;
    return metadata;
}

// Smoothing defaults to 0, which keeps the raw path, so a test has to ask for filtering before its
// expected positions stop being plain interpolation.
CursorRenderSettings pointer(double smoothing = 0, bool clickHighlight = true, bool enabled = true)
{
    CursorRenderSettings settings;
    settings.enabled = enabled;
    settings.smoothing = smoothing;
    settings.clickHighlight = clickHighlight;
    return settings;
}

// With no origin samples nothing is subtracted from the event positions.
CursorTimeline timeline(std::vector<CursorEvent> events, std::vector<CaptureOriginSample> origins = {})
{
    return {std::move(events), std::move(origins)};
}

// A pointer that moves 100 points right each second, from (0, 0).
const CursorTimeline walk = timeline({{0, 0, 0}, {1, 100, 0}, {2, 200, 0}});
// At the default scale of 2 this rests at pixel (600, 400).
const CursorTimeline still = timeline({{0, 300, 200}, {1.5, 300, 200}});

} // namespace

TEST(CursorTrack, EmptyWhenThereIsNothingToDraw)
{
    struct Case {
        const char* name;
        CursorTimeline timeline;
        CaptureMetadata metadata;
        CursorRenderSettings settings;
    };
    // The endless duration matters because the number of samples grows with the duration, so it
    // has to be turned down before any list is sized from it.
    const Case cases[] = {
        {"pointer disabled", walk, capture(2), pointer(0.5, true, false)},
        {"no duration", walk, capture(0), pointer()},
        {"negative duration", walk, capture(-1), pointer()},
        {"endless duration", walk, capture(INFINITY), pointer()},
        {"no events", timeline({}), capture(2), pointer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CursorTrack track = CursorTrack::build(c.timeline, c.metadata, c.settings);
        // An empty track equals a default one, whose rate is 1 rather than 120; position() must
        // still answer with nothing at times before, at and after the start.
        EXPECT_EQ(track, CursorTrack());
        EXPECT_EQ(track.sampleRate, 1);
        for (double t : {-1.0, 0.0, 0.5, 10.0})
            EXPECT_FALSE(track.position(t).has_value());
    }
}

TEST(CursorTrack, SamplesTheRecordingAt120Hz)
{
    struct Case {
        double duration;
        size_t samples;
    };
    // The counts fit duration x 120 rounded up, plus one for the sample at time 0: 1 s gives 121,
    // 2.5 s gives 301, and 0.001 s, a mere 0.12 of a step, still gives 2.
    for (const Case& c : {Case{1, 121}, Case{0.001, 2}, Case{2.5, 301}}) {
        SCOPED_TRACE(c.duration);
        const CursorTrack track = CursorTrack::build(walk, capture(c.duration), pointer());
        EXPECT_EQ(track.sampleRate, 120);
        EXPECT_EQ(track.positions.size(), c.samples);
        EXPECT_TRUE(track.hidden.empty());
    }
}

// Raw samples (no smoothing): events interpolated in screen points, the capture origin of the moment removed,
// then times the capture's scale.
TEST(CursorTrack, PlacesThePointerInCapturePixels)
{
    struct Case {
        const char* name;
        CursorTimeline timeline;
        size_t sample;
        QPointF expected;
    };
    const std::vector<CaptureOriginSample> windowMoves{{0, QRectF(50, 20, 800, 500)}, {1, QRectF(150, 20, 800, 500)}};
    // Sample n lies at n / 120 s. Between events, sample 30 is 0.25 s, so 25 points, so 50 px. The
    // two events 0.6 microseconds apart count as one moment: interpolating between them at 1 s
    // would give about 533 px instead of 600. Origins step rather than blend: sample 119 gives
    // (400 - 50) x 2 = 700 and sample 120 gives (400 - 150) x 2 = 500. The flipped rectangle
    // counts from its true top left corner, (100, 0), hence 600 and 200.
    const Case cases[] = {
        {"before the first event", timeline({{0.5, 10, 20}, {1, 20, 20}}), 0, {20, 40}},
        {"on an event", walk, 120, {200, 0}},
        {"between events", walk, 30, {50, 0}},
        {"after the last event", timeline({{0, 10, 20}, {0.5, 20, 20}}), 120, {40, 40}},
        {"events at one moment: the later",
         timeline({{0, 0, 0}, {0.9999995, 100, 0}, {1.0000001, 300, 10}}), 120, {600, 20}},
        {"unsorted events are sorted", timeline({{1, 100, 0}, {0, 0, 0}}), 60, {100, 0}},
        {"origin removed", timeline({{0, 60, 30}, {2, 60, 30}}, {{0, QRectF(50, 20, 800, 500)}}), 60, {20, 20}},
        // The window moves 100 points right at 1 s while the pointer stays: in the capture it moves 200 px left.
        {"window before the move", timeline({{0, 400, 100}, {2, 400, 100}}, windowMoves), 119, {700, 160}},
        {"window after the move", timeline({{0, 400, 100}, {2, 400, 100}}, windowMoves), 120, {500, 160}},
        {"before the first origin sample", timeline({{0, 400, 100}}, {{0.5, QRectF(100, 0, 8, 8)}}), 0, {600, 200}},
        {"origin of a flipped rectangle", timeline({{0, 400, 100}}, {{0, QRectF(500, 100, -400, -100)}}), 0, {600, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CursorTrack track = CursorTrack::build(c.timeline, capture(2), pointer(0));
        ASSERT_GT(track.positions.size(), c.sample);
        EXPECT_DOUBLE_EQ(track.positions[c.sample].x(), c.expected.x());
        EXPECT_DOUBLE_EQ(track.positions[c.sample].y(), c.expected.y());
    }
}

// Smoothing s runs the critically damped follower at 220 x 0.05^s per second forwards and then backwards; below
// 0.01 the raw path is kept, and a pointer that stands still is not moved by any smoothing.
TEST(CursorTrack, SmoothsForwardsAndBackwards)
{
    const CursorTimeline zigzag = timeline({{0, 0, 0}, {0.3, 200, 100}, {0.6, 20, 300}, {1, 300, 0}});
    const CursorTrack raw = CursorTrack::build(zigzag, capture(1.2), pointer(0));
    // Builds the expected path from the raw one with the follower itself, each axis on its own.
    // The backward pass runs over the forward pass's result, so the order of the two calls
    // matters.
    auto filtered = [&](double omega) {
        std::vector<double> xs, ys;
        for (const QPointF& p : raw.positions) {
            xs.push_back(p.x());
            ys.push_back(p.y());
        }
        for (std::vector<double>* values : {&xs, &ys}) {
            criticallyDampedInPlace(*values, 1.0 / 120, omega);
            criticallyDampedInPlace(*values, 1.0 / 120, omega, true);
        }
        std::vector<QPointF> out;
        for (size_t i = 0; i < xs.size(); ++i)
            out.emplace_back(xs[i], ys[i]);
        return out;
    };

    // Whole tracks are compared here, so a smoothing under the threshold, or a negative one, may
    // change nothing at all.
    EXPECT_EQ(CursorTrack::build(zigzag, capture(1.2), pointer(0.009)), raw);
    EXPECT_EQ(CursorTrack::build(zigzag, capture(1.2), pointer(-2)), raw);
    // Full smoothing gives 220 x 0.05 = 11 per second. A setting of 7 is held to 1 and gives the
    // same path, while 0.35 lands near 77 per second.
    EXPECT_EQ(CursorTrack::build(zigzag, capture(1.2), pointer(1)).positions, filtered(11));
    EXPECT_EQ(CursorTrack::build(zigzag, capture(1.2), pointer(7)).positions, filtered(11));
    EXPECT_EQ(CursorTrack::build(zigzag, capture(1.2), pointer(0.35)).positions, filtered(220 * std::pow(0.05, 0.35)));
    // Without this the comparisons above would also pass if the filter did nothing.
    EXPECT_NE(filtered(11), raw.positions);

    const CursorTrack rest = CursorTrack::build(still, capture(1.5), pointer(1));
    for (const QPointF& p : rest.positions)
        EXPECT_EQ(p, QPointF(600, 400));
}

// Heavy smoothing must not delay the pointer: a steady 1000 px sweep over one second stays on the pointer at
// the halfway mark and comes to rest where the pointer stopped.
TEST(CursorTrack, HeavySmoothingAddsNoLag)
{
    CursorTimeline sweep;
    for (int k = 0; k <= 100; ++k) {
        const double t = k / 100.0;
        sweep.events.push_back({t, 1000 * t, 300, CursorEventKind::move});
    }
    // The last event keeps the pointer at rest from 1 s to 2 s, which leaves the filtered path
    // time to settle before it is read at 1.6 s.
    sweep.events.push_back({2, 1000, 300, CursorEventKind::move});
    CaptureMetadata metadata = capture(2, {2000, 1000}, 1);
    metadata.hasClickEvents = false;

    const CursorTrack track = CursorTrack::build(sweep, metadata, pointer(1));
    const std::optional<QPointF> halfway = track.position(0.5);
    const std::optional<QPointF> stopped = track.position(1.6);
    ASSERT_TRUE(halfway && stopped);
    // A forward pass alone at 11 per second would trail a steady sweep by about 2 / 11 s, some 180
    // px here, far outside this tolerance; the backward pass cancels that delay.
    EXPECT_NEAR(halfway->x(), 500, 25);
    EXPECT_NEAR(stopped->x(), 1000, 5);
    EXPECT_DOUBLE_EQ(halfway->y(), 300);
}

TEST(CursorTrack, CollectsPressesAsRipples)
{
    // Only the two button presses should give ripples: releases, the drag and the key do not. The
    // origin of 10 points comes off before scaling, so the left press lies at (50 - 10) x 2 = 80
    // px and the right one at (200 - 10) x 2 = 380 px. The flag that ends each ripple is true for
    // the right button.
    const CursorTimeline clicks = timeline({
        {0, 0, 0},
        {0.5, 50, 10, CursorEventKind::leftDown},
        {0.6, 50, 10, CursorEventKind::leftUp},
        {1, 100, 0, CursorEventKind::drag},
        {1.25, 200, 100, CursorEventKind::rightDown},
        {1.3, 200, 100, CursorEventKind::rightUp},
        {1.5, 300, 100, CursorEventKind::key},
        {2, 100, 50},
    }, {{0, QRectF(10, 0, 800, 500)}});

    // Positions are those of the raw path, even when the drawn path is smoothed.
    const std::vector<ClickRipple> expected{{0.5, {80, 20}, false}, {1.25, {380, 200}, true}};
    EXPECT_EQ(CursorTrack::build(clicks, capture(2), pointer(1)).clicks, expected);
    EXPECT_TRUE(CursorTrack::build(clicks, capture(2), pointer(1, false)).clicks.empty());
}

TEST(CursorTrack, PositionInterpolatesAndHides)
{
    // The track is filled by hand, so this tests the lookup apart from build(). Sample k holds
    // (10k, 100 - k), which makes a fraction between samples easy to read off.
    CursorTrack track;
    track.sampleRate = 120;
    for (int k = 0; k < 20; ++k)
        track.positions.emplace_back(k * 10, 100 - k);
    // The span covers samples 6 to 12. Its start is hidden and its end is shown again, as the two
    // boundary cases below check.
    track.hidden = {{0.05, 0.1}};

    struct Case {
        const char* name;
        double t;
        std::optional<QPointF> expected;
    };
    // Times outside the path are held to its ends, and NaN reads as the start. For 12.5 / 120 s
    // the answer is halfway between samples 12 and 13: x from 120 and 130 is 125, y from 88 and 87
    // is 87.5.
    const Case cases[] = {
        {"before the start", -1, QPointF(0, 100)},
        {"not a number", NAN, QPointF(0, 100)},
        {"on a sample", 2.0 / 120, QPointF(20, 98)},
        {"between samples 10 and 11", 10.5 / 120, std::nullopt}, // inside the hidden span
        {"between samples 12 and 13", 12.5 / 120, QPointF(125, 87.5)},
        {"at the hidden span's end", 0.1, QPointF(120, 88)},
        {"at the hidden span's start", 0.05, std::nullopt},
        {"on the last sample", 19.0 / 120, QPointF(190, 81)},
        {"past the end", 50, QPointF(190, 81)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QPointF> p = track.position(c.t);
        // Stops the test when only one side has a position, so the expected value is read only
        // when it exists.
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (p) {
            EXPECT_NEAR(p->x(), c.expected->x(), 1e-9);
            EXPECT_NEAR(p->y(), c.expected->y(), 1e-9);
        }
    }

    // The same moment that gave nothing above now gives a position, so it was the span alone that
    // hid it.
    track.hidden.clear();
    const std::optional<QPointF> midpoint = track.position(10.5 / 120);
    ASSERT_TRUE(midpoint);
    EXPECT_NEAR(midpoint->x(), 105, 1e-9);

    // With one sample there is no neighbour to interpolate towards, and a time far past it must
    // still return it.
    CursorTrack single;
    single.positions = {{3, 4}};
    EXPECT_EQ(single.position(99), QPointF(3, 4));
}

TEST(CursorTrack, RetimesThroughClipsAtTheirSpeed)
{
    const CursorTimeline clicks = timeline({
        {0, 0, 0},
        {1, 100, 0, CursorEventKind::leftDown},
        {4, 400, 0, CursorEventKind::rightDown},
        {8, 800, 0},
    });
    const CursorTrack capturePath = CursorTrack::build(clicks, capture(8, {1000, 500}, 1), pointer(0));
    // The clip plays capture seconds 2 to 6 at double speed, so it lasts 2 s and needs 2 x 120 + 1
    // = 241 samples. A capture time t lands at (t - 2) / 2, which puts the right press at 4 s on
    // output 1 s.
    const CursorTrack output = capturePath.resampled({{clip(2, 6, 2)}});

    EXPECT_EQ(output.sampleRate, 120);
    EXPECT_EQ(output.positions.size(), 241u);
    // Output 0.5 s plays capture 3 s.
    EXPECT_NEAR(output.position(0.5)->x(), 300, 1e-9);
    // The click at 4 s lands at output 1 s; the one at 1 s was cut away.
    const std::vector<ClickRipple> expected{{1, {400, 0}, true}};
    EXPECT_EQ(output.clicks, expected);
    EXPECT_TRUE(output.hidden.empty());
}

// Inside an inserted clip no pointer is drawn, and its samples hold the last position of the recording, so the
// pointer neither jumps nor drifts when the recording resumes.
TEST(CursorTrack, HoldsAndHidesThePointerInInsertedClips)
{
    const CursorTrack capturePath = CursorTrack::build(walk, capture(2, {1000, 500}, 1), pointer(0));
    // Naming another source makes the middle clip an inserted one. The output lasts 1 + 0.5 + 1 =
    // 2.5 s, hence 301 samples, with the insert from 1 s to 1.5 s.
    const CursorTrack output = capturePath.resampled({{clip(0, 1), clip(0, 0.5, 1, QStringLiteral("b.mov")),
                                                       clip(1, 2)}});

    ASSERT_EQ(output.positions.size(), 301u);
    const std::vector<TimeRange> inserted{{1, 1.5}};
    EXPECT_EQ(output.hidden, inserted);
    EXPECT_TRUE(output.position(0.99).has_value());
    for (double t : {1.0, 1.2, 1.49})
        EXPECT_FALSE(output.position(t).has_value()) << t;
    // The held value is that of sample 119, the last one before the insert, at 119 / 120 s and so
    // about 99.17 px, not the 100 px at which the recording resumes. Sample 120 lies right on the
    // boundary and is left out of the loop.
    for (size_t j = 121; j < 180; ++j)
        EXPECT_EQ(output.positions[j], output.positions[119]) << j;
    EXPECT_NEAR(output.positions[119].x(), 119 / 1.2, 1e-9);
    // Back in the recording at capture 1 s.
    ASSERT_TRUE(output.position(1.5).has_value());
    EXPECT_NEAR(output.position(1.5)->x(), 100, 1e-9);
    EXPECT_NEAR(output.position(2)->x(), 150, 1e-9);
}

TEST(CursorTrack, RetimingEdgeCases)
{
    const CursorTrack capturePath = CursorTrack::build(walk, capture(2, {1000, 500}, 1), pointer(0));
    // Nothing to re-time: the empty track stays empty.
    EXPECT_EQ(CursorTrack().resampled({{clip(0, 2)}}), CursorTrack());
    // No output at all: nothing is drawn.
    EXPECT_EQ(capturePath.resampled({}), CursorTrack());
    // A clip that starts where it ends has no length, so it counts as no output, just like an
    // empty list.
    EXPECT_EQ(capturePath.resampled({{clip(1, 1)}}), CursorTrack());
    // A film that starts with an inserted clip holds the recording's first sample there.
    const CursorTrack leading = capturePath.resampled({{clip(0, 1, 1, QStringLiteral("a.mov")), clip(0.5, 2)}});
    // No earlier position exists to hold here, so the hold takes the first one of the capture
    // path, even though the recording resumes at 0.5 s.
    EXPECT_EQ(leading.positions.front(), capturePath.positions.front());
    EXPECT_FALSE(leading.position(0.5).has_value());
    // Output 1.25 s is 0.25 s into the second clip, which starts at capture 0.5 s, so it shows
    // capture 0.75 s, or 75 px.
    EXPECT_NEAR(leading.position(1.25)->x(), 75, 1e-9);
}
