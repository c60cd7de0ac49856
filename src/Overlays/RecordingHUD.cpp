/*
 * Makes, places and closes the two panels shown around a recording. Each is held by a QPointer,
 * which turns null by itself if the widget is deleted, so that pointer alone decides whether a
 * show call builds a panel or finds one present.
 */
#include "Overlays/RecordingHUD.h"

#include "Overlays/CountdownView.h"
#include "Overlays/OverlayGeometry.h"
#include "Overlays/RecordingPill.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavrin {

namespace {

// The origin depends on the panel's current size, so the panel must have its size before this
// call. With no screen at all it stays where it is.
void place(QWidget* panel, QScreen* screen, std::optional<double> insetFromBottom)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPointF origin = OverlayGeometry::panelOrigin(QSizeF(panel->size()), QRectF(screen->availableGeometry()),
        insetFromBottom);
    panel->move(origin.toPoint());
}

} // namespace

RecordingHUD& RecordingHUD::shared()
{
    static RecordingHUD hud;
    return hud;
}

void RecordingHUD::showCountdown(int value, QScreen* screen)
{
    if (m_countdown) {
        if (auto* view = dynamic_cast<CountdownView*>(m_countdown.data()))
            view->setValue(value);
        return;
    }
    auto* view = new CountdownView(value);
    place(view, screen, std::nullopt);
    view->show();
    view->raise();
    m_countdown = view;
}

void RecordingHUD::hideCountdown()
{
    if (m_countdown)
        m_countdown->close();
    // Dropping the pointer makes the next showCountdown build and place a new panel, whatever
    // close() did with the old widget.
    m_countdown = nullptr;
}

void RecordingHUD::show(AppModel& model)
{
    if (m_pill)
        return;
    auto* pill = new RecordingPill(model);
    place(pill, nullptr, pillAboveBottom);
    pill->show();
    pill->raise();
    m_pill = pill;
}

void RecordingHUD::hide()
{
    if (m_pill)
        m_pill->close();
    m_pill = nullptr;
}

} // namespace tavrin
