/*
 * Turns presses, moves and releases into one selected rectangle inside fixed bounds. press() picks
 * the gesture and stores its starting data in m_drag, drag() recomputes the selection from that
 * data, and release() settles the result and ends the gesture. A drag without a preceding press
 * does nothing.
 */
#include "Overlays/RegionSelection.h"

#include "Overlays/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

RegionSelection::RegionSelection(const QRectF& bounds)
    : m_bounds(bounds)
{
}

std::optional<RegionSelection::Edges> RegionSelection::edges(const QPointF& p, const QRectF& r)
{
    // The range is grown by the reach so that a corner can be grabbed from outside: a point 5 left
    // of and 5 above the top-left corner yields both left and top.
    const bool inX = r.left() - handleReach <= p.x() && p.x() <= r.right() + handleReach;
    const bool inY = r.top() - handleReach <= p.y() && p.y() <= r.bottom() + handleReach;
    const double dLeft = std::abs(p.x() - r.left());
    const double dRight = std::abs(p.x() - r.right());
    const double dTop = std::abs(p.y() - r.top());
    const double dBottom = std::abs(p.y() - r.bottom());
    Edges found;
    if (inY && std::min(dLeft, dRight) <= handleReach) {
        // Choosing the nearer side keeps left and right from both being set on a rectangle
        // narrower than twice the reach.
        found.right = dLeft > dRight;
        found.left = !found.right;
    }
    if (inX && std::min(dTop, dBottom) <= handleReach) {
        found.top = dBottom > dTop;
        found.bottom = !found.top;
    }
    if (found == Edges{})
        return std::nullopt;
    return found;
}

QRectF RegionSelection::resize(const QRectF& r, const Edges& edges, const QPointF& p)
{
    // Dragging the left edge of a 100 to 300 span to 290 stops at 284, which keeps 16 points; the
    // edge never crosses to the other side.
    const double left = edges.left ? std::min(p.x(), r.right() - minimumSide) : r.left();
    const double top = edges.top ? std::min(p.y(), r.bottom() - minimumSide) : r.top();
    const double right = edges.right ? std::max(p.x(), left + minimumSide) : r.right();
    const double bottom = edges.bottom ? std::max(p.y(), top + minimumSide) : r.bottom();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF RegionSelection::clamped(const QPointF& p) const
{
    // The pointer on the last column or row of pixels stands on the far edge: the area reaches to the bounds'
    // end, so a drag from corner to corner takes the whole screen.
    const auto along = [](double v, double low, double high) {
        // With a far edge at 1920, a pointer at 1919 counts as 1920.
        return v >= high - 1 ? high : std::clamp(v, low, high);
    };
    return QPointF(along(p.x(), m_bounds.left(), m_bounds.right()), along(p.y(), m_bounds.top(), m_bounds.bottom()));
}

bool RegionSelection::press(const QPointF& p)
{
    // Edges come before the inside, so a press just inside an edge resizes.
    if (m_selection) {
        if (const auto grabbed = edges(p, *m_selection)) {
            m_drag = Resizing{ *grabbed, *m_selection };
            return false;
        }
        if (m_selection->contains(p)) {
            m_drag = Moving{ p, *m_selection };
            return false;
        }
    }
    // The old selection is copied into the gesture before it is reset, so release() can bring it
    // back.
    m_drag = Creating{ clamped(p), m_selection };
    m_selection.reset();
    return true;
}

void RegionSelection::drag(const QPointF& p)
{
    if (!m_drag)
        return;
    const QPointF pointer = clamped(p);
    if (const auto* creating = std::get_if<Creating>(&*m_drag)) {
        m_selection = QRectF(creating->anchor, pointer).normalized();
    } else if (const auto* resizing = std::get_if<Resizing>(&*m_drag)) {
        m_selection = resize(resizing->original, resizing->edges, pointer);
    } else if (const auto* moving = std::get_if<Moving>(&*m_drag)) {
        // The shift is measured from the press and applied to the original rectangle, so nothing
        // accumulates between events and the area follows the pointer again after being held at an
        // edge.
        QRectF moved = moving->original.translated(pointer - moving->start);
        // The limit keeps the size unchanged: an area 400 wide in bounds ending at 1920 stops at x
        // 1520.
        moved.moveTo(std::min(std::max(moved.x(), m_bounds.left()), m_bounds.right() - moved.width()),
            std::min(std::max(moved.y(), m_bounds.top()), m_bounds.bottom() - moved.height()));
        m_selection = moved;
    }
}

bool RegionSelection::release()
{
    bool produced = false;
    if (m_drag) {
        if (const auto* creating = std::get_if<Creating>(&*m_drag)) {
            // A plain click leaves no selection and also lands here, so it restores the previous
            // area. The size is tested before rounding, so a width of 15.6 counts as too small.
            if (!m_selection || m_selection->width() < minimumSide || m_selection->height() < minimumSide)
                m_selection = creating->previous;
            else
                produced = true;
        }
    }
    m_drag.reset();
    // Whole-number edges are set once the gesture ends, after a move or resize too; during the
    // drag the selection may be fractional.
    if (m_selection)
        m_selection = OverlayGeometry::integral(*m_selection);
    return produced;
}

void RegionSelection::clear()
{
    m_selection.reset();
    // Dropping the gesture also drops the previous area kept in it, so a later release cannot
    // restore it.
    m_drag.reset();
}

} // namespace tavrin
