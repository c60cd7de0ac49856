#pragma once

// One-shot timers a test fires by hand instead of waiting: the debounced saves of documents and of the screenshot
// workspace run on them.

#include "Project/OneShotTimer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace tavrin::test {

// What one timer was asked to do; shared with the timer, so the test sees every restart.
struct TimerLog {
    int starts = 0;
    std::chrono::milliseconds delay{0};
    std::function<void()> pending;

    // Runs the pending timeout as the event loop would; false when none is pending.
    bool fire()
    {
        if (!pending)
            return false;
        const std::function<void()> run = std::move(pending);
        pending = nullptr;
        run();
        return true;
    }
};

class ManualTimer final : public OneShotTimer {
public:
    explicit ManualTimer(std::shared_ptr<TimerLog> log)
        : m_log(std::move(log))
    {
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        ++m_log->starts;
        m_log->delay = delay;
        m_log->pending = std::move(fire);
    }
    void stop() override { m_log->pending = nullptr; }
    bool isActive() const override { return bool(m_log->pending); }

private:
    std::shared_ptr<TimerLog> m_log;
};

} // namespace tavrin::test
