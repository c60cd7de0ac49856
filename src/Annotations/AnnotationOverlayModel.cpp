/*
 * Turns pointer input over a preview into edits of the host's annotation list. A press is
 * hit-tested against targets rebuilt from the current time, selection and modes; later moves go by
 * the pressed target's kind to a drag handler, which computes new stored points and sends a
 * changed copy of the whole list through update and write. The handlers start again from
 * m_dragOrigin on each move, so that origin, the press and the gesture key must last until
 * cancelDrag clears them. Each write ends in surfaceChanged, which closes a caption editor that
 * has lost its caption and tells the view to redraw.
 */
#include "Annotations/AnnotationOverlayModel.h"

#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Timeline/TimelineModel.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Each axis is limited on its own, so a point beyond a corner lands on that corner: (1.2, -0.1)
// becomes (1, 0).
QPointF clampedUnit(QPointF point)
{
    return { std::clamp(point.x(), 0.0, 1.0), std::clamp(point.y(), 0.0, 1.0) };
}

// A rectangle around the same centre, at least `minimum` on each side.
QRectF atLeast(const QRectF& rect, double minimum)
{
    // The sides grow separately: with a minimum of 24, a box of 100 × 4 becomes 100 × 24, which
    // keeps a flat arrow easy to click.
    const QSizeF size(std::max(rect.width(), minimum), std::max(rect.height(), minimum));
    return { rect.center() - QPointF(size.width() / 2, size.height() / 2), size };
}

// Zero counts as positive, so a resize always has a direction on both axes.
double signOf(double value)
{
    return value < 0 ? -1 : 1;
}

const QString moveAnnotation = QStringLiteral("Move Annotation");
const QString resizeAnnotation = QStringLiteral("Resize Annotation");
const QString moveCaption = QStringLiteral("Move Caption");
const QString addAnnotation = QStringLiteral("Add Annotation");
const QString editText = QStringLiteral("Edit Text");

} // namespace

