/*
 * Draws one screen's part of the display choice and reports clicks and the confirming key through
 * callbacks. The view does not change the selection itself: whoever sets onChoose has to update
 * selected, which decides between frame and shade. With nothing selected, the screen counts as not
 * chosen.
 */
#include "Overlays/DisplayConfirmView.h"

#include <QMouseEvent>
#include <QPainter>

namespace tavrin {

DisplayConfirmView::DisplayConfirmView(SelectionAction action, uint32_t displayID)
    : SelectionStageView(action, displayID)
{
    setCursor(Qt::ArrowCursor);
}

void DisplayConfirmView::startFromKeyboard()
{
    // A view the overlay has closed picks nothing more: a key typed just after the pick may still reach it.
    if (selected && onStart && isVisible())
        onStart(*selected);
}

void DisplayConfirmView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBackground(painter);
    if (chosen()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 59, 48, 217), 6));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 6 px pen, so the frame is not cut at the screen's edge.
        painter.drawRect(QRectF(rect()).adjusted(3, 3, -3, -3));
        return;
    }
    drawShade(painter, 0.55, std::nullopt);
    drawBadge(painter, QStringLiteral("Click to record this display instead"), QRectF(rect()).center());
}

void DisplayConfirmView::mousePressEvent(QMouseEvent*)
{
    // A click on the screen already chosen does nothing.
    if (!chosen() && onChoose)
        onChoose(displayID());
}

void DisplayConfirmView::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(chosen() || startBarContains(event->position()) ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

} // namespace tavrin
