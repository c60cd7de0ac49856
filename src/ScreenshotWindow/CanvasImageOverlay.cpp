/*
 * Lets the user select, move, resize and crop pictures on the canvas stage, and paints the chrome
 * for it. targets() lays out what can be grabbed and hitTest() picks from it; press() remembers
 * the pick, move() turns it into a drag past a threshold, and release() ends in a click or in
 * finishDrag(). A drag keeps the picture as it was at the start in m_dragOrigin and computes each
 * step from that and the whole translation, so rounding does not add up. Changes go through
 * write() to the host, which owns the canvas; the overlay asks for it anew at every step.
 */
#include "ScreenshotWindow/CanvasImageOverlay.h"

#include "Annotations/CaptionLayout.h"
#include "Controls/Look.h"
#include "Screenshots/CanvasController.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

const QString kImageKey = QStringLiteral("image"); // the controller hold of a move or resize

constexpr double kOutlineWidth = 1.5;
constexpr double kHandleBorder = 1.5;
constexpr double kChipMarginX = 7;
constexpr double kChipMarginY = 3;
constexpr double kChipRadius = 5;
constexpr double kChipLift = 13; // the chip's centre above the picture's top edge
constexpr double kChipFontSize = 11;
constexpr double kDimming = 0.55;
constexpr double kCropEdgeHandle = 14;
constexpr double kCropCornerHandle = 10;
constexpr double kCropHandleShadow = 0.33;

// A side of at most 1 counts as 1 wherever a length is divided by it.
double atLeastOne(double side)
{
    return side > 1 ? side : 1;
}

// A rectangle around the same centre, at least `minimum` on each side.
QRectF atLeast(const QRectF& rect, double minimum)
{
    // A rectangle of 4 by 100 with a minimum of 20 becomes 20 by 100 and starts 8 further left.
    const QSizeF size(std::max(rect.width(), minimum), std::max(rect.height(), minimum));
    return { rect.center() - QPointF(size.width() / 2, size.height() / 2), size };
}

// The pointer leads into the canvas passed in, so it holds just as long as that canvas and its
// list of images stay unchanged.
CanvasImage* find(ScreenshotCanvas& canvas, const QUuid& id)
{
    const auto it = std::find_if(canvas.images.begin(), canvas.images.end(),
        [&](const CanvasImage& candidate) { return candidate.id == id; });
    return it == canvas.images.end() ? nullptr : &*it;
}

// A rectangle's border drawn inside its edge.
void strokeInside(QPainter& painter, const QRectF& rect, const QColor& colour, double width)
{
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on the line it draws. Moving the line in by half the width, 0.75 for 1.5,
    // puts the outer edge of the stroke on the rectangle.
    const double inset = width / 2;
    painter.drawRect(rect.adjusted(inset, inset, -inset, -inset));
}

bool isEdgeCentre(QPointF handle)
{
    // The exact comparison works because 0.5 has an exact floating-point value and handles are
    // given as constants, not computed.
    return handle.x() == 0.5 || handle.y() == 0.5;
}

} // namespace

CanvasImageOverlay::CanvasImageOverlay(
    CanvasImageOverlayHost host, CanvasController& controller, Metrics metrics, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_controller(controller)
    , m_metrics(metrics)
{
    // What the overlay shows follows the controller's canvas and placement, and the captions' places in the scene
    // drawn under it (the crop's dimming leaves them out).
    for (const auto signal : { &CanvasController::canvasChanged, &CanvasController::canvasRectChanged,
             &CanvasController::stageSizeChanged, &CanvasController::lockChanged, &CanvasController::sceneChanged })
        connect(&m_controller, signal, this, &CanvasImageOverlay::changed);
}

// A drag still under way is finished, so that the controller does not stay held by an overlay that
// is gone.
CanvasImageOverlay::~CanvasImageOverlay()
{
    cancelDrag();
}

void CanvasImageOverlay::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    emit changed();
}

void CanvasImageOverlay::setCropping(bool cropping)
{
    if (cropping == m_cropping)
        return;
    // The targets of the drag under way are gone with the switch, and so would its release be.
    cancelDrag();
    m_cropping = cropping;
    emit changed();
}

