#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

// A restartable single-shot timer on the thread that made it. The document's debounced autosave runs on one,
// so tests can fire it themselves instead of waiting.
class OneShotTimer {
public:
    virtual ~OneShotTimer();

    // (Re)starts the timer: fire runs once, on this thread's event loop, after delay, unless stop() or another
    // start() comes first.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // How closely the delay is kept. A coarse timer may fire up to 5% early or late, so that the system can wake
    // less often; a precise one fires on time, for a wait a person sees or one whose length matters.
    enum class Precision { coarse, precise };

    // The real one, over a QTimer.
    static std::unique_ptr<OneShotTimer> make(Precision precision = Precision::coarse);
};

} // namespace tavrin
