/*
 * Dims one screen except for a rectangular hole and frames that hole. setHole() keeps the state
 * and asks for a repaint, and paintEvent() draws from it. With translucency the window covers the
 * whole screen; without it outlineRegion() becomes the window's mask, and only the frame is
 * painted.
 */
#include "Overlays/ShadeView.h"

#include "Overlays/FloatingPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {

QColor outlineColor() { return QColor(255, 59, 48, 230); }

} // namespace

ShadeView::ShadeView(const QRect& screen, bool translucent)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
            | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_translucent(translucent)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setGeometry(screen);
}

QRegion ShadeView::outlineRegion() const
{
    // An empty hole, or one that misses the view, has no outline; paintEvent() draws the line
    // under the same condition.
    if (!m_outlined || !m_hole.intersects(QRectF(rect())))
        return QRegion();
    // The 2-point line centred 1.5 points outside the hole: from 0.5 to 2.5 points out.
    const QRect outer = m_hole.adjusted(-2.5, -2.5, 2.5, 2.5).toAlignedRect();
    // The outer edge was widened to whole pixels so that no half-covered pixel of the line is cut
    // off: 97.5 becomes 97, 302.5 becomes 303.
    const QRect inner = m_hole.adjusted(-0.5, -0.5, 0.5, 0.5).toRect();
    return (QRegion(outer) - QRegion(inner)) & QRegion(rect());
}

void ShadeView::setHole(const QRectF& hole, bool outlined)
{
    if (hole == m_hole && outlined == m_outlined)
        return;
    m_hole = hole;
    m_outlined = outlined;
    if (!m_translucent) {
        const QRegion outline = outlineRegion();
        // An empty mask would mean no mask at all: with nothing to show the window stays away.
        if (outline.isEmpty()) {
            // The hole is already stored, so the next one with a visible outline brings the window
            // back.
            hide();
            return;
        }
        setMask(outline);
        if (!isVisible()) {
            show();
            raise();
        }
    }
    update();
}

void ShadeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    const QRectF visible = m_hole.intersected(bounds);
    if (m_translucent) {
        FloatingPanel::clear(painter, rect());
        QPainterPath shade;
        shade.setFillRule(Qt::OddEvenFill);
        shade.addRect(bounds);
        // Under the odd-even rule the hole lies in two rectangles and stays unpainted.
        if (!visible.isEmpty())
            shade.addRect(visible);
        painter.fillPath(shade, QColor(0, 0, 0, 128));
    }
    if (m_outlined && !visible.isEmpty()) {
        painter.setPen(QPen(outlineColor(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_hole.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
}

} // namespace tavrin