// The constructor connects to the controller alone, so changes on the host's side, such as another
// selection, have to be announced through this call.
void CanvasImageOverlay::hostChanged()
{
    emit changed();
}

// The controller answers in fractions of the canvas area; scaling them by m_size gives overlay
// coordinates, the ones the pointer and the painter use.
QRectF CanvasImageOverlay::stageRect(const QRectF& canvasRect) const
{
    const QRectF unit = m_controller.unitRect(canvasRect);
    return { unit.x() * m_size.width(), unit.y() * m_size.height(), unit.width() * m_size.width(),
        unit.height() * m_size.height() };
}

// Converts pointer distances into canvas pixels. A canvas 3000 wide shown at 1000 has a scale of
// 1/3, so the result is 3 and a drag of 10 moves a picture by 30. The floor keeps a display frame
// without width from dividing by zero.
double CanvasImageOverlay::pixelsPerPoint() const
{
    const double scale = m_controller.displayFrame().width() / atLeastOne(m_controller.canvasRect().width());
    return 1 / std::max(scale, 0.0001);
}

// Looks among the visible pictures alone, so an id whose picture is hidden or gone counts as no
// selection. The result is a copy; changes to it do not reach the canvas.
std::optional<CanvasImage> CanvasImageOverlay::selected() const
{
    const std::optional<QUuid> id = m_host.selectedImage();
    if (!id)
        return std::nullopt;
    for (const CanvasImage& candidate : m_host.canvas().visibleImages()) {
        if (candidate.id == *id)
            return candidate;
    }
    return std::nullopt;
}

CanvasImageOverlay::CropGeometry CanvasImageOverlay::cropGeometry(const CanvasImage& image) const
{
    return { stageRect(image.uncroppedFrame()), stageRect(image.frame) };
}

// A handle is a place on the box in fractions: (0, 0) is the top left corner, (1, 0.5) the middle
// of the right edge. For a box of 200 by 100 at (10, 20), the latter with side 10 gives a square
// from (205, 65) to (215, 75).
QRectF CanvasImageOverlay::handleRect(const QRectF& box, QPointF handle, double side)
{
    const QPointF centre(box.left() + handle.x() * box.width(), box.top() + handle.y() * box.height());
    return { centre - QPointF(side / 2, side / 2), QSizeF(side, side) };
}

QString CanvasImageOverlay::chipText(const CanvasImage& image)
{
    // The three texts go in with one arg() call, which replaces the places in a single pass; in
    // chained calls a picture name containing "%2" would be filled in as well.
    return QStringLiteral("%1 · %2 × %3")
        .arg(image.name, QString::number(std::llround(image.frame.width())),
            QString::number(std::llround(image.frame.height())));
}

QFont CanvasImageOverlay::chipFont()
{
    return lookFont(kChipFontSize, QFont::DemiBold);
}

double CanvasImageOverlay::chipWidth(const CanvasImage& image)
{
    return QFontMetricsF(chipFont()).horizontalAdvance(chipText(image)) + 2 * kChipMarginX;
}

// The chip starts at the picture's left edge and is as wide as its text needs, so it can reach
// beyond a narrow picture.
QRectF CanvasImageOverlay::chipRect(const CanvasImage& image) const
{
    const QRectF r = stageRect(image.frame);
    const QSizeF size(chipWidth(image), QFontMetricsF(chipFont()).height() + 2 * kChipMarginY);
    return { QPointF(r.left(), r.top() - kChipLift - size.height() / 2), size };
}

