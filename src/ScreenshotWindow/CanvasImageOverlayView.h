#pragma once

#include "ScreenshotWindow/CanvasImageOverlay.h"

#include <QWidget>

namespace tavrin {

// The transparent widget of the canvas image overlay: it lies exactly over its parent (the stage, whose size it
// follows and gives to its model), paints the model's selection or crop chrome and forwards the pointer to the
// model. A press the model does not take passes on to the parent. The annotation overlay is meant to be its child,
// so that presses the annotation overlay does not take reach this view. Hover texts are tooltips; the pointer
// takes the model's shape over handles and the crop window. Main thread only; the model must outlive the widget.
class CanvasImageOverlayView : public QWidget {
    Q_OBJECT

public:
    CanvasImageOverlayView(CanvasImageOverlay* model, QWidget* parent);
    ~CanvasImageOverlayView() override;

    CanvasImageOverlay* model() const { return m_model; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateCursor(QPointF point);

    CanvasImageOverlay* m_model;
    bool m_pressTaken = false;
};

} // namespace tavrin
