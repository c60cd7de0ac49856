/*
 * Implements the timer interface over a single-shot QTimer and keeps the one pending callback
 * beside it. Starting replaces the callback and restarts the delay; the timeout empties the slot
 * before calling, and stopping empties it without calling.
 */
#include "Project/OneShotTimer.h"

#include <QTimer>

namespace tavrin {

namespace {

class QtOneShotTimer final : public OneShotTimer {
public:
    explicit QtOneShotTimer(Precision precision)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(precision == Precision::precise ? Qt::PreciseTimer : Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Moved out first: the callback may start the timer again.
            const std::function<void()> fire = std::move(m_fire);
            // A moved-from std::function has an unspecified value, so the slot is emptied
            // explicitly.
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_timer.start(delay);
    }

    void stop() override
    {
        m_timer.stop();
        // Releases whatever the callback captured.
        m_fire = nullptr;
    }

    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

OneShotTimer::~OneShotTimer() = default;

std::unique_ptr<OneShotTimer> OneShotTimer::make(Precision precision)
{
    return std::make_unique<QtOneShotTimer>(precision);
}

} // namespace tavrin
