/*
 * Exercises the part of the timeline that is in view, given by a zoom factor and a scroll offset
 * in points. Width and duration set the largest zoom, and width times zoom is the content's width,
 * which limits the offset once it is clamped. Setting the offset does not clamp it, whereas
 * pinching, fitting and revealing leave a valid one unless nothing changes.
 */
#include "Timeline/TimelineViewport.h"

#include "TestSupport/SignalCount.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Width and duration must be known before zooming, because the maximum zoom is worked out from
// both.
void measure(TimelineViewport& viewport, double width, double duration, double windowMinX = 0)
{
    viewport.setWidth(width);
    viewport.setDuration(duration);
    viewport.setWindowMinX(windowMinX);
}

} // namespace

TEST(TimelineViewport, MaximumZoomKeepsTheContentWithin20000PointsAndASecondWithinTheView)
{
    // The maximum is the smaller of 20000 / width and the duration in seconds, but at least 1. For
    // 1000 points and 5 s that is min(20, 5) = 5, and 40000 points would give 0.5, raised to 1. A
    // width of 0 counts as 1 point.
    const struct {
        double width;
        double duration;
        double maximum;
    } cases[] = { { 1000, 5, 5 }, { 1000, 3600, 20 }, { 1000, 0.5, 1 }, { 0, 100000, 20000 }, { 40000, 60, 1 } };
    for (const auto& row : cases) {
        TimelineViewport viewport;
        measure(viewport, row.width, row.duration);
        EXPECT_EQ(viewport.maximumZoom(), row.maximum) << row.width << " pt, " << row.duration << " s";
    }
}

TEST(TimelineViewport, MagnifyKeepsTheContentUnderThePointer)
{
    TimelineViewport viewport;
    measure(viewport, 1000, 60, 100);
    SignalCount zooms(&viewport, &TimelineViewport::zoomChanged);
    // The pointer is in window coordinates: 600 less the view's left edge of 100 is 500. Doubling
    // the zoom moves the content there to 1000, so the offset becomes 1000 - 500 = 500.
    viewport.magnify(1.0, 600);
    EXPECT_EQ(viewport.zoom(), 2);
    EXPECT_EQ(viewport.offset(), 500);
    EXPECT_EQ(zooms.count(), 1);

    // Out past zoom 1, and in past the maximum: held at the bound.
    viewport.magnify(-0.9, 600);
    EXPECT_EQ(viewport.zoom(), 1);
    EXPECT_EQ(viewport.offset(), 0);
    viewport.magnify(1000, 100);
    EXPECT_EQ(viewport.zoom(), 20);
}

// At a bound a pinch changes nothing: no signal, and not even an offset outside the range is clamped.
TEST(TimelineViewport, APinchAtABoundLeavesTheOffsetExactly)
{
    for (const double start : { 1.0, 5.0 }) {
        TimelineViewport viewport;
        measure(viewport, 1000, 5);
        viewport.setZoom(start);
        // At zoom 1 the only valid offset is 0, so 123.25 shows that nothing is clamped.
        viewport.setOffset(start == 1 ? 123.25 : 3999.5);
        // Counting starts after the setup, whose own changes would otherwise be included.
        SignalCount zooms(&viewport, &TimelineViewport::zoomChanged);
        SignalCount offsets(&viewport, &TimelineViewport::offsetChanged);
        const double offset = viewport.offset();
        viewport.magnify(start == 1 ? -0.5 : 0.5, 321);
        EXPECT_EQ(viewport.zoom(), start);
        EXPECT_EQ(viewport.offset(), offset);
        EXPECT_EQ(zooms.count() + offsets.count(), 0);
    }
}

TEST(TimelineViewport, ClampAndFit)
{
    TimelineViewport viewport;
    measure(viewport, 1000, 60);
    viewport.setOffset(250);
    viewport.clamp();
    EXPECT_EQ(viewport.offset(), 0) << "at zoom 1";
    viewport.setZoom(3);
    viewport.setOffset(-5);
    viewport.clamp();
    EXPECT_EQ(viewport.offset(), 0);
    // At zoom 3 the content is 3000 points wide and the view 1000, so the offset ends at 2000.
    viewport.setOffset(2500);
    viewport.clamp();
    EXPECT_EQ(viewport.offset(), 2000);
    viewport.fit();
    EXPECT_EQ(viewport.zoom(), 1);
    EXPECT_EQ(viewport.offset(), 0);

    SignalCount zooms(&viewport, &TimelineViewport::zoomChanged);
    SignalCount offsets(&viewport, &TimelineViewport::offsetChanged);
    viewport.fit();
    viewport.setZoom(1);
    viewport.clamp();
    EXPECT_EQ(zooms.count() + offsets.count(), 0) << "setting a value already held notifies nobody";
}

TEST(TimelineViewport, RevealScrollsTheLeastOrAPage)
{
    // A margin of 24 points is kept at both sides. From offset 0, x 990 needs 990 + 24 - 1000 = 14
    // at least, while paging puts it 24 points from the left edge, at 966. Paging backwards puts
    // it near the right edge instead: 1023 + 24 - 1000 = 47.
    const struct {
        double zoom;
        double offset;
        double x;
        bool paging;
        double expected;
    } cases[] = {
        { 3, 0, 990, false, 14 },
        { 3, 0, 990, true, 966 },
        { 3, 0, 976, false, 0 },
        { 3, 0, 977, false, 1 },
        { 3, 0, 977, true, 953 },
        { 3, 1000, 1024, false, 1000 },
        { 3, 1000, 1023, false, 999 },
        { 3, 1000, 1023, true, 47 },
        { 3, 1500, 0, true, 0 },
        { 1, 0, 990, false, 0 },
        { 3, 1999, 2999, true, 2000 },
    };
    for (const auto& row : cases) {
        TimelineViewport viewport;
        measure(viewport, 1000, 60);
        viewport.setZoom(row.zoom);
        viewport.setOffset(row.offset);
        SignalCount offsets(&viewport, &TimelineViewport::offsetChanged);
        viewport.reveal(row.x, row.paging);
        EXPECT_EQ(viewport.offset(), row.expected) << "x " << row.x << (row.paging ? " paging" : "");
        // Two signals would mean that an offset outside the range was visible to listeners for a
        // moment.
        EXPECT_LE(offsets.count(), 1) << "one change, already clamped";
    }
}
