/*
 * Paints the parts of a tool column by hand: buttons, section headings and dividers. A button
 * keeps its active and hovered flags and asks for a repaint when they change; paintEvent then
 * derives all colours and positions from those flags, the pressed state and the fixed frame. A
 * heading measures and draws with one shared font, so its size hint matches its text.
 */
#include "ToolStrip/ToolButton.h"

#include "Timeline/TimelineFonts.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineSymbols.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin {

namespace {

constexpr int kSymbolSide = 15;
constexpr double kSymbolFrame = 18;
constexpr double kTitleSize = 10;
constexpr double kGap = 4;
constexpr double kBadgeInset = 4;
constexpr double kBadgeMinimum = 11;

} // namespace

ToolButton::ToolButton(const QString& title, const QString& symbol, const QString& key, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_key(key)
{
    setText(title);
    setAccessibleName(title);
    // Tab reaches the button but a click does not focus it, so clicking leaves the keyboard focus
    // where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(kWidth, kHeight);
}

void ToolButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

bool ToolButton::event(QEvent* event)
{
    // Only notes the hover; the event still goes on to the base class, which does its own handling
    // of it.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_hovered = event->type() == QEvent::Enter;
        update();
    }
    return QAbstractButton::event(event);
}

void ToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    // Active wins over hovered and pressed, so an active button looks the same under the pointer.
    // Otherwise pressed is stronger than hovered.
    QColor fill = Qt::transparent;
    if (m_active)
        fill = TimelinePalette::withAlpha(TimelinePalette::accent(), 0.18);
    else if (m_hovered || isDown())
        fill = TimelinePalette::withAlpha(TimelinePalette::foreground(), isDown() ? 0.12 : 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 9, 9);

    // The symbol and the title, centred together; the title shrinks to 80 % before it is cut.
    const QColor ink = m_active ? TimelinePalette::accent() : TimelinePalette::foreground();
    QFont title = TimelineFonts::sized(*this, kTitleSize, QFont::Medium);
    // Three points are left free on each side, matching the x of titleBox below: 62 − 6 = 56.
    const double room = frame.width() - 6;
    double titleWidth = QFontMetricsF(title).horizontalAdvance(text());
    if (titleWidth > room) {
        // A title 64 wide gets 56 / 64 = 0.875 of the size, 8.75 points. One 80 wide would need
        // 0.7, is held at 0.8, and elidedText cuts the rest. The division is reached only with a
        // width above room, so never with zero.
        title = TimelineFonts::sized(*this, kTitleSize * std::max(0.8, room / titleWidth), QFont::Medium);
        titleWidth = QFontMetricsF(title).horizontalAdvance(text());
    }
    const QFontMetricsF titleMetrics(title);
    const double contentHeight = kSymbolFrame + kGap + titleMetrics.height();
    const double top = (frame.height() - contentHeight) / 2;
    const QPixmap symbol = TimelineSymbols::pixmap(m_symbol, kSymbolSide, devicePixelRatioF(), ink);
    // Without a pixmap the symbol's frame stays empty and the title keeps its place.
    if (!symbol.isNull())
        painter.drawPixmap(QPointF((frame.width() - kSymbolSide) / 2, top + (kSymbolFrame - kSymbolSide) / 2), symbol);
    painter.setFont(title);
    painter.setPen(ink);
    const QRectF titleBox(3, top + kSymbolFrame + kGap, room, titleMetrics.height());
    painter.drawText(titleBox, Qt::AlignCenter, titleMetrics.elidedText(text(), Qt::ElideRight, titleBox.width()));

    // The key badge in the top trailing corner.
    const QFont keyFont = TimelineFonts::sized(*this, 8, QFont::DemiBold);
    const QFontMetricsF keyMetrics(keyFont);
    // Grows with the key's text: an advance of 8.3 gives 9 + 4 = 13, while 5.2 gives 10 and is
    // raised to the minimum 11.
    const double badgeWidth = std::max(kBadgeMinimum, std::ceil(keyMetrics.horizontalAdvance(m_key)) + 4);
    const double badgeHeight = std::max(kBadgeMinimum, std::ceil(keyMetrics.height()));
    const QRectF badge(frame.width() - kBadgeInset - badgeWidth, kBadgeInset, badgeWidth, badgeHeight);
    painter.setFont(keyFont);
    painter.setPen(TimelinePalette::secondary());
    painter.drawText(badge, Qt::AlignCenter, m_key);
    painter.setPen(QPen(TimelinePalette::withAlpha(TimelinePalette::secondary(), 0.4), 0.75));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the 0.75 pen, so that the outline stays inside the badge's box.
    painter.drawRoundedRect(badge.adjusted(0.375, 0.375, -0.375, -0.375), 3, 3);
}

SectionLabel::SectionLabel(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont SectionLabel::labelFont() const
{
    QFont font = TimelineFonts::sized(*this, 8.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}

QSize SectionLabel::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // Measured in upper case, as it is drawn, and rounded up with 2 to spare so the text is not
    // cut.
    return QSize(
        int(std::ceil(metrics.horizontalAdvance(m_title.toUpper()))) + 2, int(std::ceil(metrics.height())) + 2);
}

void SectionLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(TimelinePalette::tertiary());
    // Leaves the 2 spare points of the height below the text.
    painter.drawText(QRectF(rect()).adjusted(0, 0, 0, -2), Qt::AlignCenter, m_title.toUpper());
}

QWidget* toolDivider(QWidget* parent)
{
    constexpr int kDividerWidth = 44;
    auto* space = new QWidget(parent);
    space->setFixedSize(kDividerWidth, kToolDividerHeight);
    auto* line = new QWidget(space);
    // Placed by hand, since the space has no layout: 6 above, 1 for the line and 6 below make the
    // height of 13.
    line->setGeometry(0, kToolDividerSpace, kDividerWidth, 1);
    // A plain widget fills itself with its palette's Window colour only with this set. The colour
    // is read once, when the divider is made.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, TimelinePalette::quaternary());
    line->setPalette(palette);
    return space;
}

} // namespace tavrin
