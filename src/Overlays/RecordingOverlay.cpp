/*
 * Puts a shade view on each screen and keeps its hole on the capture target. show() resolves the
 * target to a global rectangle through targetRect, creates the views and hands the rectangle to
 * update(), which passes it on in each view's coordinates. For a window target a timer repeats the
 * last two steps until hide() stops it. The desktop connection outlives a single shade, so later
 * reads reuse it.
 */
#include "Overlays/RecordingOverlay.h"

#include "Overlays/FloatingPanel.h"
#include "Overlays/ShadeView.h"
#include "Platform/X11/Desktop.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavrin {

RecordingOverlay& RecordingOverlay::shared()
{
    static RecordingOverlay overlay;
    return overlay;
}

RecordingOverlay::~RecordingOverlay() = default;

QList<ShadeView*> RecordingOverlay::windows() const
{
    QList<ShadeView*> result;
    for (const QPointer<ShadeView>& view : m_windows)
        if (view)
            result.append(view.data());
    return result;
}

// A region carries its own rectangle; displays and windows are looked up through the desktop
// connection. An unknown display or a thrown Error gives nothing.
std::optional<QRectF> RecordingOverlay::targetRect(const CaptureTarget& target)
{
    if (const auto* region = target.as<CaptureTarget::Region>())
        return region->rect;
    try {
        if (!m_desktop)
            m_desktop = std::make_unique<Desktop>();
        if (const auto* display = target.as<CaptureTarget::Display>()) {
            for (const DisplayInfo& info : m_desktop->displays())
                if (info.id == display->id)
                    return info.frame;
            return std::nullopt;
        }
        if (const auto* window = target.as<CaptureTarget::Window>())
            return m_desktop->windowFrame(window->id);
    } catch (const Error&) {
        m_desktop.reset(); // a new connection next time
    }
    return std::nullopt;
}

void RecordingOverlay::show(const CaptureTarget& target)
{
    // This must come before the target is stored, because hide() resets m_target along with the
    // old views and the timer.
    hide();
    m_target = target;
    const std::optional<QRectF> captured = targetRect(target);
    if (!captured)
        return;
    const bool translucent = FloatingPanel::compositing();
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* view = new ShadeView(screen->geometry(), translucent);
        if (translucent) {
            view->show();
            view->raise();
        }
        m_windows.append(view);
    }
    update(*captured);
    FloatingPanel::raiseAll(); // the countdown, pill and bubble stay above the shade
    if (target.as<CaptureTarget::Window>()) {
        m_tracking.setInterval(100);
        // The timer is shared by successive shades; without this, each window recording would add
        // another handler and one tick would update the hole several times.
        QObject::disconnect(&m_tracking, nullptr, nullptr, nullptr);
        QObject::connect(&m_tracking, &QTimer::timeout, [this] {
            if (!m_target)
                return;
            // A window that closed leaves the hole where it was last seen.
            if (const std::optional<QRectF> now = targetRect(*m_target))
                update(*now);
        });
        m_tracking.start();
    }
}

void RecordingOverlay::update(const QRectF& captured)
{
    m_capturedRect = captured;
    // A whole display gets no outline, as its hole fills the screen.
    const bool outlined = !m_target || !m_target->as<CaptureTarget::Display>();
    // Global points become view coordinates by subtracting the view's origin: a target at x 2000
    // on a screen starting at 1920 has its hole at 80.
    for (ShadeView* view : windows())
        view->setHole(captured.translated(-QPointF(view->geometry().topLeft())), outlined);
}

void RecordingOverlay::hide()
{
    m_tracking.stop();
    m_target.reset();
    m_capturedRect.reset();
    for (const QPointer<ShadeView>& view : m_windows)
        if (view)
            view->close();
    m_windows.clear();
}

} // namespace tavrin
