/*
 * Feeds mouse events to a RegionSelection as press, drag and release, and paints from what it then
 * holds. The area stays in view coordinates until startFromKeyboard shifts it to global ones for
 * onStart, which both the Start bar and a finished screenshot drag go through. A press hides the
 * bar, and a release brings it back if an area is left, so the bar never shows during a drag.
 */
#include "Overlays/RegionSelectionView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {

Qt::CursorShape resizeCursor(const RegionSelection::Edges& edges)
{
    // Opposite corners share a diagonal, so top-left and bottom-right get the same shape. Corners
    // are tested before single edges, since a corner has two flags set.
    if ((edges.left && edges.top) || (edges.right && edges.bottom))
        return Qt::SizeFDiagCursor;
    if ((edges.left && edges.bottom) || (edges.right && edges.top))
        return Qt::SizeBDiagCursor;
    if (edges.left || edges.right)
        return Qt::SizeHorCursor;
    // Reached with top or bottom alone; an Edges with no flag set would land here too, so callers
    // pass one only when an edge is hit.
    return Qt::SizeVerCursor;
}

} // namespace

RegionSelectionView::RegionSelectionView(SelectionAction action, uint32_t displayID, const QSize& size)
    : SelectionStageView(action, displayID)
    , m_region(QRectF(QPointF(), QSizeF(size)))
{
    resize(size);
    setCursor(Qt::CrossCursor);
}

void RegionSelectionView::resizeEvent(QResizeEvent*)
{
    // A resize event to the size the region already has, as after construction, keeps the area;
    // another size starts an empty region.
    if (m_region.bounds() != QRectF(rect())) {
        m_region = RegionSelection(QRectF(rect()));
        hideStartBar();
    }
}

void RegionSelectionView::clearSelection()
{
    m_region.clear();
    hideStartBar();
    update();
}

void RegionSelectionView::startFromKeyboard()
{
    // A view the overlay has closed picks nothing more: a key typed just after the pick may still reach it.
    if (!m_region.selection() || !onStart || !isVisible())
        return;
    // With the view at (1920, 0), an area at (100, 50) becomes (2020, 50) before it is made
    // integral.
    onStart(OverlayGeometry::integral(m_region.selection()->translated(QPointF(geometry().topLeft()))));
}

void RegionSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pointer = event->position();
    if (m_region.press(event->position()) && onBegin)
        onBegin();
    hideStartBar();
    updateCursor();
    update();
}

void RegionSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    // The cursor is left alone during a gesture, so a resize shape stays even when the pointer
    // runs off the edge.
    if (m_region.gesture()) {
        m_region.drag(event->position());
        m_pointer = event->position();
        update();
        return;
    }
    m_pointer = event->position();
    updateCursor();
    if (!m_region.selection())
        update(); // the crosshair follows the pointer
}

void RegionSelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_region.gesture())
        return;
    // The release point counts as a last drag, so the area ends there even if no move event
    // reported it.
    m_region.drag(event->position());
    const bool produced = m_region.release();
    if (produced && action() == SelectionAction::screenshot) {
        startFromKeyboard();
        return;
    }
    if (const auto& area = m_region.selection()) {
        QPointer<RegionSelectionView> self(this);
        showStartBar(QStringLiteral("Drag the corners or edges to resize, or the area to move it  \u00b7  Return to start"),
            OverlayGeometry::Placement::below(*area), [self] {
                if (self)
                    self->startFromKeyboard();
            });
    }
    updateCursor();
    update();
}

void RegionSelectionView::updateCursor()
{
    Qt::CursorShape shape = Qt::CrossCursor;
    const auto& area = m_region.selection();
    // The order matters: the bar can lie over the area, and a point on an edge also counts as
    // inside it, so the bar goes before the edges and the edges before the open hand.
    if (m_region.moving())
        shape = Qt::ClosedHandCursor;
    else if (startBarContains(m_pointer))
        shape = Qt::ArrowCursor;
    else if (!area)
        shape = Qt::CrossCursor;
    else if (const auto edges = RegionSelection::edges(m_pointer, *area))
        shape = resizeCursor(*edges);
    else if (area->contains(m_pointer))
        shape = Qt::OpenHandCursor;
    setCursor(shape);
}

std::optional<QRectF> RegionSelectionView::sizeBadgeRect() const
{
    const auto& area = m_region.selection();
    if (!area || area->isEmpty())
        return std::nullopt;
    return OverlayGeometry::areaBadgeRect(badgeTextSize(pixelSizeText(*area)), *area, QRectF(rect()), startBarFrame());
}

void RegionSelectionView::drawHandles(QPainter& painter, const QRectF& area) const
{
    const QPointF points[] = { area.topLeft(), QPointF(area.center().x(), area.top()), area.topRight(),
        QPointF(area.right(), area.center().y()), area.bottomRight(), QPointF(area.center().x(), area.bottom()),
        area.bottomLeft(), QPointF(area.left(), area.center().y()) };
    painter.setPen(QPen(QColor(0, 0, 0, 89), 1));
    painter.setBrush(Qt::white);
    // Each handle is centred on its point: one at (100, 100) spans 95 to 105 both ways.
    for (const QPointF& point : points)
        painter.drawRoundedRect(QRectF(point.x() - 5, point.y() - 5, 10, 10), 2.5, 2.5);
}

void RegionSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBackground(painter);
    const auto& area = m_region.selection();
    drawShade(painter, 0.40, area);
    if (area && !area->isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a unit outwards puts the line just outside the area: a left edge at 100 is drawn
        // from 99 to 100.
        painter.drawRect(area->adjusted(-0.5, -0.5, 0.5, 0.5));
        if (!m_region.creating())
            drawHandles(painter, *area);
        // sizeBadgeRect has a value here, as it tests for the same non-empty area as this branch.
        drawBadge(painter, pixelSizeText(*area), *sizeBadgeRect());
        return;
    }
    painter.setPen(QPen(QColor(255, 255, 255, 140), 1));
    painter.drawLine(QPointF(m_pointer.x() + 0.5, 0), QPointF(m_pointer.x() + 0.5, height()));
    painter.drawLine(QPointF(0, m_pointer.y() + 0.5), QPointF(width(), m_pointer.y() + 0.5));
    drawBadge(painter, SelectionTexts::areaHint(action()), QRectF(rect()).center());
}

} // namespace tavrin
