/*
 * Shows the camera session's latest frame in a rounded square that can be dragged about. The
 * constructor prepares and shapes the window, then subscribes to frame changes and registers as a
 * client; a change just schedules a repaint, and paintEvent() reads the frame from the session
 * itself. The session is held by reference and used in the destructor, so it must outlive the
 * view.
 */
#include "Overlays/CameraBubbleView.h"

#include "Capture/CameraPreviewSession.h"
#include "Overlays/FloatingPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

CameraBubbleView::CameraBubbleView(
    CameraPreviewSession& session, const QString& deviceID, int side, double cornerRadius, bool mirrored)
    : m_session(session)
    , m_cornerRadius(cornerRadius)
    , m_mirrored(mirrored)
{
    FloatingPanel::prepare(this);
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Camera"));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // Uses rect(), so it has to come after setFixedSize().
    FloatingPanel::cutTo(this, QRegion(shape.toFillPolygon().toPolygon()));
    connect(&session, &CameraPreviewSession::frameChanged, this, qOverload<>(&QWidget::update));
    session.setClient(clientName, deviceID);
}

CameraBubbleView::~CameraBubbleView()
{
    // The client name is the same for every view, so an old view has to go before a new one
    // registers; CameraPreview::show() hides first.
    m_session.removeClient(clientName);
}

void CameraBubbleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    FloatingPanel::clear(painter, rect());
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, Qt::black);

    const QImage& frame = m_session.frame();
    if (!frame.isNull()) {
        // Aspect fill: the shorter side of the picture spans the square; the overflow is cut.
        const double scale = std::max(bounds.width() / frame.width(), bounds.height() / frame.height());
        // A 1280 x 720 frame in a 200 px square scales by 200 / 720 to about 356 x 200, losing
        // about 78 px on each side.
        const QSizeF drawn(frame.width() * scale, frame.height() * scale);
        const QRectF target(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2,
            drawn.width(), drawn.height());
        painter.save();
        painter.setClipPath(shape);
        if (m_mirrored) {
            // Maps x to width - x, so 50 in a 200 px square lands at 150.
            painter.translate(bounds.width(), 0);
            painter.scale(-1, 1);
        }
        painter.drawImage(target, frame);
        painter.restore();
    }
    painter.setPen(QPen(QColor(255, 255, 255, 217), 2));
    painter.setBrush(Qt::NoBrush);
    // The inset of 1 keeps the 2 px line wholly inside the window.
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), std::max(0.0, m_cornerRadius - 1),
        std::max(0.0, m_cornerRadius - 1));
}

void CameraBubbleView::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(this, event);
}

void CameraBubbleView::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event);
}

void CameraBubbleView::mouseReleaseEvent(QMouseEvent*)
{
    m_drag.release();
}

} // namespace tavrin
