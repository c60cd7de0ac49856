/*
 * Paints a menu-like row from its two ends inwards and reports clicks. The symbol and the shortcut
 * take their room first and the title gets what is left, shortened with an ellipsis when it is too
 * long. Enter and leave events only switch the hover flag and ask for a repaint, with no
 * animation.
 */
#include "MenuPanel/PanelRow.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Support/PlainText.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin {

namespace {

constexpr int kInset = 6;
constexpr int kSpacing = 9;
constexpr int kSymbolFrame = 18;
constexpr int kSymbolSide = 13;
constexpr double kRadius = 6;

} // namespace

PanelRow::PanelRow(QString title, QString symbol, QString shortcut, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_symbol(std::move(symbol))
    , m_shortcut(std::move(shortcut))
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_title);
}

QSize PanelRow::sizeHint() const
{
    return QSize(200, kHeight);
}

void PanelRow::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void PanelRow::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void PanelRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The button has to come up inside the row, so moving away before letting go calls the click
    // off.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void PanelRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : 0.4);
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CaptureStyle::hoverFill());
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    // x is the left edge of the next part. With a symbol the title starts at 6 + 18 + 9 = 33,
    // without one at 6.
    double x = kInset;
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(QRectF(x + (kSymbolFrame - kSymbolSide) / 2.0, (height() - kSymbolSide) / 2.0, kSymbolSide,
                               kSymbolSide),
            Icons::tinted(m_symbol, CaptureStyle::primary(), kSymbolSide, devicePixelRatioF()), QRectF());
        x += kSymbolFrame + kSpacing;
    }
    const QFont shortcutFont = lookFont(12);
    // Measured in the font it is drawn with; the title's width below depends on it.
    const int shortcutWidth = m_shortcut.isEmpty() ? 0 : QFontMetrics(shortcutFont).horizontalAdvance(m_shortcut);
    const double right = width() - kInset;
    if (!m_shortcut.isEmpty()) {
        painter.setFont(shortcutFont);
        painter.setPen(CaptureStyle::tertiary());
        painter.drawText(QRectF(right - shortcutWidth, 0, shortcutWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
            m_shortcut);
    }
    const QFont titleFont = lookFont(13);
    painter.setFont(titleFont);
    painter.setPen(CaptureStyle::primary());
    // In a row 200 px wide with a symbol and a 30 px shortcut, right is 194 and the title gets 194
    // - 33 - 30 - 9 = 122 px. The gap is taken off only when there is a shortcut.
    const double titleWidth = right - x - (shortcutWidth ? shortcutWidth + kSpacing : 0);
    // The title passes through PlainText::oneLine() before it is measured, so the ellipsis is
    // worked out on the text that is drawn.
    painter.drawText(QRectF(x, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(PlainText::oneLine(m_title), Qt::ElideRight, int(titleWidth)));
}

} // namespace tavrin
