#include "ScreenshotWindow/CanvasStage.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/CaptionEditor.h"
#include "Annotations/AnnotationOverlayModel.h"
#include "Controls/Spring.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "ScreenshotWindow/CanvasDrop.h"
#include "ScreenshotWindow/CanvasImageOverlay.h"
#include "ScreenshotWindow/CanvasImageOverlayView.h"
#include "ScreenshotWindow/CanvasPreviewView.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/StageChrome.h"
#include "ScreenshotWindow/StagePanels.h"
#include "ScreenshotWindow/StepsLayer.h"

#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace tavrin {

namespace {

constexpr int kSpringMilliseconds = 400; // the spring below has settled to within 0.1 % by then
constexpr int kNoticeFadeMilliseconds = 200;
constexpr int kEmptyStateMargin = 16; // the least room left on either side of the empty state

// The stage's spring as progress from 0 to 1 over the animation.
qreal springProgress(qreal progress)
{
    if (progress >= 1)
        return 1;
    return springPosition(progress * kSpringMilliseconds / 1000.0, CanvasStage::kSpringResponse,
        CanvasStage::kSpringDamping);
}

QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return { mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height()) };
}

// A frame of at least 1 point each way.
QRectF atLeastOnePoint(const QRectF& frame)
{
    return { frame.topLeft(), QSizeF(std::max(frame.width(), 1.0), std::max(frame.height(), 1.0)) };
}

} // namespace

// The top layer: the tool's hint capsule, the notice and the drop outline. The pointer passes through it.
class CanvasStage::Decoration : public QWidget {
public:
    explicit Decoration(CanvasStage* stage)
        : QWidget(stage)
        , m_stage(stage)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ScreenshotEditorModel* model = m_stage->m_model;
        if (!model)
            return;
        QPainter painter(this);
        if (const std::optional<QString> hint = model->hintText())
            StageChrome::paintHintCapsule(painter, m_stage->canvasStageRect(), *hint);
        if (model->isDropTargeted())
            StageChrome::paintDropOutline(painter, QRectF(rect()));
        const double notice = m_stage->m_noticeFade.currentValue().toDouble();
        if (!m_stage->m_noticeText.isEmpty() && notice > 0)
            StageChrome::paintNotice(painter, QRectF(rect()), m_stage->m_noticeText, notice);
    }

private:
    CanvasStage* m_stage;
};

CanvasStage::CanvasStage(ScreenshotEditorModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMinimumWidth(480);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    CanvasController& controller = m_model->controller();

    if (!m_model->snapshot())
        m_preview = new CanvasPreviewView(&controller, this);

    // Pictures: selected, moved, resized and cropped on the stage.
    CanvasImageOverlayHost host;
    ScreenshotWorkspace* workspace = &m_model->workspace();
    host.canvas = [workspace]() -> const ScreenshotCanvas& { return workspace->canvas(); };
    host.setCanvas = [workspace](const ScreenshotCanvas& canvas) { workspace->setCanvas(canvas); };
    host.selectedImage = [model] { return model->selectedImage(); };
    host.setSelectedImage = [model](const std::optional<QUuid>& id) { model->setSelectedImage(id); };
    host.onBackgroundTap = [model] { model->setSelection(TimelineSelection::none()); };
    m_imageModel = new CanvasImageOverlay(std::move(host), controller, CanvasImageOverlay::Metrics {}, this);
    m_imageView = new CanvasImageOverlayView(m_imageModel, this);

    // Annotations above them, inside the image overlay, so a press the annotation overlay does not take reaches
    // the pictures.
    m_annotationModel = new AnnotationOverlayModel(m_model->annotationHost(), controller,
        AnnotationOverlayModel::Metrics { 13, 28, 3 }, this);
    m_annotationModel->onCreate = [model](Annotation& annotation) { model->configureNew(annotation); };
    m_annotationView = new AnnotationOverlay(m_annotationModel, m_imageView);
    // A new caption's "Text" is a placeholder: what is typed first replaces it.
    m_annotationView->setSelectsTextOnStart(true);
    m_annotationView->show();

    // Over both overlays while the steps tool is on, so that a click on a picture or an annotation places a step.
    m_steps = new StepsLayer(m_model, this);
    m_steps->hide();

    // Its Paste button is the window's paste: off until whoever holds the commands follows the clipboard with it.
    m_empty = new StageEmptyState(this);
    m_empty->setCaptureEnabled(m_model && m_model->areaCapture);
    m_empty->setPasteEnabled(false);
    connect(m_empty, &StageEmptyState::captureArea, this, [this] {
        if (m_model)
            m_model->captureArea(window());
    });
    connect(m_empty, &StageEmptyState::chooseImages, this, [this] {
        if (m_model)
            m_model->chooseImages(window());
    });

    m_cropBar = new StageCropBar(this);
    connect(m_cropBar, &StageCropBar::reset, this, [this] {
        if (m_model)
            m_model->resetCrop();
    });
    connect(m_cropBar, &StageCropBar::done, this, [this] {
        if (m_model)
            m_model->finishCrop();
    });

    m_decoration = new Decoration(this);

    QEasingCurve spring;
    spring.setCustomType(springProgress);
    m_spring.setEasingCurve(spring);
    m_spring.setDuration(kSpringMilliseconds);
    m_spring.setStartValue(0.0);
    m_spring.setEndValue(1.0);
    connect(&m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_model)
            setDrawnFrame(lerp(m_springFrom, m_model->controller().displayFrame(), value.toDouble()));
    });
    // Another canvas comes in where it fits at once: what was held or easing ends without a spring.
    connect(&controller, &CanvasController::aboutToLoad, this, [this] {
        m_spring.stop();
        m_wasLocked = false;
    });

    m_noticeFade.setDuration(kNoticeFadeMilliseconds);
    m_noticeFade.setStartValue(0.0);
    m_noticeFade.setEndValue(1.0);
    connect(&m_noticeFade, &QVariantAnimation::valueChanged, m_decoration, qOverload<>(&QWidget::update));

    connectModel();
    m_drawnFrame = controller.displayFrame();
    m_wasLocked = controller.lock().has_value();
    present();
}

