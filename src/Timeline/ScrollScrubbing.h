#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tavrin {

// Turns horizontal scrolling and pinching over a view into two callbacks, and swallows the events it uses.
// While the pointer is over the view (from its Enter to its Leave or Hide) an application-wide event filter sees
// wheel and native gesture events before any widget does:
// - a pinch (zoom gesture) calls onMagnify with its magnification and the pointer's x in the view's window, and
//   is consumed; without onMagnify it passes on untouched;
// - a wheel event with dx, dy (its pixel delta, else its angle delta in eighths of a degree ÷ 8, so a notch is
//   15 points) calls onScroll(dx) and is consumed when |dx| > |dy| and |dx| > 0.01; anything else passes on.
//   X11 mice scroll only vertically, so Shift+wheel scrolls horizontally (dx = dy), and Ctrl+wheel pinches
//   (a notch magnifies by 10 %) when onMagnify is set.
// Main thread only; the callbacks run inside event dispatch.
class ScrollScrubbing : public QObject {
    Q_OBJECT

public:
    using ScrollAction = std::function<void(double dx)>;
    using MagnifyAction = std::function<void(double magnification, double windowX)>;

    // Watches `view` (which must outlive this object or own it).
    ScrollScrubbing(QWidget* view, ScrollAction onScroll, MagnifyAction onMagnify = {});
    ~ScrollScrubbing() override;

    // Whether the application-wide filter is installed (the pointer is over the view).
    bool isMonitoring() const { return m_monitoring; }

    // A magnification of one wheel notch with Ctrl.
    static constexpr double kMagnificationPerNotch = 0.1;

    // What a wheel event of dx, dy points (Qt's direction: positive is left and up) does.
    struct WheelUse {
        enum class Kind { passOn, scroll, magnify };
        Kind kind = Kind::passOn;
        double amount = 0; // the scroll's dx, or the magnification
        bool operator==(const WheelUse&) const = default;
    };
    static WheelUse wheelUse(double dx, double dy, Qt::KeyboardModifiers modifiers, bool magnifies);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Monitor;
    void install();
    void remove();
    // Whether the event was used (and must not be dispatched further).
    bool handle(QEvent* event);

    QPointer<QWidget> m_view;
    ScrollAction m_onScroll;
    MagnifyAction m_onMagnify;
    Monitor* m_monitor;
    bool m_monitoring = false;
};

} // namespace tavrin
