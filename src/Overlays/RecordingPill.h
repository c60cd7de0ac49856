#pragma once

#include "Overlays/FloatingPanel.h"

#include <QWidget>

class QVariantAnimation;

namespace tavrin {

class AppModel;

// The recording pill: a red dot fading between full and 35 % opacity (0.85 s each way), the elapsed time,
// a red Stop button ("Stop and open the editor") and a Discard button ("Discard this recording") on a dark
// capsule 232 × 48 points. Dragging its body moves it.
class RecordingPill : public QWidget {
public:
    explicit RecordingPill(AppModel& model);

    // The buttons' circles, in the pill's coordinates.
    QRectF stopButton() const;
    QRectF discardButton() const;
    QString elapsedText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    AppModel& m_model;
    QVariantAnimation* m_pulse;
    double m_dotOpacity = 1;
    FloatingPanel::BackgroundDrag m_drag;
};

} // namespace tavrin
