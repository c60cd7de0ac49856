#pragma once

#include "Overlays/FloatingPanel.h"
#include "Overlays/RollingText.h"

#include <QWidget>

class QVariantAnimation;

namespace tavrin {

class AppModel;

// The recording pill: a red dot fading between full and 35 % opacity (0.85 s each way), the elapsed time,
// a red Stop button ("Stop and open the editor") and a Discard button ("Discard this recording") on a dark
// capsule 232 × 48 points. Each digit of the elapsed time that changes rolls up to the new one. Dragging its body
// moves it.
class RecordingPill : public QWidget {
public:
    explicit RecordingPill(AppModel& model);

    // The buttons' circles, in the pill's coordinates.
    QRectF stopButton() const;
    QRectF discardButton() const;
    QString elapsedText() const;
    // The elapsed time as drawn, with its roll (for tests to drive).
    RollingText& elapsedDigits() { return m_elapsed; }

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
    RollingText m_elapsed;
    FloatingPanel::BackgroundDrag m_drag;
};

} // namespace tavrin
