#pragma once

#include <QPointF>
#include <Qt>
#include <functional>
#include <memory>

namespace tavrin {

// One pointer event seen by the event tap.
struct InputEvent {
    enum class Kind {
        Move,    // the pointer moved with no left button held
        Drag,    // the pointer moved with the left button held
        Press,   // a button went down (button says which)
        Release, // a button went up
        Scroll,  // a wheel step (scrollSteps says which way)
    };

    Kind kind = Kind::Move;
    double time = 0;          // monotonic seconds (Support/Clock.h) when the event reached the tap
    QPointF position;         // global points: where the pointer is when the tap handles the event (raw events
                              // carry no position; the tap asks at once, a fraction of a millisecond later)
    Qt::MouseButton button = Qt::NoButton; // Press and Release: the button after the user's button mapping
    QPointF scrollSteps;      // Scroll: wheel steps; y > 0 away from the user (up), x > 0 to the right
    Qt::MouseButtons buttons; // held after the event

    bool operator==(const InputEvent&) const = default;
};

// Listens to every pointer event of the desktop, whichever window has it, through XInput2 raw events
// (RawButtonPress, RawButtonRelease, RawMotion of the master pointers, selected on the root window), on a
// thread of its own ("tavrin.eventtap") with a connection of its own. Raw events carry no position, so the tap
// asks the server where the pointer is for each one. Wheels arrive as buttons 4 to 7 (one Scroll per press);
// smooth-scrolling devices are heard through the button events the server emulates for them. It only listens:
// events reach their windows unchanged and undelayed. A pointer warp (XWarpPointer, which `xdotool mousemove`
// uses) moves the pointer without any device event, so the tap does not hear it; PointerSampler does.
class InputEventTap {
public:
    // Called on the tap thread, one event at a time, in the order the server sent them.
    using EventHandler = std::function<void(const InputEvent&)>;

    // Throws X11Error(NoDisplay).
    explicit InputEventTap(EventHandler handler);
    // Stops the tap.
    ~InputEventTap();
    InputEventTap(const InputEventTap&) = delete;
    InputEventTap& operator=(const InputEventTap&) = delete;

    // Starts the thread, which sets up the tap and then listens. Returns at once. A second start() restarts
    // the tap.
    void start();
    // Ends listening and joins the thread, also when the thread has not yet set up the tap: after stop()
    // returns no tap thread exists and no handler call runs. Safe before start() and twice.
    void stop();

    // Whether the tap got set up and listened in the current (or, after stop(), the last) run. Stays false
    // when the server lacks XInput 2: then clicks cannot be recorded, only positions.
    bool listening() const;
    // Whether setting up the tap failed in the current (or last) run: the server lacks XInput 2, or refused the
    // events. False while the tap sets up, and when it was stopped before it got that far.
    bool failed() const;
    // Waits until the tap listens, failed, or timeoutSeconds passed; returns listening().
    bool waitUntilListening(double timeoutSeconds) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
