#pragma once

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

namespace tavrin {

class AnnotationOverlay;
class AnnotationOverlayModel;
class CanvasImageOverlay;
class CanvasImageOverlayView;
class CanvasPreviewView;
class ScreenshotEditorModel;
class StageCropBar;
class StageEmptyState;
class StepsLayer;

// The middle of the screenshots window: the open canvas fitted on a dark backdrop and edited in place, with the hint
// bar along the bottom. Back to front: the backdrop with the checkerboard behind a canvas without background and the
// canvas picture (the live preview, or a snapshot's picture), the image overlay with the annotation overlay inside
// it, the steps layer while the steps tool is on, the empty state while no picture is visible, the crop bar in crop
// mode, and a layer the pointer passes through with the tool's hint capsule, the notice and the drop outline.
//
// A press goes to the topmost layer that claims it: the steps layer (every press while it shows), else the annotation
// overlay (its targets, or the drawing layer while a drawing tool is on; never in crop mode), else the image overlay
// (a picture's body or handle, else the empty stage, which clears the selection). Files and pictures dragged onto
// the stage go to the model's receiveDrop, always as a copy; the drop outline shows while such a drag is over it.
// The stage keeps no state of its own beyond the drawn frame's easing: everything follows the editor's model. The
// picture and the layers over it share that one drawn frame, so while the picture springs back into place after an
// interaction its outline, handles, size chip and annotation chrome move with it; a canvas loaded in place of the
// open one is placed at once. Main thread.
class CanvasStage : public QWidget {
    Q_OBJECT

public:
    explicit CanvasStage(ScreenshotEditorModel* model, QWidget* parent = nullptr);
    ~CanvasStage() override;

    // The area above the hint bar where the canvas is fitted, in the stage's coordinates.
    QRectF canvasStageRect() const;
    // Where the canvas picture is drawn now: the controller's display frame, or on its way there after an
    // interaction let go. The overlays and the steps layer are laid out to show the canvas on this same frame.
    QRectF drawnFrame() const { return m_drawnFrame; }
    // The easing of the drawn frame after an interaction lets go (runs from 0 to 1).
    QVariantAnimation& springBack() { return m_spring; }

    CanvasPreviewView* preview() const { return m_preview; }
    CanvasImageOverlayView* imageOverlay() const { return m_imageView; }
    AnnotationOverlay* annotationOverlay() const { return m_annotationView; }
    AnnotationOverlayModel* annotationModel() const { return m_annotationModel; }
    StageEmptyState* emptyState() const { return m_empty; }
    StageCropBar* cropBar() const { return m_cropBar; }
    StepsLayer* stepsLayer() const { return m_steps; }

    // The drawn frame's easing after an interaction lets go: a spring of this response and damping.
    static constexpr double kSpringResponse = 0.28; // seconds
    static constexpr double kSpringDamping = 0.85;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Decoration;

    void connectModel();
    void followController();
    void present();
    void place();
    void setDrawnFrame(const QRectF& frame);
    // Where the overlays go so that they show the canvas on the drawn frame: the canvas area when it is at the
    // display frame.
    QRect overlayGeometry() const;

    QPointer<ScreenshotEditorModel> m_model;
    CanvasPreviewView* m_preview = nullptr; // none while a snapshot is shown
    CanvasImageOverlay* m_imageModel = nullptr;
    CanvasImageOverlayView* m_imageView = nullptr;
    AnnotationOverlayModel* m_annotationModel = nullptr;
    AnnotationOverlay* m_annotationView = nullptr;
    StageEmptyState* m_empty = nullptr;
    StageCropBar* m_cropBar = nullptr;
    StepsLayer* m_steps = nullptr;
    Decoration* m_decoration = nullptr;

    QRectF m_drawnFrame;
    bool m_wasLocked = false;
    QVariantAnimation m_spring;
    QRectF m_springFrom;

    QString m_noticeText; // kept while the notice fades out
    QVariantAnimation m_noticeFade;
};

} // namespace tavrin
