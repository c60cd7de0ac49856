#include "Overlays/CameraPreview.h"

#include "Overlays/CameraBubbleView.h"
#include "Overlays/OverlayGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavrin {

CameraPreview& CameraPreview::shared()
{
    static CameraPreview preview;
    return preview;
}

void CameraPreview::show(
    CameraPreviewSession& session, const QString& deviceID, const QRectF& around, const CameraRenderSettings& settings)
{
    hide();
    // The main screen first: it is the one used when no screen holds the target's centre.
    QList<OverlayGeometry::ScreenArea> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append({ QRectF(primary->geometry()), QRectF(primary->availableGeometry()) });
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.append({ QRectF(screen->geometry()), QRectF(screen->availableGeometry()) });
    const std::optional<QRectF> frame = OverlayGeometry::cameraBubbleFrame(around, settings, screens);
    if (!frame)
        return;
    const int side = qRound(frame->width());
    auto* bubble = new CameraBubbleView(session,
        deviceID, side, OverlayGeometry::cameraBubbleRadius(settings.shape, side), settings.mirrored);
    bubble->move(frame->topLeft().toPoint());
    bubble->show();
    bubble->raise();
    m_panel = bubble;
}

CameraBubbleView* CameraPreview::bubble() const
{
    return m_panel;
}

void CameraPreview::hide()
{
    // At once rather than later: the bubble is a client of its session, which may go before the next event.
    delete m_panel.data();
    m_panel = nullptr;
}

} // namespace tavrin
