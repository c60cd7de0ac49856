#include "Playback/PlaybackClock.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tavrin;

// A running clock tells the master's time while the master answers, and runs on from its last answer when it
// falls silent (a sound output that stopped), never from where it was started; a held clock ignores the master.
TEST(PlaybackClock, FollowsItsMasterAndRunsOnFromItsLastAnswer)
{
    std::optional<double> heard;
    PlaybackClock clock;
    clock.setMaster([&] { return heard; });

    clock.run(2);
    EXPECT_GE(clock.now(), 2) << "without an answer: the monotonic clock from the start";
    heard = 100;
    EXPECT_EQ(clock.now(), 100);
    heard.reset();
    EXPECT_GE(clock.now(), 100);

    heard = 50;
    clock.hold(7);
    EXPECT_FALSE(clock.running());
    EXPECT_EQ(clock.now(), 7);
    clock.setMaster({});
    clock.run(7);
    EXPECT_GE(clock.now(), 7);
    EXPECT_LT(clock.now(), 50);
}
