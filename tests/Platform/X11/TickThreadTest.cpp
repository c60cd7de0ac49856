#include "Platform/X11/TickThread.h"

#include <gtest/gtest.h>

using namespace tavrin;

// Where the next tick lands after a tick that ran on time, late, or very late (grid points, `now` in whole
// periods since the origin).
TEST(TickThread, KeepsTheCadenceAfterALateTickAndSkipsOnlyWholeIntervals)
{
    struct Case {
        int64_t scheduled;
        int64_t now;
        int64_t next;
    };
    const Case cases[] = {
        { 0, 0, 1 },   // on time: the next grid point
        { 4, 4, 5 },   // finished within its own interval
        { 4, 5, 5 },   // ran into the next interval: the next tick runs at once, nothing skipped
        { 4, 6, 6 },   // a whole interval past the next point: 5 is skipped, 6 runs at once
        { 4, 40, 40 }, // a long stall: no burst of catch-up ticks
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickThread::nextGridPoint(c.scheduled, c.now), c.next) << c.scheduled << " at " << c.now;
}
