/*
 * Routes wheel and pinch events over one view to the scroll and magnify callbacks. The object's
 * own filter on the view just follows Enter, Leave and Hide, which put the Monitor on the
 * application and take it off. The Monitor passes wheel and gesture events to handle, which asks
 * wheelUse what a wheel event means and reports whether the event was used.
 */
#include "Timeline/ScrollScrubbing.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

namespace tavrin {

namespace {

// Angle deltas come in eighths of a degree; a notch is 15 degrees, taken as 15 points.
constexpr double kAngleUnitsPerPoint = 8;
constexpr double kPointsPerNotch = 15;
constexpr double kLeastScroll = 0.01;

} // namespace

// The application-wide filter, a separate object so that it never sees the view's own Enter and Leave twice.
class ScrollScrubbing::Monitor : public QObject {
public:
    explicit Monitor(ScrollScrubbing* owner)
        : m_owner(owner)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel && event->type() != QEvent::NativeGesture)
            return false;
        // Accepted as well as filtered: Qt offers an unaccepted gesture to the parents, through this filter again.
        if (!m_owner->handle(event))
            return false;
        event->accept();
        return true;
    }

private:
    ScrollScrubbing* m_owner;
};

ScrollScrubbing::ScrollScrubbing(QWidget* view, ScrollAction onScroll, MagnifyAction onMagnify)
    : QObject(view)
    , m_view(view)
    , m_onScroll(std::move(onScroll))
    , m_onMagnify(std::move(onMagnify))
    , m_monitor(new Monitor(this))
{
    // As a child, the Monitor is deleted after the destructor's body has taken it off the
    // application.
    m_monitor->setParent(this);
    view->installEventFilter(this);
}

ScrollScrubbing::~ScrollScrubbing()
{
    remove();
}

void ScrollScrubbing::install()
{
    if (m_monitoring)
        return;
    QCoreApplication::instance()->installEventFilter(m_monitor);
    m_monitoring = true;
}

void ScrollScrubbing::remove()
{
    // The application object may be gone before a view that is destroyed late.
    if (m_monitoring && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_monitor);
    m_monitoring = false;
}

bool ScrollScrubbing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Enter:
            install();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            remove();
            break;
        default:
            break;
        }
    }
    // The view's events are just watched, so the view still receives them.
    return false;
}

bool ScrollScrubbing::handle(QEvent* event)
{
    // The QPointer is null once the view is destroyed; the x on the screen is passed on then.
    const auto windowX
        = [this](QPointF global) { return m_view ? m_view->window()->mapFromGlobal(global).x() : global.x(); };

    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture || !m_onMagnify)
            return false;
        m_onMagnify(gesture->value(), windowX(gesture->globalPosition()));
        return true;
    }

    // The Monitor lets through just wheel and native gesture events, so the cast holds here.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPointF delta = !wheel->pixelDelta().isNull() ? QPointF(wheel->pixelDelta())
                                                        : QPointF(wheel->angleDelta()) / kAngleUnitsPerPoint;
    const WheelUse use = wheelUse(delta.x(), delta.y(), wheel->modifiers(), bool(m_onMagnify));
    switch (use.kind) {
    case WheelUse::Kind::passOn:
        return false;
    case WheelUse::Kind::scroll:
        m_onScroll(use.amount);
        return true;
    // Reached only with m_onMagnify set, because wheelUse was told whether it is.
    case WheelUse::Kind::magnify:
        m_onMagnify(use.amount, windowX(wheel->globalPosition()));
        return true;
    }
    return false;
}

ScrollScrubbing::WheelUse ScrollScrubbing::wheelUse(
    double dx, double dy, Qt::KeyboardModifiers modifiers, bool magnifies)
{
    // Tested before Shift, so Ctrl wins when both are held. A Ctrl event that cannot magnify is
    // passed on and never scrolls.
    if (modifiers & Qt::ControlModifier) {
        if (!magnifies || dy == 0)
            return {};
        // One notch up has dy 15, giving 15 / 15 * 0.1 = 0.1; a finer step of 7.5 gives 0.05.
        return { WheelUse::Kind::magnify, dy / kPointsPerNotch * kMagnificationPerNotch };
    }
    // A dx of 0 and dy of 15 become 15 and 0, which scrolls. A movement that is already mostly
    // sideways keeps its own dx.
    if ((modifiers & Qt::ShiftModifier) && std::abs(dy) > std::abs(dx)) {
        dx = dy;
        dy = 0;
    }
    // The comparison is strict, so an exact diagonal such as 5, 5 is passed on.
    if (std::abs(dx) > std::abs(dy) && std::abs(dx) > kLeastScroll)
        return { WheelUse::Kind::scroll, dx };
    return {};
}

} // namespace tavrin
