#include "Platform/X11/TickThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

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

// A rate no clock can keep (or none at all) still ticks and stops: beyond the clock's resolution the thread ticks
// once a clock step; a rate of 0, below 0 or not a number ticks once a second.
TEST(TickThread, TicksAtRatesBeyondTheClockAndAtNone)
{
    const struct {
        const char* name;
        double rate;
        int ticks;
    } cases[] = {
        { "the largest int", 2147483647.0, 3 },
        { "beyond a tick a nanosecond", 1e12, 3 },
        { "infinite", std::numeric_limits<double>::infinity(), 3 },
        { "zero", 0, 1 },
        { "negative", -5, 1 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::condition_variable ticked;
        int count = 0;
        TickThread thread("tavrin.test", c.rate, [&] {
            std::lock_guard guard(lock);
            ++count;
            ticked.notify_all();
        });
        thread.start();
        {
            std::unique_lock guard(lock);
            EXPECT_TRUE(ticked.wait_for(guard, std::chrono::seconds(20), [&] { return count >= c.ticks; }));
        }
        thread.stop();
    }
}
