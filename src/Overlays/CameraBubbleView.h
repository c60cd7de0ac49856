#pragma once

#include "Overlays/FloatingPanel.h"

#include <QWidget>

#include <optional>

namespace tavrin {

class CameraPreviewSession;

// The camera bubble's panel: a square of side points with the camera picture filling it (cropped to the
// square), clipped to cornerRadius, black until the first picture, with a 2-point white border at 85 %.
// Registered as a client of the camera preview session for deviceID while it exists. Dragging moves it.
class CameraBubbleView : public QWidget {
public:
    static inline const QString clientName = QStringLiteral("recording-bubble");

    CameraBubbleView(CameraPreviewSession& session, const QString& deviceID, int side, double cornerRadius, bool mirrored);
    ~CameraBubbleView() override;

    double cornerRadius() const { return m_cornerRadius; }
    bool mirrored() const { return m_mirrored; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CameraPreviewSession& m_session;
    double m_cornerRadius;
    bool m_mirrored;
    FloatingPanel::BackgroundDrag m_drag;
};

} // namespace tavrin
