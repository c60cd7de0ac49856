#pragma once

#include <QPointF>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

struct PointerSample {
    double time = 0;          // monotonic seconds (Support/Clock.h)
    QPointF position;         // global points
    Qt::MouseButtons buttons; // held at that moment: left, middle, right

    bool operator==(const PointerSample&) const = default;
};

// Samples where the pointer is (QueryPointer) at a fixed rate, 120 times a second by default, on a timer
// thread of its own ("tavrin.pointer") with a connection of its own. Every tick yields a sample; deciding
// which samples to keep is the caller's business.
class PointerSampler {
public:
    // Called on the timer thread; must return quickly (it delays the next tick).
    using SampleHandler = std::function<void(const PointerSample&)>;

    // Throws X11Error(NoDisplay).
    explicit PointerSampler(SampleHandler handler, double ratePerSecond = 120);
    ~PointerSampler();
    PointerSampler(const PointerSampler&) = delete;
    PointerSampler& operator=(const PointerSampler&) = delete;

    // Reads the desktop scale once, then ticks until stop(). stop() joins the thread: no handler call runs
    // after it returns. Both are safe to repeat.
    void start();
    void stop();

    // One sample now, on the calling thread; nothing when the pointer is on another X screen or the server
    // is gone. Any thread.
    std::optional<PointerSample> sampleNow() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
