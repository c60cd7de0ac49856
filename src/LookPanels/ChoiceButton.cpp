/*
 * Hands all drawing to the owner's function, so the owner calls update() when something that
 * function reads has changed.
 */
#include "LookPanels/ChoiceButton.h"

#include <QPainter>

namespace tavrin {

ChoiceButton::ChoiceButton(QSize size, const QString& name, Painter paint, QWidget* parent)
    : QAbstractButton(parent)
    , m_paint(std::move(paint))
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setToolTip(name);
    setAccessibleName(name);
}

void ChoiceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The function must not be empty: calling an empty std::function throws.
    m_paint(painter, QRectF(rect()));
}

} // namespace tavrin
