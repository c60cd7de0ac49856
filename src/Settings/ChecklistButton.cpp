/*
 * A capsule-shaped push button that paints itself in white with black text when prominent, or as a
 * faint white tint with white text otherwise. The constructor sets the font before it fixes the
 * size, because sizeHint() measures the title with that font; a later change of text or font does
 * not resize it.
 */
#include "Settings/ChecklistButton.h"

#include "Controls/Look.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin {

ChecklistButton::ChecklistButton(const QString& title, bool prominent, QWidget* parent)
    : QPushButton(title, parent)
    , m_prominent(prominent)
{
    setFont(lookFont(12, QFont::DemiBold));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QSize ChecklistButton::sizeHint() const
{
    // 12 pixels on each side of the title: a 60-pixel text gives 84 x 26.
    return { fontMetrics().horizontalAdvance(text()) + 24, 26 };
}

void ChecklistButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const bool hovered = isEnabled() && underMouse();
    QColor fill = Qt::white;
    fill.setAlphaF(m_prominent ? (hovered ? 0.85 : 1.0) : (hovered ? 0.20 : 0.12));
    // The half-pixel inset keeps the smoothed edge inside the widget; at 26 pixels high the
    // capsule is 25, with a radius of 12.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(m_prominent ? QColor(Qt::black) : QColor(Qt::white));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace tavrin
