/*
 * Draws a button made of a symbol, a title and a framed key hint, and asks for just the width
 * these need. Both sizeHint and paintEvent step from left to right through the same constants,
 * fonts and roundings, so a change in one must be matched in the other. Compact form leaves the
 * title out, and the setters announce a new size whenever the content may have changed it.
 */
#include "Timeline/ShortcutButton.h"

#include "Timeline/TimelineFonts.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineSymbols.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace tavrin {

namespace {

constexpr int kSymbolSide = 12;
constexpr double kGap = 5;
constexpr double kPadding = 7;
constexpr double kHeight = 22;
constexpr double kKeyInsetX = 3;
constexpr double kKeyInsetY = 1;
constexpr double kKeyMinimumWidth = 9;

} // namespace

ShortcutButton::ShortcutButton(const QString& symbol, const QString& title, const QString& key, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_key(key)
{
    setText(title);
    // Tab reaches the button, but a click does not take the focus from the widget that has it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ShortcutButton::setTitle(const QString& title)
{
    if (title == text())
        return;
    // Repaints by itself, so just the new size is left to announce.
    setText(title);
    updateGeometry();
}

void ShortcutButton::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

void ShortcutButton::setCompactKey(const QString& key)
{
    m_compactKey = key;
    updateGeometry();
    update();
}

QSize ShortcutButton::sizeHint() const
{
    const QFontMetricsF title(TimelineFonts::sized(*this, 11, QFont::Normal));
    const QFontMetricsF key(TimelineFonts::sized(*this, 9.5, QFont::DemiBold));
    double width = kPadding + kSymbolSide;
    if (!m_compact)
        width += 4 + std::ceil(title.horizontalAdvance(text()));
    // The key has a minimum width, so a narrow letter still gets a readable frame. At that minimum
    // the compact width is 7 + 12 + 5 + 9 + 6 + 7 = 46.
    width += kGap + std::max(std::ceil(key.horizontalAdvance(shownKey())), kKeyMinimumWidth) + 2 * kKeyInsetX
        + kPadding;
    return QSize(int(std::ceil(width)), int(kHeight));
}

bool ShortcutButton::event(QEvent* event)
{
    // Enter and leave reach a disabled widget too; the hover preview needs them either way.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const bool inside = event->type() == QEvent::Enter;
        // Repaints and emits on a real change, so a repeated Enter is not announced twice.
        if (inside != m_inside) {
            m_inside = inside;
            update();
            emit hovered(inside);
        }
    }
    return QAbstractButton::event(event);
}

void ShortcutButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Pressed wins over hover. The pointer is followed on a disabled button too, hence the
    // isEnabled test, which keeps the hover shade off it.
    const double fill = isDown() ? 0.9 : (m_inside && isEnabled() ? 0.7 : 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TimelinePalette::withAlpha(TimelinePalette::quaternary(), fill));
    painter.drawRoundedRect(box, 5, 5);

    double x = kPadding;
    const QColor primary = TimelinePalette::foreground();
    const QPixmap symbol = TimelineSymbols::pixmap(m_symbol, kSymbolSide, devicePixelRatioF(), primary);
    if (!symbol.isNull())
        painter.drawPixmap(QPointF(x, (height() - kSymbolSide) / 2.0), symbol);
    // Advances even when there is no pixmap, so the title stays where sizeHint reckoned with it.
    x += kSymbolSide;
    if (!m_compact) {
        const QFont font = TimelineFonts::sized(*this, 11, QFont::Normal);
        painter.setFont(font);
        painter.setPen(primary);
        const double width = std::ceil(QFontMetricsF(font).horizontalAdvance(text()));
        // The rectangle has a point to spare for the text, while x advances by the measured width
        // alone, as in sizeHint.
        painter.drawText(QRectF(x + 4, 0, width + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        x += 4 + width;
    }
    x += kGap;

    const QFont keyFont = TimelineFonts::sized(*this, 9.5, QFont::DemiBold);
    const QFontMetricsF keyMetrics(keyFont);
    const QString key = shownKey();
    const double keyWidth = std::max(std::ceil(keyMetrics.horizontalAdvance(key)), kKeyMinimumWidth);
    // Centred on the text's height: with 12 points of text in a height of 22, the frame starts at
    // 4 and is 14 high, leaving 4 below.
    const QRectF hint(x, (height() - keyMetrics.height()) / 2 - kKeyInsetY, keyWidth + 2 * kKeyInsetX,
        keyMetrics.height() + 2 * kKeyInsetY);
    painter.setFont(keyFont);
    painter.setPen(TimelinePalette::secondary());
    painter.drawText(hint, Qt::AlignCenter, key);
    painter.setPen(QPen(TimelinePalette::withAlpha(TimelinePalette::secondary(), 0.45), 0.75));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the 0.75 pen, so the stroke's outer edge lies on the hint's rectangle.
    painter.drawRoundedRect(hint.adjusted(0.375, 0.375, -0.375, -0.375), 3, 3);
}

} // namespace tavrin
