/*
 * Checks how a camera track is read at a given time and how it is carried over to an edited
 * timeline. Hand-built tracks with known values stand in for planned ones, so each expected number
 * can be worked out from the capture time. The path runs from a track through resampled() with a
 * cut list to a new track, whose samples and segments are then compared with the input's. Segments
 * must come through with their id, scale, anchor and ramps unchanged, while start and end move to
 * output time and sourceRange keeps the capture time.
 */
#include "Project/CutList.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/Printers.h"
#include "Zoom/ZoomTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace tavrin;
using tavrin::test::clip;

namespace {

// Leaves sourceRange unset, so a range found after re-timing was put there by resampled(). The
// ramps are fixed numbers that a change of clip speed must not alter.
ZoomSegment segment(double start, double end, double scale = 2)
{
    ZoomSegment s;
    s.start = start;
    s.end = end;
    s.scale = scale;
    s.anchor = {400, 300};
    s.rampIn = 0.55;
    s.rampOut = 0.715;
    return s;
}

// A planned-looking track of an 8 s capture of 1000 x 600: the scale climbs by 0.1 and the centre moves 1 px
// right with every second, so every sample tells the capture time it was taken at.
ZoomTrack ramp(std::vector<ZoomSegment> segments = {})
{
    // With both ends included, 8 s at 120 samples per second gives 961 samples. At 3 s, k is 360,
    // so the scale is 1.3 and the centre x is 503.
    ZoomTrack track;
    track.sampleRate = 120;
    track.captureSize = {1000, 600};
    for (int k = 0; k <= 8 * 120; ++k)
        track.samples.push_back({1 + k / 1200.0, QPointF(500 + k / 120.0, 300)});
    track.segments = std::move(segments);
    return track;
}

} // namespace

