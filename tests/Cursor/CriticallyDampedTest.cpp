#include "Cursor/CriticallyDamped.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;

TEST(CriticallyDamped, LeavesValuesAloneWhenItCannotFilter)
{
    struct Case {
        const char* name;
        std::vector<double> values;
        double dt;
        double omega;
    };
    const std::vector<double> ramp{0, 1, 2, 3, 4};
    const Case cases[] = {
        {"empty", {}, 1.0 / 120, 10},
        {"no time step", ramp, 0, 10},
        {"negative time step", ramp, -0.01, 10},
        {"no frequency", ramp, 1.0 / 120, 0},
        {"negative frequency", ramp, 1.0 / 120, -3},
        {"constant", std::vector<double>(50, 7.25), 1.0 / 120, 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(criticallyDamped(c.values, c.dt, c.omega), c.values);
    }
}

// A step is followed from the first value, rising steadily towards the new value without passing it, for the
// camera's frequencies (6 / ramp in of each zoom style).
TEST(CriticallyDamped, FollowsAStepWithoutOvershoot)
{
    std::vector<double> step(240, 1.0);
    step[0] = 0;
    for (double omega : {6 / 0.7, 6 / 0.55, 6 / 0.45}) {
        SCOPED_TRACE(omega);
        const std::vector<double> out = criticallyDamped(step, 1.0 / 120, omega);
        ASSERT_EQ(out.size(), step.size());
        EXPECT_EQ(out[0], 0);
        EXPECT_GT(out[1], 0);
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
        EXPECT_LE(out.back(), 1);
        EXPECT_GT(out.back(), 0.95);
        // It lags: halfway through the step's first quarter second it is still well short of 1.
        EXPECT_LT(out[15], 0.8);
    }
}

TEST(CriticallyDamped, RunsBackwardsAsOverTheReversedList)
{
    std::vector<double> values;
    for (int i = 0; i < 100; ++i)
        values.push_back(i % 17 == 0 ? 40.0 : i * 0.5);
    std::vector<double> reversed(values.rbegin(), values.rend());
    reversed = criticallyDamped(reversed, 1.0 / 120, 30);
    std::reverse(reversed.begin(), reversed.end());

    criticallyDampedInPlace(values, 1.0 / 120, 30, true);
    EXPECT_EQ(values, reversed);
    EXPECT_EQ(values.back(), 99 * 0.5);
}
