/*
 * Runs a callback on its own named thread at points of a fixed time grid. The thread sleeps until
 * the next point or until stop() wakes it, and after each tick picks the next point from the time
 * that has passed. The lock guards the stop flag and is free during a tick.
 */
#include "Platform/X11/TickThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>

namespace tavrin {

void nameCurrentThread(const std::string& name)
{
    // Linux accepts at most 15 characters plus the terminator and refuses a longer name outright,
    // so it is cut.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

TickThread::TickThread(std::string name, double ratePerSecond, std::function<void()> tick)
    : m_name(std::move(name))
    , m_rate(ratePerSecond > 0 ? ratePerSecond : 1)
    , m_tick(std::move(tick))
{
}

TickThread::~TickThread()
{
    stop();
}

void TickThread::start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_lock);
        m_stopping = false;
    }
    m_thread = std::thread([this] { run(); });
}

void TickThread::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Waits for a running tick to end, so the callback must not call stop().
    if (m_thread.joinable())
        m_thread.join();
}

void TickThread::run()
{
    using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, like Support/Clock.h
    nameCurrentThread(m_name);
    // A rate beyond the clock's resolution ticks once a clock step: a period of 0 would divide by zero below.
    const auto period = std::max(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_rate)), Clock::duration(1));
    const Clock::time_point origin = Clock::now();
    int64_t point = 0;
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            // Each point is computed from the origin, so delays do not add up. Point 0 ticks at
            // once; at 50 ticks a second, point 3 is due 60 ms after the origin.
            if (m_wake.wait_until(lock, origin + point * period, [this] { return m_stopping; }))
                return;
        }
        m_tick();
        point = nextGridPoint(point, int64_t((Clock::now() - origin) / period));
    }
}

// Skips points missed during a long tick instead of catching up on each. After point 5, now 5
// gives 6; now 8 gives 8, already due, so one tick follows at once and 6 and 7 are left out.
int64_t TickThread::nextGridPoint(int64_t scheduled, int64_t now)
{
    const int64_t next = scheduled + 1;
    return now > next ? now : next;
}

} // namespace tavrin