// The label rounds to one decimal and drops a zero after the point: 2.04 gives 2, while 1.46 gives
// 1.5.
TEST(ZoomSegment, LabelsTheScaleToATenth)
{
    struct Case {
        double scale;
        const char* label;
    };
    const Case cases[] = {
        {1.9, "Zoom 1.9\u00d7"},  {2, "Zoom 2\u00d7"},     {2.04, "Zoom 2\u00d7"},   {1.35, "Zoom 1.4\u00d7"},
        {1.46, "Zoom 1.5\u00d7"}, {1.08, "Zoom 1.1\u00d7"}, {2.95, "Zoom 3\u00d7"},   {2.6, "Zoom 2.6\u00d7"},
        {1.2, "Zoom 1.2\u00d7"},  {10.04, "Zoom 10\u00d7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(segment(0, 1, c.scale).label(), QString::fromUtf8(c.label));
    }
}

TEST(ZoomTrack, SamplesBetweenAndBeyondItsSamples)
{
    ZoomTrack track;
    track.sampleRate = 120;
    track.captureSize = {1000, 600};
    // These samples lie at 0, 1/120 and 2/120 s. Halfway between the first two, scale and centre
    // are both mixed linearly: (1 + 2) / 2 = 1.5 and x = (500 + 300) / 2 = 400.
    track.samples = {{1, {500, 300}}, {2, {300, 200}}, {1.5, {400, 100}}};

    struct Case {
        const char* name;
        double t;
        ZoomSample expected;
    };
    const Case cases[] = {
        {"before the start", -1, {1, {500, 300}}},
        {"not a number", NAN, {1, {500, 300}}},
        {"on a sample", 1.0 / 120, {2, {300, 200}}},
        {"halfway", 0.5 / 120, {1.5, {400, 250}}},
        {"at the last sample", 2.0 / 120, {1.5, {400, 100}}},
        {"past the end", 9, {1.5, {400, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomSample s = track.sample(c.t);
        EXPECT_NEAR(s.scale, c.expected.scale, 1e-12);
        EXPECT_NEAR(s.center.x(), c.expected.center.x(), 1e-9);
        EXPECT_NEAR(s.center.y(), c.expected.center.y(), 1e-9);
    }

    // Without samples, and for the identity track, the camera is wide at the capture's centre at every time.
    ZoomTrack bare;
    bare.captureSize = {1000, 600};
    const ZoomTrack identity = ZoomTrack::identity({1000, 600});
    EXPECT_EQ(identity.sampleRate, 1);
    EXPECT_EQ(identity.samples.size(), 1u);
    EXPECT_TRUE(identity.segments.empty());
    // The centre has to come from captureSize for the bare track, as it has no sample to clamp to.
    for (double t : {-5.0, 0.0, 0.3, 1.0, 1e9}) {
        EXPECT_EQ(bare.sample(t), (ZoomSample{1, {500, 300}}));
        EXPECT_EQ(identity.sample(t), (ZoomSample{1, {500, 300}}));
    }
}

TEST(ZoomTrack, RetimesSamplesThroughTheCuts)
{
    struct Case {
        const char* name;
        CutList cuts;
        double output;
        std::optional<double> capture; // absent: inside an inserted clip
        // Output duration times 120, plus one for the end sample: removing 2 s of 8 leaves 6 s and
        // 721 samples, while inserting 1 s makes 9 s and 1081.
        size_t count;
    };
    // Output time is used up clip by clip. With 2 to 4 cut out, output 3 is 1 s into the second
    // clip, so capture 4 + 1 = 5.
    const Case cases[] = {
        {"untouched", {{clip(0, 8)}}, 3, 3, 961},
        {"speed 2", {{clip(0, 8, 2)}}, 3, 6, 481},
        {"cut out 2 to 4", {{clip(0, 2), clip(4, 8)}}, 3, 5, 721},
        {"inserted clip", {{clip(0, 2), clip(0, 1, 1, QStringLiteral("a.mov")), clip(2, 8)}}, 2.5, std::nullopt, 1081},
        {"after an inserted clip", {{clip(0, 2), clip(0, 1, 1, QStringLiteral("a.mov")), clip(2, 8)}}, 3.5, 2.5,
         1081},
    };
    const ZoomTrack track = ramp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomTrack retimed = track.resampled(c.cuts);
        EXPECT_EQ(retimed.sampleRate, 120);
        EXPECT_EQ(retimed.captureSize, track.captureSize);
        EXPECT_EQ(retimed.samples.size(), c.count);
        // Inside an inserted clip there is no capture time to look up, so the camera must be wide
        // at the centre.
        const ZoomSample expected = c.capture ? track.sample(*c.capture) : ZoomSample{1, {500, 300}};
        const ZoomSample s = retimed.sample(c.output);
        EXPECT_NEAR(s.scale, expected.scale, 1e-9);
        EXPECT_NEAR(s.center.x(), expected.center.x(), 1e-9);
        EXPECT_EQ(s.center.y(), expected.center.y());
    }

    // Nothing left to play: the identity track of the same capture.
    for (const CutList& nothing : {CutList{}, CutList{{clip(3, 3)}}, CutList{{clip(4, 2)}}})
        EXPECT_EQ(track.resampled(nothing), ZoomTrack::identity({1000, 600}));
}

TEST(ZoomTrack, RetimesSegmentsAndRemembersTheirCaptureRange)
{
    const ZoomSegment early = segment(1, 3);
    const ZoomSegment cutAway = segment(2.5, 4.5);
    const ZoomSegment late = segment(5, 8);
    const ZoomTrack track = ramp({early, cutAway, late});

    // Start and end are in output time, source in the time of the capture.
    struct Expected {
        QUuid id;
        double start;
        double end;
        TimeRange source;
    };
    struct Case {
        const char* name;
        CutList cuts;
        std::vector<Expected> segments;
    };
    // Worked example for the inserted clip: the middle segment starts before it and stays at 2.5,
    // but its end at 4.5 lies 0.5 s into the clip that now begins at output 5, giving 5.5. The
    // segment therefore grows from 2 s to 3 s.
    const Case cases[] = {
        // Starts halve; an end on the recording's end keeps the capture length.
        {"speed 2",
         {{clip(0, 8, 2)}},
         {{early.id, 0.5, 1.5, {1, 3}}, {cutAway.id, 1.25, 2.25, {2.5, 4.5}}, {late.id, 2.5, 5.5, {5, 8}}}},
        // 2.5 falls in the removed part; an end there keeps the capture length too.
        {"cut out 2.2 to 4.8",
         {{clip(0, 2.2), clip(4.8, 8)}},
         {{early.id, 1, 3, {1, 3}}, {late.id, 2.4, 5.4, {5, 8}}}},
        {"inserted clip before the late segment",
         {{clip(0, 4), clip(0, 1, 1, QStringLiteral("a.mov")), clip(4, 8)}},
         {{early.id, 1, 3, {1, 3}}, {cutAway.id, 2.5, 5.5, {2.5, 4.5}}, {late.id, 6, 9, {5, 8}}}},
        // Played in the other order the middle segment would end (0.5) before it starts (6.5): dropped.
        {"reordered clips", {{clip(4, 8), clip(0, 4)}}, {{early.id, 5, 7, {1, 3}}, {late.id, 1, 4, {5, 8}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomTrack retimed = track.resampled(c.cuts);
        const std::vector<Expected>& kept = c.segments;
        // Stops here on a wrong count, since the loop below indexes both lists by the same
        // position. That order is the input's, not sorted by start: with reordered clips, early at
        // 5 still precedes late at 1.
        ASSERT_EQ(retimed.segments.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            const ZoomSegment& s = retimed.segments[i];
            EXPECT_EQ(s.id, kept[i].id);
            EXPECT_DOUBLE_EQ(s.start, kept[i].start);
            EXPECT_DOUBLE_EQ(s.end, kept[i].end);
            EXPECT_EQ(s.sourceRange, kept[i].source);
            EXPECT_EQ(s.scale, 2);
            EXPECT_EQ(s.anchor, QPointF(400, 300));
            EXPECT_EQ(s.rampIn, 0.55);
            EXPECT_EQ(s.rampOut, 0.715);
        }
    }

    // Re-timing a re-timed track keeps the first capture range.
    const ZoomTrack once = track.resampled({{clip(0, 8, 2)}});
    // This cut list reads the already re-timed track, so its times are output times of the first
    // pass: early starts at 0.5 there and at 0.5 - 0.25 = 0.25 here. Its range must stay 1 to 3
    // rather than become 0.5 to 1.5.
    const ZoomTrack twice = once.resampled({{clip(0.25, 4)}});
    ASSERT_EQ(twice.segments.size(), 3u);
    EXPECT_EQ(twice.segments[0].start, 0.25);
    EXPECT_EQ(twice.segments[0].sourceRange, (TimeRange{1, 3}));
}