// Ordered from bottom to top, as hitTest() expects: the background, the pictures, then the
// selected picture's chrome with its handles last. A new target has to go in at the place where it
// should win or lose against the others.
std::vector<CanvasImageOverlay::Target> CanvasImageOverlay::targets() const
{
    using Kind = Target::Kind;
    std::vector<Target> targets;
    targets.push_back({ Kind::background, {}, QRectF(QPointF(0, 0), m_size) });
    const std::optional<CanvasImage> chosen = selected();
    for (const CanvasImage& candidate : m_host.canvas().visibleImages()) {
        // While cropping, the selected picture's crop chrome takes its pointer.
        if (m_cropping && chosen && candidate.id == chosen->id)
            continue;
        // A tiny picture gets a larger area to grab than it is drawn with.
        targets.push_back({ Kind::body, candidate.id, atLeast(stageRect(candidate.frame), kBodyMinimum) });
    }
    if (!chosen)
        return targets;
    const double side = m_metrics.handleTouchSize;
    if (m_cropping) {
        const QRectF window = cropGeometry(*chosen).visible;
        targets.push_back({ Kind::cropWindow, chosen->id, window });
        for (const QPointF handle : kHandles)
            targets.push_back({ Kind::cropHandle, chosen->id, handleRect(window, handle, side), handle });
    } else {
        const QRectF box = stageRect(chosen->frame);
        // Lies above all bodies, so the selected picture can be dragged even where another picture
        // covers it.
        targets.push_back({ Kind::outline, chosen->id, box });
        for (const QPointF handle : kHandles)
            targets.push_back({ Kind::resizeHandle, chosen->id, handleRect(box, handle, side), handle });
    }
    return targets;
}

std::optional<CanvasImageOverlay::Target> CanvasImageOverlay::hitTest(QPointF point) const
{
    const std::vector<Target> all = targets();
    // Searched from the back, so the topmost target wins: a handle before the outline beneath it,
    // and the background when nothing else is hit. Outside the overlay there is no target at all.
    const auto hit = std::find_if(all.rbegin(), all.rend(), [&](const Target& t) { return t.rect.contains(point); });
    if (hit == all.rend())
        return std::nullopt;
    return *hit;
}

QString CanvasImageOverlay::toolTip(QPointF point) const
{
    const std::optional<Target> target = hitTest(point);
    if (target && target->kind == Target::Kind::resizeHandle)
        return QStringLiteral("Drag to resize — the proportions are kept");
    return {};
}

