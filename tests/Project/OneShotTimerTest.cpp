#include "Project/OneShotTimer.h"
#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

using namespace tavrin;
using tavrin::test::waitTurningEvents;
using namespace std::chrono_literals;

// A precise timer never fires before its delay (a coarse one may, by up to a twentieth of it), whatever else the
// event loop has to do; restarted from its own callback it fires again; stopped, it stays quiet.
TEST(OneShotTimer, APreciseTimerNeverFiresEarly)
{
    const std::unique_ptr<OneShotTimer> timer = OneShotTimer::make(OneShotTimer::Precision::precise);
    constexpr auto delay = 60ms;
    constexpr int starts = 20;
    QElapsedTimer since;
    int fired = 0;
    qint64 earliest = std::numeric_limits<qint64>::max();
    std::function<void()> fire = [&] {
        earliest = std::min(earliest, since.nsecsElapsed());
        if (++fired < starts) {
            since.restart();
            timer->start(delay, fire);
        }
    };
    since.start();
    timer->start(delay, fire);
    ASSERT_TRUE(waitTurningEvents([&] { return fired == starts; }, 30));
    EXPECT_GE(earliest, std::chrono::nanoseconds(delay).count());

    timer->start(delay, [&] { ++fired; });
    EXPECT_TRUE(timer->isActive());
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 3 * delay.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired, starts);
}
