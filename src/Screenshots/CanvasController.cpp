/*
 * Holds the open canvas, has its scene built and converts points between canvas, stage and unit
 * coordinates. Loading, a new output size and a change of the edited caption or uncropped picture
 * all end in rebuild, which refreshes the canvas rectangle first and then the layout and scene;
 * setCanvas only stores and announces, and leaves the rebuild to its caller. The conversions rest
 * on displayFrame, which follows the stage's size unless a hold has locked it. Without a
 * compositor there is no builder and no scene, but the geometry still works.
 */
#include "Screenshots/CanvasController.h"

#include "Render/Compositor.h"

#include <algorithm>

namespace tavrin {

namespace {

// A side of at most 1 counts as 1 wherever a length is divided by it.
double atLeastOne(double side)
{
    return side > 1 ? side : 1;
}

} // namespace

// Compared coordinate by coordinate because QPointF's own == lets small differences pass as equal.
bool CanvasController::Lock::operator==(const Lock& other) const
{
    return scale == other.scale && canvasOrigin.x() == other.canvasOrigin.x()
        && canvasOrigin.y() == other.canvasOrigin.y() && stageOrigin.x() == other.stageOrigin.x()
        && stageOrigin.y() == other.stageOrigin.y();
}

CanvasController::CanvasController(ScreenshotCanvas canvas, const QString& assetDirectory,
    std::shared_ptr<Compositor> compositor, QObject* parent)
    : QObject(parent)
    , m_compositor(std::move(compositor))
    , m_canvas(std::move(canvas))
    , m_canvasRect(CanvasLayout::canvasRect(m_canvas))
{
    if (m_compositor) {
        m_builder = std::make_unique<CanvasSceneBuilder>(m_compositor->sharedDevice(), assetDirectory);
        m_builder->startUploads(m_canvas);
    }
}

CanvasController::~CanvasController() = default;

void CanvasController::setCanvas(const ScreenshotCanvas& canvas)
{
    if (canvas == m_canvas)
        return;
    m_canvas = canvas;
    emit canvasChanged();
}

void CanvasController::setStageSize(QSizeF size)
{
    if (size.width() == m_stageSize.width() && size.height() == m_stageSize.height())
        return;
    m_stageSize = size;
    emit stageSizeChanged();
}

// The first key freezes the present scale and origins; later keys only join it. A canvas 1000 wide
// shown 500 wide is locked at 0.5, however its rectangle changes while held.
void CanvasController::hold(const QString& key)
{
    if (m_holds.empty()) {
        const QRectF fitted = fittedFrame();
        m_lock = Lock { fitted.width() / atLeastOne(m_canvasRect.width()), m_canvasRect.topLeft(), fitted.topLeft() };
        emit lockChanged();
    }
    m_holds.insert(key);
}

// The lock goes with the last key. A key that is not held is ignored, so a release after
// endInteractions does nothing.
void CanvasController::release(const QString& key)
{
    if (m_holds.erase(key) == 0 || !m_holds.empty())
        return;
    m_lock.reset();
    emit lockChanged();
}

void CanvasController::setEditingCaption(const std::optional<QUuid>& id)
{
    if (id == m_editingCaption)
        return;
    m_editingCaption = id;
    emit editingCaptionChanged();
    rebuild();
}

void CanvasController::setUncroppedImage(const std::optional<QUuid>& id)
{
    if (id == m_uncroppedImage)
        return;
    m_uncroppedImage = id;
    emit uncroppedImageChanged();
    rebuild();
}

QHash<QString, std::shared_ptr<Texture>> CanvasController::pictureTextures(const QString& assetDirectory) const
{
    if (!m_builder || m_builder->assetDirectory() != assetDirectory)
        return {};
    return m_builder->pictureTextures();
}

void CanvasController::rebuild()
{
    // Done even without a builder or while unloaded, since the point conversions depend on this
    // rectangle.
    const QRectF rect = CanvasLayout::canvasRect(m_canvas, m_uncroppedImage);
    if (!exactlyEqual(rect, m_canvasRect)) {
        m_canvasRect = rect;
        emit canvasRectChanged();
    }
    if (!m_builder || m_unloaded)
        return;
    // Without an output size yet, the pictures are uploaded meanwhile.
    if (m_outputSize.width() <= 1 || m_outputSize.height() <= 1) {
        m_builder->startUploads(m_canvas);
        return;
    }
    m_layout = CanvasLayout(rect, QSizeF(m_outputSize));
    m_scene = m_builder->build(m_canvas, *m_layout, m_uncroppedImage, m_editingCaption);
    emit sceneChanged();
}

// Listeners to aboutToLoad still find the old canvas in place. The rebuild at the end is needed
// because setCanvas does none, and m_unloaded has to be cleared before it or no scene would be
// built.
void CanvasController::load(const ScreenshotCanvas& canvas, const QString& assetDirectory)
{
    emit aboutToLoad();
    if (m_builder)
        m_builder->setAssetDirectory(assetDirectory);
    endInteractions();
    setCanvas(canvas);
    m_unloaded = false;
    rebuild();
}

void CanvasController::endInteractions()
{
    m_holds.clear();
    if (m_lock) {
        m_lock.reset();
        emit lockChanged();
    }
    setEditingCaption(std::nullopt);
    setUncroppedImage(std::nullopt);
}

void CanvasController::unload()
{
    // Set first, because endInteractions can call rebuild, which must not build a scene for a
    // canvas that is going away.
    m_unloaded = true;
    endInteractions();
    // A builder of its own, as a new stage has: the old one's textures go with it.
    if (m_builder)
        m_builder = std::make_unique<CanvasSceneBuilder>(m_compositor->sharedDevice(), m_builder->assetDirectory());
    m_scene.reset();
    m_layout.reset();
    emit unloaded();
}

void CanvasController::setOutputSize(QSize size)
{
    // A size of 1 or less is ignored and the last usable one kept, also across unload, so the next
    // load can build at once.
    if (size.width() <= 1 || size.height() <= 1 || size == m_outputSize)
        return;
    m_outputSize = size;
    rebuild();
}

QRectF CanvasController::fittedFrame() const
{
    const QRectF inset = QRectF(QPointF(0, 0), m_stageSize).adjusted(kStageInset, kStageInset, -kStageInset,
        -kStageInset);
    if (inset.width() <= 1 || inset.height() <= 1)
        return {};
    // The tighter side decides, and a small canvas is enlarged. With 800 x 600 of room, a 1600 x
    // 900 canvas gets min(0.5, 0.67) = 0.5 and is shown 800 x 450, centred.
    const double scale = std::min(inset.width() / atLeastOne(m_canvasRect.width()),
        inset.height() / atLeastOne(m_canvasRect.height()));
    const QSizeF size = m_canvasRect.size() * scale;
    return { inset.center().x() - size.width() / 2, inset.center().y() - size.height() / 2, size.width(),
        size.height() };
}

QRectF CanvasController::displayFrame() const
{
    if (!m_lock)
        return fittedFrame();
    // Keeps the pictures still while the canvas rectangle changes. At scale 0.5, with the canvas's
    // left edge locked from 0 to stage x 100, growing to -40 on the left moves the frame's left to
    // 100 - 20 = 80, and canvas point 0 stays at 100.
    const double k = m_lock->scale;
    return { m_lock->stageOrigin.x() + k * (m_canvasRect.left() - m_lock->canvasOrigin.x()),
        m_lock->stageOrigin.y() + k * (m_canvasRect.top() - m_lock->canvasOrigin.y()), k * m_canvasRect.width(),
        k * m_canvasRect.height() };
}

double CanvasController::stageScale() const
{
    return displayFrame().width() / atLeastOne(m_canvasRect.width());
}

QPointF CanvasController::stagePoint(QPointF canvasPoint) const
{
    return displayFrame().topLeft() + stageScale() * (canvasPoint - m_canvasRect.topLeft());
}

QPointF CanvasController::canvasPoint(QPointF stagePoint) const
{
    // A stage with no room has scale 0, and the lower bound keeps this from dividing by it.
    return m_canvasRect.topLeft() + (stagePoint - displayFrame().topLeft()) / std::max(stageScale(), 0.0001);
}

QRectF CanvasController::unitRect(const QRectF& canvasRect) const
{
    const QPointF origin = stagePoint(canvasRect.topLeft());
    const double s = stageScale();
    const double width = atLeastOne(m_stageSize.width());
    const double height = atLeastOne(m_stageSize.height());
    return { origin.x() / width, origin.y() / height, canvasRect.width() * s / width, canvasRect.height() * s / height };
}

std::optional<QRectF> CanvasController::captionUnitRect(const QUuid& id) const
{
    if (!m_layout || !m_scene)
        return std::nullopt;
    const auto& layers = m_scene->frame.annotations;
    const auto layer = std::find_if(layers.begin(), layers.end(),
        [&](const AnnotationLayer& l) { return l.id == id && l.kind == AnnotationKind::text; });
    if (layer == layers.end())
        return std::nullopt;
    const QSizeF output = m_layout->outputSize();
    const QPointF offset = m_layout->offset();
    const double k = std::max(m_layout->scale(), 0.0001);
    // The layer's rectangle is in fractions of the output, so it goes back through the layout to
    // canvas coordinates and from there to the stage. With an output 1000 wide, an offset of 100
    // and a scale of 2, a left of 0.3 is canvas x (300 - 100) / 2 = 100.
    const QRectF& u = layer->unitRect;
    return unitRect({ (output.width() * u.left() - offset.x()) / k, (output.height() * u.top() - offset.y()) / k,
        output.width() * u.width() / k, output.height() * u.height() / k });
}

QPointF CanvasController::outputUnit(QPointF contentUnit, double) const
{
    const QRectF& space = m_canvas.annotationSpace;
    const QPointF stage = stagePoint(
        { space.left() + contentUnit.x() * space.width(), space.top() + contentUnit.y() * space.height() });
    return { stage.x() / atLeastOne(m_stageSize.width()), stage.y() / atLeastOne(m_stageSize.height()) };
}

// Undoes outputUnit, going from stage fractions through canvas coordinates to fractions of the
// annotation space; points outside that space give values below 0 or above 1.
QPointF CanvasController::contentUnit(QPointF outputUnit, double) const
{
    const QRectF& space = m_canvas.annotationSpace;
    const QPointF canvas
        = canvasPoint({ outputUnit.x() * m_stageSize.width(), outputUnit.y() * m_stageSize.height() });
    return { (canvas.x() - space.left()) / atLeastOne(space.width()),
        (canvas.y() - space.top()) / atLeastOne(space.height()) };
}

double CanvasController::annotationSizeScale() const
{
    // A fifth of the annotation space's width as shown, in stage heights: 1000 wide at scale 0.5
    // on a stage 500 high gives 200 * 0.5 / 500 = 0.2.
    return m_canvas.annotationSpace.width() / 5 * stageScale() / atLeastOne(m_stageSize.height());
}

double CanvasController::captionWrapFraction() const
{
    // A canvas shown 500 wide on a stage of 1000 gives 0.82 * 0.5 = 0.41 of the stage's width.
    return 0.82 * displayFrame().width() / atLeastOne(m_stageSize.width());
}

} // namespace tavrin