std::optional<Qt::CursorShape> CanvasImageOverlay::cursor(QPointF point) const
{
    const std::optional<Target> target = hitTest(point);
    if (!target)
        return std::nullopt;
    switch (target->kind) {
    case Target::Kind::resizeHandle:
    case Target::Kind::cropHandle: {
        const QPointF h = target->handle;
        // The edge centres come first: a handle in the middle of the top or bottom edge changes
        // the height, one in the middle of a side the width.
        if (h.x() == 0.5)
            return Qt::SizeVerCursor;
        if (h.y() == 0.5)
            return Qt::SizeHorCursor;
        // Equal coordinates mean the top left or bottom right corner, the diagonal that falls to
        // the right.
        return h.x() == h.y() ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    case Target::Kind::cropWindow:
        return Qt::SizeAllCursor;
    case Target::Kind::background:
    case Target::Kind::body:
    case Target::Kind::outline:
        return std::nullopt;
    }
    return std::nullopt;
}

// Changes nothing on the canvas yet; whether this becomes a click or a drag is settled by move()
// and release(). False tells the caller that the point lies on no target.
bool CanvasImageOverlay::press(QPointF point)
{
    const std::optional<Target> target = hitTest(point);
    if (!target)
        return false;
    // A press while a drag is under way (its release never came) ends that drag first.
    cancelDrag();
    m_press = Press { *target, point };
    return true;
}

void CanvasImageOverlay::move(QPointF point)
{
    if (!m_press)
        return;
    using Kind = Target::Kind;
    const Kind kind = m_press->target.kind;
    // The background is counted here for its threshold. Dragging it moves nothing, yet it still
    // becomes a drag, so letting go afterwards is not taken for a click that clears the selection.
    const bool movesPicture = kind == Kind::background || kind == Kind::body || kind == Kind::outline;
    const double threshold = movesPicture ? m_metrics.dragThreshold : kHandleDragDistance;
    // The threshold counts until it is first passed. After that the pointer may come back close to
    // the start, and the drag follows it.
    if (!m_press->dragging && QLineF(m_press->start, point).length() < threshold)
        return;
    m_press->dragging = true;
    dragChanged(m_press->target, point - m_press->start);
}

void CanvasImageOverlay::release(QPointF point)
{
    if (!m_press)
        return;
    // A copy, because m_press is reset before the target is used for the last time.
    const Press press = *m_press;
    if (!press.dragging) {
        m_press.reset();
        click(press.target);
        return;
    }
    // Applies the release point, which may differ from the last move reported.
    move(point);
    finishDrag(press.target);
}

// Ends what is under way but does not undo it: the picture stays where the last step put it. A
// press that has not become a drag is dropped without a click.
void CanvasImageOverlay::cancelDrag()
{
    if (!m_press && !m_dragOrigin && !m_holding)
        return;
    // Copied for the same reason as in release(): finishDrag() resets m_press before it reads its
    // target.
    const std::optional<Press> press = m_press;
    if (press && press->dragging) {
        finishDrag(press->target);
        return;
    }
    m_press.reset();
    if (m_holding)
        end();
    m_dragOrigin.reset();
    emit changed();
}

void CanvasImageOverlay::finishDrag(const Target& target)
{
    m_press.reset();
    using Kind = Target::Kind;
    if (target.kind == Kind::cropWindow || target.kind == Kind::cropHandle)
        m_dragOrigin.reset(); // crop drags hold nothing
    else
        end();
    emit changed();
}

void CanvasImageOverlay::click(const Target& target)
{
    switch (target.kind) {
    case Target::Kind::background:
        // While cropping, a click beside the picture keeps the selection, since the crop chrome
        // belongs to the selected picture. The host hears of the tap either way.
        if (!m_cropping)
            m_host.setSelectedImage(std::nullopt);
        m_host.onBackgroundTap();
        emit changed();
        break;
    case Target::Kind::body:
        m_host.setSelectedImage(target.id);
        emit changed();
        break;
    case Target::Kind::outline:
    case Target::Kind::resizeHandle:
    case Target::Kind::cropWindow:
    case Target::Kind::cropHandle:
        break;
    }
}

// Gets the whole way from the press to the pointer, not the step since the last call.
void CanvasImageOverlay::dragChanged(const Target& target, QPointF translation)
{
    switch (target.kind) {
    case Target::Kind::body:
    case Target::Kind::outline:
        moveChanged(target.id, translation);
        break;
    case Target::Kind::resizeHandle:
        resizeChanged(target.id, target.handle, translation);
        break;
    case Target::Kind::cropWindow:
        cropChanged(target.id, std::nullopt, translation);
        break;
    case Target::Kind::cropHandle:
        cropChanged(target.id, target.handle, translation);
        break;
    case Target::Kind::background:
        break;
    }
}

// Does its work once per drag: resizeChanged() calls it at every step, and a second snapshot would
// make the translation count twice. It has to run before the picture's frame is changed.
void CanvasImageOverlay::begin(const CanvasImage& picture)
{
    if (m_dragOrigin)
        return;
    m_dragOrigin = picture;
    m_holding = true;
    m_controller.hold(kImageKey);
}

void CanvasImageOverlay::end()
{
    m_dragOrigin.reset();
    // Background drags arrive here too without having begun anything, and must not release a hold
    // they never took.
    if (!m_holding)
        return;
    ScreenshotCanvas canvas = m_host.canvas();
    // A resize leaves an automatic arrangement switched on, so the pictures are laid out again
    // around the new size. After a move the arrangement is already free and nothing is shifted.
    if (canvas.arrangement != CanvasArrangement::free) {
        canvas.applyArrangement();
        write(canvas);
    }
    // Let go after the last write, so that the new arrangement still falls within the hold.
    m_holding = false;
    m_controller.release(kImageKey);
}

// The first step takes the snapshot, selects the picture and frees the arrangement; later steps
// just place the frame. If the picture has vanished from the canvas during the drag, nothing
// happens.
void CanvasImageOverlay::moveChanged(const QUuid& id, QPointF translation)
{
    ScreenshotCanvas canvas = m_host.canvas();
    CanvasImage* picture = find(canvas, id);
    if (!picture)
        return;
    if (!m_dragOrigin) {
        begin(*picture);
        if (m_host.selectedImage() != id)
            m_host.setSelectedImage(id);
        // Moving a picture by hand ends any automatic arrangement.
        canvas.arrangement = CanvasArrangement::free;
    }
    picture->frame.moveTopLeft(m_dragOrigin->frame.topLeft() + pixelsPerPoint() * translation);
    write(canvas);
}

// Keeps the proportions and the side opposite the handle. Take a frame of 400 by 200, two canvas
// pixels per point, and the bottom right corner dragged by (10, 30): the width asks for 420, the
// height for 260 and so for a width of 520. The larger wins, giving 520 by 260 with the top left
// corner in place.
void CanvasImageOverlay::resizeChanged(const QUuid& id, QPointF handle, QPointF translation)
{
    ScreenshotCanvas canvas = m_host.canvas();
    CanvasImage* picture = find(canvas, id);
    if (!picture)
        return;
    begin(*picture);
    const QRectF f = m_dragOrigin->frame;
    const double k = pixelsPerPoint();
    // Floored, so that a frame without width does not give an infinite height.
    const double aspect = std::max(f.width() / atLeastOne(f.height()), 0.0001);
    // The smallest side is set in overlay points, so it looks the same at every zoom and is turned
    // into canvas pixels here.
    const double minimum = kMinimumSide * k;
    // At a left or top handle, dragging outwards is a negative translation, hence the changed
    // sign. The middle handles get a value for their idle axis too, but the branches below do not
    // use it.
    const double dx = (handle.x() == 1 ? k : -k) * translation.x();
    const double dy = (handle.y() == 1 ? k : -k) * translation.y();
    double w = 0;
    double v = 0;
    if (handle.x() == 0.5) {
        v = std::max(f.height() + dy, minimum);
        w = aspect * v;
    } else {
        w = std::max(f.width() + dx, minimum);
        // At a corner either axis may enlarge the picture, whichever asks for more.
        if (handle.y() != 0.5)
            w = std::max(w, aspect * (f.height() + dy));
        v = w / aspect;
    }
    // Finds where a side starts: a handle at 1 keeps the near edge, one at 0 the far edge, and one
    // at 0.5 grows the picture evenly about its centre.
    const auto origin = [](double h, double min, double mid, double max, double side) {
        return h == 1 ? min : h == 0 ? max - side : mid - side / 2;
    };
    picture->frame = QRectF(origin(handle.x(), f.left(), f.center().x(), f.right(), w),
        origin(handle.y(), f.top(), f.center().y(), f.bottom(), v), w, v);
    write(canvas);
}

// Works in fractions of the uncropped picture, 0 to 1. With a crop from 0.2 to 0.8 and the full
// picture 500 wide on the stage, dragging the window by 150 asks for 0.3 but is stopped at 0.2,
// which gives 0.4 to 1.
void CanvasImageOverlay::cropChanged(const QUuid& id, std::optional<QPointF> handle, QPointF translation)
{
    ScreenshotCanvas canvas = m_host.canvas();
    CanvasImage* picture = find(canvas, id);
    if (!picture)
        return;
    // Crop drags take their snapshot without begin(), so there is no hold to release and no
    // arrangement to apply afterwards.
    if (!m_dragOrigin)
        m_dragOrigin = *picture;
    const QRectF c = m_dragOrigin->crop;
    const QRectF full = cropGeometry(*picture).full;
    double dx = translation.x() / atLeastOne(full.width());
    double dy = translation.y() / atLeastOne(full.height());
    double left = c.left();
    double top = c.top();
    double right = c.right();
    double bottom = c.bottom();
    if (!handle) {
        // The window keeps its size and stops at the picture's edges.
        dx = std::min(std::max(dx, -c.left()), 1 - c.right());
        dy = std::min(std::max(dy, -c.top()), 1 - c.bottom());
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    } else {
        // The picture's edge is applied first and the minimum size last, so the window stays at
        // least kMinimumCrop wide and high. A corner handle passes through one test for each axis;
        // a middle handle matches on one axis alone.
        if (handle->x() == 0)
            left = std::min(c.right() - kMinimumCrop, std::max(0.0, c.left() + dx));
        if (handle->x() == 1)
            right = std::max(std::min(c.right() + dx, 1.0), left + kMinimumCrop);
        if (handle->y() == 0)
            top = std::min(c.bottom() - kMinimumCrop, std::max(0.0, c.top() + dy));
        if (handle->y() == 1)
            bottom = std::max(std::min(c.bottom() + dy, 1.0), top + kMinimumCrop);
    }
    picture->setCrop(QRectF(left, top, right - left, bottom - top));
    write(canvas);
}

// An unchanged canvas is not sent on, so pointer moves that end in the same frame, as at a limit,
// cause neither a store nor a repaint.
void CanvasImageOverlay::write(const ScreenshotCanvas& canvas)
{
    if (canvas == m_host.canvas())
        return;
    m_host.setCanvas(canvas);
    emit changed();
}

void CanvasImageOverlay::paint(QPainter& painter) const
{
    const std::optional<CanvasImage> chosen = selected();
    if (!chosen)
        return;
    // The painter belongs to the caller, so its pen, brush, font and hints are put back at the
    // end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_cropping)
        paintCrop(painter, *chosen);
    else
        paintSelection(painter, *chosen);
    painter.restore();
}

void CanvasImageOverlay::paintSelection(QPainter& painter, const CanvasImage& picture) const
{
    const QColor accent = Palette::current().accent;
    const QRectF box = stageRect(picture.frame);
    strokeInside(painter, box, accent, kOutlineWidth);

    const QRectF chip = chipRect(picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(chip, kChipRadius, kChipRadius);
    painter.setPen(Qt::white);
    painter.setFont(chipFont());
    painter.drawText(chip, Qt::AlignCenter, chipText(picture));

    for (const QPointF handle : kHandles) {
        // Drawn at handleSize, while targets() uses handleTouchSize around the same centre; the
        // two can be set apart without moving the handles.
        const QRectF square = handleRect(box, handle, m_metrics.handleSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(square);
        strokeInside(painter, square, accent, kHandleBorder);
    }
}

void CanvasImageOverlay::paintCrop(QPainter& painter, const CanvasImage& picture) const
{
    const CropGeometry geometry = cropGeometry(picture);
    QPainterPath full;
    full.addRect(geometry.full);
    QPainterPath kept;
    // With the default odd-even rule, the part of a caption lying over the crop window would count
    // as outside and be dimmed.
    kept.setFillRule(Qt::WindingFill);
    kept.addRect(geometry.visible);
    // The captions are drawn above the pictures, so the dimming of the cropped-away part, laid over the whole drawn
    // canvas, leaves them out: a caption over that part stays as bright as it is without the crop tool.
    for (const Annotation& annotation : m_controller.canvas().annotations) {
        if (annotation.kind != AnnotationKind::text)
            continue;
        const std::optional<QRectF> unit = m_controller.captionUnitRect(annotation.id);
        // A caption without a place in the drawn scene has nothing to leave out.
        if (!unit)
            continue;
        const QRectF box(unit->x() * m_size.width(), unit->y() * m_size.height(), unit->width() * m_size.width(),
            unit->height() * m_size.height());
        const double fontSize
            = CaptionLayout::fontSize(annotation.size, m_controller.annotationSizeScale(), m_size.height());
        // Follows the rounding of the caption's backdrop, which grows with the font; without a
        // backdrop the corners are square.
        const double radius = annotation.backdrop ? CaptionLayout::kBackdropRadius * fontSize : 0;
        kept.addRoundedRect(box, radius, radius);
    }
    painter.fillPath(full.subtracted(kept), QColor::fromRgbF(0, 0, 0, float(kDimming)));

    strokeInside(painter, geometry.visible, Qt::white, kOutlineWidth);

    painter.setPen(Qt::NoPen);
    for (const QPointF handle : kHandles) {
        const double side = isEdgeCentre(handle) ? kCropEdgeHandle : kCropCornerHandle;
        const QRectF square = handleRect(geometry.visible, handle, side);
        // A soft shadow of radius 1 around the square, so it shows on a white picture too.
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(kCropHandleShadow / 2)));
        // Two stacked squares make the shadow fall off: the outer ring has half the strength,
        // 0.165, and where both overlap they add up to about 0.3.
        painter.drawRect(square.adjusted(-1, -1, 1, 1));
        painter.drawRect(square.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.setBrush(Qt::white);
        painter.drawRect(square);
    }
}

} // namespace tavrin
