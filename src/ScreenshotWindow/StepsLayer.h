#pragma once

#include <QPointer>
#include <QWidget>

namespace tavrin {

class ScreenshotEditorModel;

// The stage's layer of the steps tool: it lies over the whole canvas area while that tool is on and takes every
// press there, above the pictures and the annotations, so that a click anywhere places the next numbered step
// (also outside the canvas picture, also on an annotation). The pointer is a crosshair over it; when the layer
// goes with the tool, the stage's own pointer is back. Main thread only.
class StepsLayer : public QWidget {
    Q_OBJECT

public:
    explicit StepsLayer(ScreenshotEditorModel* model, QWidget* parent = nullptr);

    // Places the next step at a point of a layer of that size (points, origin at its top-left corner): the point
    // is scaled onto the controller's stage (a size of 0 counts as 1), the number is the canvas's largest plus 1,
    // the badge PNG is written as assets/step-<UUID>.png of the open canvas (the folder made when missing), then the
    // badge annotation is appended and its number stored, two assignments of the canvas. The badge is a square 6 %
    // of the canvas rectangle's shorter side across, centred on the point. When the badge cannot be drawn or
    // written, or the largest number is already the integer maximum, nothing changes and the number is not used.
    static void placeStep(ScreenshotEditorModel& model, QPointF at, QSizeF size);
    static constexpr int kBadgePixels = 256;
    static constexpr double kHalfSide = 0.03; // of the canvas rectangle's shorter side

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ScreenshotEditorModel> m_model;
};

} // namespace tavrin