CanvasStage::~CanvasStage() = default;

void CanvasStage::connectModel()
{
    ScreenshotEditorModel* model = m_model;
    CanvasController* controller = &model->controller();

    // The drawing tool, the caption being typed and the editor's focus are the model's; the overlay follows them
    // and reports its own changes back.
    const auto pushToOverlay = [this] {
        m_annotationModel->setDrawingTool(m_model->drawingTool());
        m_annotationModel->setEditingCaption(m_model->editingCaption());
        m_annotationModel->setEditingText(m_model->editingText());
    };
    pushToOverlay();
    connect(m_annotationModel, &AnnotationOverlayModel::drawingToolChanged, model,
        [this] { m_model->setDrawingTool(m_annotationModel->drawingTool()); });
    connect(m_annotationModel, &AnnotationOverlayModel::editingCaptionChanged, model,
        [this] { m_model->setEditingCaption(m_annotationModel->editingCaption()); });
    connect(m_annotationModel, &AnnotationOverlayModel::editingTextChanged, model,
        [this](bool editing) { m_model->setEditingText(editing); });
    for (const auto signal : { &ScreenshotEditorModel::toolChanged, &ScreenshotEditorModel::editingCaptionChanged,
             &ScreenshotEditorModel::editingTextChanged })
        connect(model, signal, this, pushToOverlay);

    // What the annotation overlay shows moves with the canvas, its place on the stage and the selection.
    const auto surfaceChanged = [this] { m_annotationModel->surfaceChanged(); };
    connect(&model->workspace(), &ScreenshotWorkspace::canvasChanged, m_annotationModel, surfaceChanged);
    connect(model, &ScreenshotEditorModel::selectionChanged, m_annotationModel, surfaceChanged);
    for (const auto signal : { &CanvasController::canvasRectChanged, &CanvasController::stageSizeChanged,
             &CanvasController::lockChanged, &CanvasController::sceneChanged })
        connect(controller, signal, this, [this, surfaceChanged] {
            surfaceChanged();
            followController();
        });

    // The image overlay reads the canvas and the selected picture through its host.
    connect(&model->workspace(), &ScreenshotWorkspace::canvasChanged, m_imageModel, &CanvasImageOverlay::hostChanged);
    connect(model, &ScreenshotEditorModel::selectedImageChanged, m_imageModel, &CanvasImageOverlay::hostChanged);

    for (const auto signal : { &ScreenshotEditorModel::toolChanged, &ScreenshotEditorModel::selectedImageChanged,
             &ScreenshotEditorModel::dropTargetedChanged, &ScreenshotEditorModel::noticeChanged })
        connect(model, signal, this, &CanvasStage::present);
    connect(&model->workspace(), &ScreenshotWorkspace::canvasChanged, this, &CanvasStage::present);
}

QRectF CanvasStage::canvasStageRect() const
{
    return { 0, 0, double(width()), std::max(0.0, height() - StageChrome::kHintBarHeight) };
}

void CanvasStage::followController()
{
    if (!m_model)
        return;
    const CanvasController& controller = m_model->controller();
    const bool locked = controller.lock().has_value();
    const QRectF target = controller.displayFrame();
    if (m_wasLocked && !locked && !m_drawnFrame.isEmpty() && m_drawnFrame != target) {
        // Letting go: the picture eases from where the interaction held it to its fitted place.
        m_springFrom = m_drawnFrame;
        m_spring.stop();
        m_spring.start();
        // The overlays already map through the fitted frame: they are laid out on the picture before the first step.
        place();
    } else if (m_spring.state() == QAbstractAnimation::Stopped) {
        setDrawnFrame(target);
    } else {
        // The target moved on while easing: the overlays map through it now, so the layers are laid out afresh.
        setDrawnFrame(lerp(m_springFrom, target, m_spring.currentValue().toDouble()));
    }
    m_wasLocked = locked;
}

void CanvasStage::setDrawnFrame(const QRectF& frame)
{
    if (frame != m_drawnFrame) {
        m_drawnFrame = frame;
        update();
    }
    place();
}

