#include "ScreenshotWindow/StepsLayer.h"

#include "Screenshots/CanvasController.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Screenshots/StepBadge.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Support/AtomicFile.h"
#include "Support/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>

#include <algorithm>
#include <limits>

namespace tavrin {

StepsLayer::StepsLayer(ScreenshotEditorModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
}

void StepsLayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_model) {
        event->ignore();
        return;
    }
    event->accept();
    placeStep(*m_model, event->position(), QSizeF(size()));
}

void StepsLayer::paintEvent(QPaintEvent*)
{
    // Nothing to see: the layer only takes the presses.
}

void StepsLayer::placeStep(ScreenshotEditorModel& model, QPointF at, QSizeF size)
{
    ScreenshotWorkspace& workspace = model.workspace();
    const CanvasController& controller = model.controller();
    const QSizeF stage = controller.stageSize();
    const QPointF stagePoint(at.x() / std::max(size.width(), 1.0) * stage.width(),
        at.y() / std::max(size.height(), 1.0) * stage.height());
    const QPointF p = controller.canvasPoint(stagePoint);

    // Numbers go on from the largest, so one freed by a removed step is not used again. A hand-edited canvas may
    // hold the largest integer already: there is no next number then, and nothing is placed.
    int largest = 0;
    for (const auto& [id, number] : workspace.canvas().steps)
        largest = std::max(largest, number);
    if (largest == std::numeric_limits<int>::max())
        return;
    const int number = largest + 1;

    const std::optional<QByteArray> badge = StepBadge::png(number, StepBadge::color, kBadgePixels);
    if (!badge)
        return;
    const QString name = QStringLiteral("step-%1.png").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Written as every file of the canvas: never through a link on the way or in its place.
    try {
        const QString folder = CanvasStore::makeFolders(QFileInfo(model.assetsDirectory()).path());
        AtomicFile::write(QDir(folder).filePath(name), *badge);
    } catch (const Error&) {
        return;
    }

    const QRectF canvasRect = controller.canvasRect();
    const double s = kHalfSide * std::min(canvasRect.width(), canvasRect.height());
    const QRectF space = workspace.canvas().annotationSpace;
    const double w = std::max(space.width(), 1.0);
    const double h = std::max(space.height(), 1.0);

    Annotation step;
    step.kind = AnnotationKind::image;
    step.start = 0;
    step.end = ScreenshotEditorModel::kAnnotationEnd;
    step.color = StepBadge::color;
    step.from = QPointF((p.x() - s - space.left()) / w, (p.y() - s - space.top()) / h);
    step.to = QPointF((p.x() + s - space.left()) / w, (p.y() + s - space.top()) / h);
    step.imageAsset = name;
    step.imageAspect = 1;
    step.anchoredToContent = true;

    ScreenshotCanvas canvas = workspace.canvas();
    canvas.annotations.push_back(step);
    workspace.setCanvas(canvas);
    canvas = workspace.canvas();
    canvas.steps[step.id] = number;
    workspace.setCanvas(canvas);
}

} // namespace tavrin