bool OverlayTarget::contains(QPointF point) const
{
    if (kind != Kind::tailHandle && kind != Kind::headHandle)
        return rect.contains(point);
    // Compares squared lengths. With a 28-point square the radius is 14, so a point 10 right of
    // and 10 below the centre misses: 200 is more than 196, although the square holds it.
    const QPointF d = point - rect.center();
    const double radius = rect.width() / 2;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

AnnotationOverlayModel::AnnotationOverlayModel(
    AnnotationOverlayHost host, AnnotationCanvas& canvas, Metrics metrics, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_canvas(canvas)
    , m_metrics(metrics)
{
}

AnnotationOverlayModel::~AnnotationOverlayModel()
{
    // With a drag under way this calls endInteraction on the canvas and emits changed, so the
    // canvas must still be alive here.
    cancelDrag();
}

void AnnotationOverlayModel::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    // Stored points are fractions of the frame, so a new size changes only the scale and rewrites
    // no annotation.
    m_size = size;
    emit changed();
}

void AnnotationOverlayModel::setDrawingTool(std::optional<AnnotationKind> tool)
{
    if (tool == m_drawingTool)
        return;
    // Leaving drawing mode mid-drag: the drag's release may never come, so the drawing is finished here.
    if (!tool && (m_drawingID || (m_press && m_press->target.kind == OverlayTarget::Kind::drawing)))
        cancelDrag();
    m_drawingTool = tool;
    emit drawingToolChanged();
    emit changed();
}

void AnnotationOverlayModel::setEditingCaption(std::optional<QUuid> id)
{
    if (id == m_editingCaption)
        return;
    m_editingCaption = id;
    // One key per editing session lets all its typing count as one gesture. Closing the editor
    // needs no new key, because setEditedText does nothing without an edited caption.
    if (id)
        m_editKey = m_host.newGestureKey();
    emit editingCaptionChanged();
    emit changed();
}

void AnnotationOverlayModel::setEditingText(bool editing)
{
    if (editing == m_isEditingText)
        return;
    m_isEditingText = editing;
    emit editingTextChanged(editing);
}

QPointF AnnotationOverlayModel::point(QPointF stored, const Annotation& annotation) const
{
    // An anchored annotation is converted at the canvas's current time, so the same stored point
    // can land elsewhere at another time. On an 800 × 600 overlay, unit (0.5, 0.25) becomes (400,
    // 150).
    const QPointF unit
        = annotation.anchoredToContent ? m_canvas.outputUnit(stored, m_canvas.currentTime()) : stored;
    return { unit.x() * m_size.width(), unit.y() * m_size.height() };
}

QPointF AnnotationOverlayModel::stored(QPointF point, const Annotation& annotation) const
{
    const double w = m_size.width();
    const double h = m_size.height();
    // The size checks avoid a division by zero, and by the -1 that a default QSizeF holds before
    // setSize is called. At a width of 800, x = 900 gives 1.125 and is clamped to 1.
    QPointF unit = clampedUnit({ w > 1 ? point.x() / w : point.x(), h > 1 ? point.y() / h : point.y() });
    if (annotation.anchoredToContent)
        unit = clampedUnit(m_canvas.contentUnit(unit, m_canvas.currentTime()));
    return unit;
}

QRectF AnnotationOverlayModel::bounds(const Annotation& annotation) const
{
    // The ends may lie in any order, so the rectangle has to be normalised: from (200, 100) to
    // (50, 40) gives a box at (50, 40) of 150 × 60.
    return QRectF(point(annotation.from, annotation), point(annotation.to, annotation)).normalized();
}

std::optional<QPointF> AnnotationOverlayModel::freeCentre(const Annotation& annotation) const
{
    if (m_canvas.placesCaptionsFreely())
        return point(annotation.from, annotation);
    // Here `from` is already in output units, even on an anchored caption, because captionDrag
    // stores it that way. Sending it through point() would convert it a second time.
    if (annotation.placedFreely && !annotation.isSubtitle)
        return QPointF(annotation.from.x() * m_size.width(), annotation.from.y() * m_size.height());
    return std::nullopt;
}

const std::vector<Annotation>& AnnotationOverlayModel::annotations() const
{
    return m_host.annotations();
}

bool AnnotationOverlayModel::isVisible(const Annotation& annotation) const
{
    const double t = m_canvas.currentTime();
    // The end is exclusive: an annotation from 2 to 5 shows at 2 but not at 5, so two that follow
    // each other directly are never both visible.
    return annotation.start <= t && t < annotation.end;
}

std::vector<const Annotation*> AnnotationOverlayModel::visibleShapes() const
{
    // The pointers lead into the list that annotations() refers to, so use them at once and don't
    // keep them across a write.
    std::vector<const Annotation*> shapes;
    for (const Annotation& annotation : annotations()) {
        if (annotation.kind != AnnotationKind::text && isVisible(annotation))
            shapes.push_back(&annotation);
    }
    return shapes;
}

std::vector<const Annotation*> AnnotationOverlayModel::visibleCaptions() const
{
    std::vector<const Annotation*> captions;
    for (const Annotation& annotation : annotations()) {
        if (annotation.kind == AnnotationKind::text && isVisible(annotation))
            captions.push_back(&annotation);
    }
    return captions;
}

std::vector<const Annotation*> AnnotationOverlayModel::selectedShapes() const
{
    std::vector<const Annotation*> shapes = visibleShapes();
    // Starts from the visible shapes, so a selected shape outside its time span gets neither a
    // move region nor handles.
    std::erase_if(shapes, [this](const Annotation* shape) { return !isSelected(shape->id); });
    return shapes;
}

const Annotation* AnnotationOverlayModel::editedCaption() const
{
    if (!m_editingCaption)
        return nullptr;
    for (const Annotation* caption : visibleCaptions()) {
        if (caption->id == *m_editingCaption)
            return caption;
    }
    return nullptr;
}

std::vector<OverlayTarget> AnnotationOverlayModel::targets() const
{
    using Kind = OverlayTarget::Kind;
    std::vector<OverlayTarget> targets;
    for (const Annotation* shape : visibleShapes()) {
        // A selected shape is left out here because it gets a move region further down, as long as
        // no tool is on.
        if (!isSelected(shape->id))
            targets.push_back({ Kind::select, shape->id, atLeast(bounds(*shape), kSelectMinimum) });
    }
    for (const Annotation* caption : visibleCaptions()) {
        // An empty m_editingCaption equals no id, so nothing is skipped when no caption is being
        // edited.
        if (caption->id == m_editingCaption)
            continue;
        const std::optional<QRectF> unit = m_canvas.captionUnitRect(caption->id);
        if (!unit)
            continue;
        const QRectF drawn(unit->x() * m_size.width(), unit->y() * m_size.height(), unit->width() * m_size.width(),
                           unit->height() * m_size.height());
        const double d = kCaptionOutset;
        targets.push_back({ Kind::caption, caption->id, drawn.adjusted(-d, -d, d, d), isSelected(caption->id),
                            caption->isSubtitle ? QStringLiteral("Double-click to edit the text")
                                                : QStringLiteral("Drag to move · double-click to edit the text") });
    }
    // With a tool on, the drawing layer would cover these targets anyway, so they are not built.
    if (!m_drawingTool) {
        const std::vector<const Annotation*> selected = selectedShapes();
        for (const Annotation* shape : selected)
            targets.push_back({ Kind::moveRegion, shape->id, atLeast(bounds(*shape), kMoveRegionMinimum), true });
        // Handles appear for a single selected shape only, since endPointDrag moves one end of one
        // annotation.
        if (selected.size() == 1) {
            const Annotation& shape = *selected.front();
            const bool arrow = shape.kind == AnnotationKind::arrow;
            const double side = m_metrics.handleTouchSize;
            // Centres the hit square on the end point: with a side of 28 it reaches 14 points each
            // way.
            const auto handle = [&](Kind kind, QPointF at, const char* arrowHelp) {
                targets.push_back({ kind, shape.id, QRectF(at - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                    true, arrow ? QString::fromUtf8(arrowHelp) : QStringLiteral("Corner") });
            };
            // Both handles come after the move regions, and the head after the tail. Where they
            // overlap, hitTest therefore prefers the head, then the tail, then the region.
            handle(Kind::tailHandle, point(shape.from, shape), "Arrow tail");
            handle(Kind::headHandle, point(shape.to, shape), "Arrow head");
        }
    }
    const QRectF frame(QPointF(0, 0), m_size);
    if (editedCaption())
        targets.push_back({ Kind::editorBackdrop, {}, frame });
    // Must stay last, so that a press inside the frame draws instead of reaching a caption or the
    // backdrop.
    if (m_drawingTool)
        targets.push_back({ Kind::drawing, {}, frame });
    return targets;
}

std::optional<OverlayTarget> AnnotationOverlayModel::hitTest(QPointF point) const
{
    const std::vector<OverlayTarget> all = targets();
    // Searches from the back because the list runs from the bottom layer to the top; the first
    // match is the topmost target.
    const auto hit = std::find_if(all.rbegin(), all.rend(), [&](const OverlayTarget& t) { return t.contains(point); });
    if (hit == all.rend())
        return std::nullopt;
    return *hit;
}

bool AnnotationOverlayModel::showsCrosshair(QPointF point) const
{
    return m_drawingTool && QRectF(QPointF(0, 0), m_size).contains(point);
}

QString AnnotationOverlayModel::drawingHint(AnnotationKind tool)
{
    switch (tool) {
    case AnnotationKind::arrow:
        return QStringLiteral("Drag from where the arrow starts to what it points at · Esc to cancel");
    case AnnotationKind::freehand:
        return QStringLiteral("Draw on the preview — as many strokes as you like · Esc when done");
    default:
        return QStringLiteral("Drag from corner to corner · Esc to cancel");
    }
}

std::optional<QString> AnnotationOverlayModel::drawingHint() const
{
    if (!m_drawingTool || m_drawingID)
        return std::nullopt;
    return drawingHint(*m_drawingTool);
}

bool AnnotationOverlayModel::press(QPointF point, bool shift)
{
    const std::optional<OverlayTarget> target = hitTest(point);
    if (!target)
        return false;
    // Keeps a copy of the target, so the drag stays with this kind and id even when its own writes
    // change what targets() returns.
    m_press = Press { *target, point, shift };
    return true;
}

void AnnotationOverlayModel::move(QPointF point)
{
    // The second press of a double click has just opened the editor; ignoring its moves keeps a
    // shaky hand from dragging the caption.
    if (!m_press || m_press->afterDoubleClick)
        return;
    // The threshold counts only until it is first reached. After that, a pointer that returns
    // close to its start still updates the annotation.
    if (!m_press->dragging && QLineF(m_press->start, point).length() < m_metrics.dragThreshold)
        return;
    m_press->dragging = true;
    dragChanged(m_press->target, m_press->start, point);
}

void AnnotationOverlayModel::release(QPointF point)
{
    if (!m_press)
        return;
    // A copy is needed because m_press is cleared before the click is handled.
    const Press press = *m_press;
    if (press.dragging) {
        // Applies the release position as the last change; it has to run before endDrag, which
        // clears the press that move() reads.
        move(point);
        endDrag();
        return;
    }
    m_press.reset();
    if (!press.afterDoubleClick)
        click(press.target, press.shift);
}

bool AnnotationOverlayModel::doubleClick(QPointF point, bool shift)
{
    const std::optional<OverlayTarget> target = hitTest(point);
    // Only captions have a double-click action. Elsewhere the second press acts as a normal one,
    // so quick clicks and strokes aren't lost.
    if (!target || target->kind != OverlayTarget::Kind::caption)
        return press(point, shift);
    beginEditing(target->id);
    // Marked as following a double click, so move() ignores it and release() just drops it.
    // Otherwise the release would count as a click, and with Shift held would toggle the
    // selection.
    m_press = Press { *target, point, shift, false, true };
    return true;
}

void AnnotationOverlayModel::click(const OverlayTarget& target, bool shift)
{
    using Kind = OverlayTarget::Kind;
    switch (target.kind) {
    case Kind::select:
    case Kind::caption:
        // With Shift the annotation is added to or taken from the selection; without it, it
        // becomes the whole selection.
        m_host.setSelection(shift ? m_host.selection().toggling(target.id) : TimelineSelection::annotation(target.id));
        emit changed();
        break;
    case Kind::editorBackdrop:
        commitEditing();
        break;
    // These respond to drags only, so a plain click on them leaves the selection as it is.
    case Kind::moveRegion:
    case Kind::tailHandle:
    case Kind::headHandle:
    case Kind::drawing:
        break;
    }
}

void AnnotationOverlayModel::dragChanged(const OverlayTarget& target, QPointF start, QPointF location)
{
    using Kind = OverlayTarget::Kind;
    // Measured from the press and not from the previous move, which fits handlers that start again
    // from the origin each time.
    const QPointF translation = location - start;
    switch (target.kind) {
    case Kind::moveRegion:
        moveDrag(target.id, translation);
        break;
    case Kind::tailHandle:
    case Kind::headHandle:
        endPointDrag(target.id, target.kind == Kind::headHandle, translation);
        break;
    case Kind::caption:
        if (const Annotation* caption = find(target.id); caption && !caption->isSubtitle)
            captionDrag(target.id, translation);
        break;
    case Kind::drawing:
        drawChanged(start, location);
        break;
    // An unselected shape must be clicked before it can be dragged.
    case Kind::select:
    case Kind::editorBackdrop:
        break;
    }
}

void AnnotationOverlayModel::beginInteraction()
{
    // Lets the canvas see one begin per drag, to match the single endInteraction in cancelDrag.
    if (m_interacting)
        return;
    m_interacting = true;
    m_canvas.beginInteraction();
}

void AnnotationOverlayModel::beginGesture(const QString& actionName)
{
    m_gestureName = actionName;
    m_gestureKey = m_host.newGestureKey();
}

std::optional<std::pair<QPointF, QPointF>> AnnotationOverlayModel::startShapeDrag(
    const QUuid& id, const QString& actionName)
{
    const Annotation* shape = find(id);
    if (!shape)
        return std::nullopt;
    // The flag is still off only at the drag's first change, so the gesture gets its name and key
    // once and later writes share them.
    if (!m_interacting) {
        beginInteraction();
        beginGesture(actionName);
    }
    // Keeps the first value for the whole drag, so clamping doesn't add up. An end at 0.9 dragged
    // by 0.3 stops at 1; when the pointer comes back to 0.05 from its start, the end is at 0.95,
    // not 0.75.
    m_dragOrigin = m_dragOrigin.value_or(std::pair { shape->from, shape->to });
    return m_dragOrigin;
}

void AnnotationOverlayModel::moveDrag(const QUuid& id, QPointF translation)
{
    const auto origin = startShapeDrag(id, moveAnnotation);
    if (!origin)
        return;
    // The shift is added in overlay points because the unit axes differ in scale: on an 800 × 400
    // overlay, 80 points are 0.1 across but 0.2 down.
    update(id, [&](Annotation& a) {
        a.from = stored(point(origin->first, a) + translation, a);
        a.to = stored(point(origin->second, a) + translation, a);
    });
}

void AnnotationOverlayModel::endPointDrag(const QUuid& id, bool head, QPointF translation)
{
    const auto origin = startShapeDrag(id, resizeAnnotation);
    if (!origin)
        return;
    update(id, [&](Annotation& a) {
        // `moved` follows the pointer while `other` stays fixed as the opposite corner.
        const QPointF moved = head ? origin->second : origin->first;
        const QPointF other = head ? origin->first : origin->second;
        QPointF target = point(moved, a) + translation;
        // A ratio of 0.001 or less counts as none, which also keeps it from being used as a
        // divisor below.
        if (a.kind == AnnotationKind::image && a.imageAspect > 0.001) {
            // The larger excursion of the pointer wins; width ÷ height stays imageAspect in overlay points.
            const QPointF o = point(other, a);
            const double dx = target.x() - o.x();
            const double dy = target.y() - o.y();
            // With an aspect of 2, dx = 100 and dy = -80, g is the larger of 100 and 160. The
            // corner goes 160 right and 80 up, and 160 / 80 is 2 again.
            const double g = std::max(std::abs(dx), a.imageAspect * std::abs(dy));
            target = QPointF(o.x() + signOf(dx) * g, o.y() + signOf(dy) * g / a.imageAspect);
        }
        (head ? a.to : a.from) = stored(target, a);
    });
}

void AnnotationOverlayModel::captionDrag(const QUuid& id, QPointF translation)
{
    const Annotation* caption = find(id);
    if (!caption)
        return;
    if (!m_interacting) {
        beginInteraction();
        beginGesture(moveCaption);
        // Dragging an unselected caption selects it alone; one already selected leaves a multiple
        // selection intact.
        if (!isSelected(id))
            m_host.setSelection(TimelineSelection::annotation(id));
    }
    if (m_canvas.placesCaptionsFreely()) {
        const auto origin = m_dragOrigin.value_or(std::pair { caption->from, caption->to });
        m_dragOrigin = origin;
        update(id, [&](Annotation& a) { a.from = a.to = stored(point(origin.first, a) + translation, a); });
        return;
    }
    // On the preview a caption's place is in output unit coordinates, whatever its anchoring: the first drag
    // lifts it from where it was drawn, and its drawn box stays inside the frame.
    const std::optional<QRectF> drawn = m_canvas.captionUnitRect(id);
    // The recorded origin has to come first. The first update moves `from`, so reading it again on
    // the next move would add the translation twice.
    QPointF start;
    if (m_dragOrigin)
        start = m_dragOrigin->first;
    else if (caption->placedFreely)
        start = caption->from;
    else if (drawn)
        start = drawn->center();
    else
        return;
    m_dragOrigin = std::pair { start, start };
    // Without a drawn box the half sizes are 0, and only the centre is kept inside the frame.
    const double hw = drawn ? drawn->width() / 2 : 0;
    const double hh = drawn ? drawn->height() / 2 : 0;
    // A start of 0.5 moved by 320 points on a width of 800 gives 0.9; a box 0.4 wide limits it to
    // 0.8, its right edge on the frame's. For a box wider than the frame the limits cross and the
    // outer min decides, a case std::clamp doesn't allow.
    const QPointF p(std::min(1 - hw, std::max(hw, start.x() + translation.x() / std::max(m_size.width(), 1.0))),
                    std::min(1 - hh, std::max(hh, start.y() + translation.y() / std::max(m_size.height(), 1.0))));
    update(id, [&](Annotation& a) {
        // Both points hold the centre. Setting placedFreely makes freeCentre and the next drag
        // read it from there.
        a.from = a.to = p;
        a.placedFreely = true;
    });
}

void AnnotationOverlayModel::drawChanged(QPointF start, QPointF location)
{
    if (!m_drawingTool)
        return;
    // If the annotation has left the list during the drag, the next move starts a new one from the
    // same press point.
    const Annotation* drawing = m_drawingID ? find(*m_drawingID) : nullptr;
    if (!drawing) {
        newDrawing(start, location);
        return;
    }
    if (*m_drawingTool == AnnotationKind::freehand) {
        // The distance is taken in overlay points, so the spacing on screen is the same at every
        // preview size.
        if (!m_stroke.empty() && QLineF(point(m_stroke.back(), *drawing), location).length() < kStrokeSpacing)
            return;
        m_stroke.push_back(stored(location, *drawing));
        update(drawing->id, [this](Annotation& a) { a.setStroke(m_stroke); });
        return;
    }
    const QPointF k = stored(location, *drawing);
    update(drawing->id, [&](Annotation& a) { a.to = k; });
}

void AnnotationOverlayModel::newDrawing(QPointF start, QPointF location)
{
    const AnnotationKind tool = *m_drawingTool;
    beginInteraction();
    // Must come before the write below, so that creating the annotation and every later change of
    // this drag share one key.
    beginGesture(addAnnotation);
    Annotation n = Annotation::placed(tool, m_canvas.currentTime(), m_canvas.duration());
    if (onCreate)
        onCreate(n);
    // Checked after onCreate, which may have changed the times. As the end is exclusive, an
    // annotation from 8 to 10 is invisible at 10, so the playhead goes to 9.95; for a very short
    // one it goes no earlier than the start.
    if (m_canvas.currentTime() >= n.end)
        m_canvas.seek(std::max(n.start, n.end - kSeekMargin));
    // Converted only after onCreate and the seek, because stored() depends on the anchoring and on
    // the current time.
    n.from = stored(start, n);
    n.to = stored(location, n);
    m_stroke.clear();
    if (tool == AnnotationKind::freehand) {
        m_stroke = { n.from, n.to };
        n.setStroke(m_stroke);
    }
    std::vector<Annotation> list = annotations();
    list.push_back(n);
    // Orders the list by start time; being stable, the sort puts the new annotation after those
    // that start at the same moment.
    std::stable_sort(list.begin(), list.end(), [](const Annotation& a, const Annotation& b) { return a.start < b.start; });
    write(std::move(list));
    m_host.setSelection(TimelineSelection::annotation(n.id));
    m_drawingID = n.id;
    emit changed();
}

void AnnotationOverlayModel::endDrag()
{
    // Read first, because cancelDrag clears m_drawingID.
    const bool drew = m_drawingID.has_value();
    cancelDrag();
    // Freehand keeps its tool, so the next press can begin another stroke.
    if (drew && m_drawingTool && *m_drawingTool != AnnotationKind::freehand)
        setDrawingTool(std::nullopt);
}

void AnnotationOverlayModel::cancelDrag()
{
    // Makes repeated calls harmless: with nothing under way, no signal is sent.
    if (!m_press && !m_interacting && !m_drawingID)
        return;
    if (m_interacting) {
        // Cleared before the call, so that a call back into cancelDrag from the canvas can't end
        // the interaction twice.
        m_interacting = false;
        m_canvas.endInteraction();
    }
    // Only the drag's state is dropped. Changes already written to the host stay, so a cancelled
    // drawing remains in the list.
    m_press.reset();
    m_dragOrigin.reset();
    m_drawingID.reset();
    m_stroke.clear();
    m_gestureKey = 0;
    emit changed();
}

bool AnnotationOverlayModel::escape()
{
    // With both a tool and the editor on, the first Esc leaves the tool and the second closes the
    // editor.
    if (m_drawingTool) {
        setDrawingTool(std::nullopt);
        return true;
    }
    if (m_editingCaption) {
        commitEditing();
        return true;
    }
    return false;
}

void AnnotationOverlayModel::beginEditing(const QUuid& id)
{
    // The canvas call is a toggle, so without this check it would start a paused preview.
    if (m_canvas.isPlaying())
        m_canvas.togglePlayback();
    m_host.setSelection(TimelineSelection::annotation(id));
    setEditingCaption(id);
    emit changed();
}

void AnnotationOverlayModel::setEditedText(const QString& text)
{
    const Annotation* caption = editedCaption();
    // Unchanged text writes nothing, so it can't add an empty step.
    if (!caption || caption->text == text)
        return;
    const QString previousName = m_gestureName;
    const quint64 previousKey = m_gestureKey;
    // write() takes its name and key from these members, so the editing session's values are
    // swapped in for one update and the previous ones put back afterwards.
    m_gestureName = editText;
    m_gestureKey = m_editKey;
    update(caption->id, [&](Annotation& a) { a.text = text; });
    m_gestureName = previousName;
    m_gestureKey = previousKey;
}

void AnnotationOverlayModel::surfaceChanged()
{
    // Closing the editor emits changed by itself, so in this case the view hears it twice.
    if (m_editingCaption && !editedCaption())
        setEditingCaption(std::nullopt);
    emit changed();
}

void AnnotationOverlayModel::follow(PreviewController* preview)
{
    // With this object as the receiver, Qt removes the connections when either side is destroyed.
    connect(preview, &PreviewController::currentTimeChanged, this, &AnnotationOverlayModel::surfaceChanged);
    connect(preview, &PreviewController::sceneChanged, this, &AnnotationOverlayModel::surfaceChanged);
    connect(preview, &PreviewController::isPlayingChanged, this, &AnnotationOverlayModel::surfaceChanged);
}

void AnnotationOverlayModel::follow(ProjectDocument* document, TimelineModel* timeline)
{
    connect(document, &ProjectDocument::projectChanged, this, &AnnotationOverlayModel::surfaceChanged);
    connect(timeline, &TimelineModel::selectionChanged, this, &AnnotationOverlayModel::surfaceChanged);
}

const Annotation* AnnotationOverlayModel::find(const QUuid& id) const
{
    const std::vector<Annotation>& list = annotations();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Annotation& a) { return a.id == id; });
    return found == list.end() ? nullptr : &*found;
}

bool AnnotationOverlayModel::isSelected(const QUuid& id) const
{
    return m_host.selection().holdsAnnotation(id);
}

void AnnotationOverlayModel::update(const QUuid& id, const std::function<void(Annotation&)>& change)
{
    // The change is made on a copy, so the host receives only the finished list; an id that is
    // gone leads to no write.
    std::vector<Annotation> list = annotations();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Annotation& a) { return a.id == id; });
    if (found == list.end())
        return;
    change(*found);
    write(std::move(list));
}

void AnnotationOverlayModel::write(std::vector<Annotation> list)
{
    // Callers must have set the gesture name and key beforehand, through beginGesture or as
    // setEditedText does.
    m_host.setAnnotations(std::move(list), m_gestureName, m_gestureKey);
    surfaceChanged();
}

} // namespace tavrin