QRect CanvasStage::overlayGeometry() const
{
    const QRectF area = canvasStageRect();
    const QRectF target = m_model ? m_model->controller().displayFrame() : m_drawnFrame;
    if (m_drawnFrame == target || target.width() <= 0 || target.height() <= 0 || m_drawnFrame.isEmpty())
        return area.toRect();
    // The overlays place the canvas through the controller's display frame, as fractions of their own size. Moved
    // and scaled as the drawn frame is against that frame, they show it on the drawn frame instead.
    const double kx = m_drawnFrame.width() / target.width();
    const double ky = m_drawnFrame.height() / target.height();
    return QRectF(m_drawnFrame.left() - kx * target.left(), m_drawnFrame.top() - ky * target.top(), kx * area.width(),
        ky * area.height())
        .toRect();
}

void CanvasStage::present()
{
    if (!m_model)
        return;
    const std::optional<ScreenshotTool> tool = m_model->tool();
    const bool cropping = tool == ScreenshotTool::crop;
    m_imageModel->setCropping(cropping);
    m_annotationView->setAttribute(Qt::WA_TransparentForMouseEvents, cropping);
    m_steps->setVisible(tool == ScreenshotTool::steps);

    m_empty->setVisible(m_model->workspace().canvas().visibleImages().empty());
    m_cropBar->setVisible(cropping);
    if (cropping)
        m_cropBar->present(m_model->cropLabel(), m_model->selectedImage().has_value());

    const std::optional<QString> notice = m_model->notice();
    const double shown = m_noticeFade.currentValue().toDouble();
    if (notice) {
        m_noticeText = *notice;
        if (shown < 1 && (m_noticeFade.state() != QAbstractAnimation::Running
                || m_noticeFade.direction() != QAbstractAnimation::Forward)) {
            m_noticeFade.stop();
            m_noticeFade.setDirection(QAbstractAnimation::Forward);
            m_noticeFade.setCurrentTime(int(shown * kNoticeFadeMilliseconds));
            m_noticeFade.start();
        }
    } else if (shown > 0 && (m_noticeFade.state() != QAbstractAnimation::Running
                   || m_noticeFade.direction() != QAbstractAnimation::Backward)) {
        m_noticeFade.stop();
        m_noticeFade.setDirection(QAbstractAnimation::Backward);
        m_noticeFade.setCurrentTime(int(shown * kNoticeFadeMilliseconds));
        m_noticeFade.start();
    }
    place();
    update();
    m_decoration->update();
}

void CanvasStage::place()
{
    const QRectF area = canvasStageRect();
    if (m_preview)
        m_preview->setGeometry(atLeastOnePoint(m_drawnFrame).toAlignedRect());
    // The picture and every layer over it follow the one drawn frame, also while it eases into place.
    const QRect overlays = overlayGeometry();
    m_imageView->setGeometry(overlays);
    m_annotationView->setGeometry(m_imageView->rect());
    m_steps->setGeometry(overlays);

    // The empty state stands inside the stage with a margin on either side, its lines wrapped where they must be.
    const QSize empty = m_empty->fitWithin(int(area.width()) - 2 * kEmptyStateMargin);
    m_empty->setGeometry(int(area.center().x() - empty.width() / 2.0), int(area.center().y() - empty.height() / 2.0),
        empty.width(), empty.height());
    const QSize bar = m_cropBar->sizeHint();
    m_cropBar->setGeometry(int(area.center().x() - bar.width() / 2.0), int(area.top()) + 10, bar.width(), bar.height());
    m_decoration->setGeometry(rect());

    m_steps->raise();
    m_empty->raise();
    m_cropBar->raise();
    m_decoration->raise();
}

void CanvasStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_model)
        m_model->controller().setStageSize(canvasStageRect().size());
    followController();
    place();
}

void CanvasStage::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_model || !CanvasDrop::accepts(event->mimeData()))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_model->setDropTargeted(true);
}

void CanvasStage::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_model || !CanvasDrop::accepts(event->mimeData()))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CanvasStage::dragLeaveEvent(QDragLeaveEvent*)
{
    if (m_model)
        m_model->setDropTargeted(false);
}

void CanvasStage::dropEvent(QDropEvent* event)
{
    if (!m_model)
        return;
    m_model->setDropTargeted(false);
    if (!CanvasDrop::accepts(event->mimeData()))
        return;
    // Always a copy: the dragged files stay where they are. The drop counts as taken whatever it yields.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_model->receiveDrop(event->mimeData(), event->position());
}

void CanvasStage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    StageChrome::paintBackdrop(painter, QRectF(rect()));
    if (m_model) {
        const QRectF frame = atLeastOnePoint(m_drawnFrame);
        if (std::holds_alternative<BackgroundStyle::None>(m_model->workspace().canvas().render.background.value))
            StageChrome::paintCheckerboard(painter, frame);
        if (const auto& snapshot = m_model->snapshot(); snapshot && !snapshot->canvasImage.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(frame, snapshot->canvasImage);
        }
    }
    const QRectF area = canvasStageRect();
    StageChrome::paintHintBar(
        painter, QRectF(0, area.bottom(), double(width()), StageChrome::kHintBarHeight));
}

} // namespace tavrin
