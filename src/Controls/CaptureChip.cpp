/*
 * Paints a pill-shaped button and lays out its parts: an optional leading symbol or view, a title,
 * an optional second view beside or under the title, and a chevron. Horizontal positions follow
 * from the current width: padding() compares it with sizeHint() and shares out the shortfall,
 * titleRect() builds on that, and placeBelow() and paintEvent() use both, so child widgets and
 * painted parts agree. Setters that change the wanted size call updateGeometry() as well as
 * update(). The embedded views belong to the chip, while the menu is only pointed to.
 */
#include "Controls/CaptureChip.h"

#include "Controls/ColourMix.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace tavrin {

namespace {

constexpr int kMargin = 8;
constexpr int kSpacing = 6;
// What a chip narrower than its size hint keeps of its padding before its title gives up any letter.
constexpr int kTightMargin = 4;
constexpr int kTightSpacing = 2;

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

CaptureChip::Look CaptureChip::look(bool live, bool hovered, bool isOn)
{
    Look result;
    if (live)
        result.fill = withOpacity(CaptureStyle::green(), hovered ? 0.16 : 0.10);
    else if (hovered)
        result.fill = CaptureStyle::hoverFill();
    else if (isOn)
        result.fill = withOpacity(Qt::white, 0.10);
    else
        result.fill = CaptureStyle::chipFill();
    // Hovering does not touch the border. The idle one is white at opacity 0 rather than left out,
    // so paintEvent() has two colours to mix in every state.
    if (live)
        result.border = withOpacity(CaptureStyle::green(), 0.45);
    else
        result.border = withOpacity(Qt::white, isOn ? 0.22 : 0);
    return result;
}

CaptureChip::CaptureChip(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    m_liveAnimation.setDuration(400);
    m_liveAnimation.setEasingCurve(QEasingCurve::OutCubic);
    m_liveAnimation.setStartValue(0.0);
    m_liveAnimation.setEndValue(0.0);
    // The value sent with the signal is dropped: paintEvent() asks liveAmount() for it.
    connect(&m_liveAnimation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CaptureChip::setTitle(const QString& title)
{
    m_title = title;
    updateGeometry();
    update();
}

void CaptureChip::setOn(bool on)
{
    // This state changes colours only, so the layout is left alone.
    m_on = on;
    update();
}

void CaptureChip::setMetrics(int height, double fontSize)
{
    m_height = height;
    m_fontSize = fontSize;
    updateGeometry();
    // A new height or font moves the views even if the chip keeps its size, and then no
    // resizeEvent() comes to place them.
    placeBelow();
    update();
}

void CaptureChip::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    m_liveAnimation.stop();
    m_liveAnimation.setStartValue(liveAmount());
    m_liveAnimation.setEndValue(live ? 1.0 : 0.0);
    m_liveAnimation.start();
}

// The animation's value counts only while it runs; at rest m_live alone decides between 0 and 1.
double CaptureChip::liveAmount() const
{
    return m_liveAnimation.state() == QAbstractAnimation::Running ? m_liveAnimation.currentValue().toDouble()
                                                                  : (m_live ? 1.0 : 0.0);
}

void CaptureChip::setLeadingSymbol(const QString& symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void CaptureChip::adopt(QPointer<QWidget>& slot, QWidget* widget)
{
    // A QPointer whose widget has already been destroyed reads as null, and deleting null does
    // nothing.
    delete slot;
    slot = widget;
    if (widget) {
        // The chip takes every click: its menu opens wherever the pill is pressed.
        widget->setParent(this);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        // setParent() leaves a widget hidden, so it has to be shown again.
        widget->show();
    }
    updateGeometry();
    placeBelow();
    update();
}

void CaptureChip::setLeadingView(QWidget* view)
{
    // The view already held must not reach adopt(), which deletes the slot's widget before storing
    // the new one.
    if (view != m_leading)
        adopt(m_leading, view);
}

int CaptureChip::leadingWidth() const
{
    if (m_leading)
        return m_leading->sizeHint().width();
    // The symbol's square grows with the font: size 12 gives qRound(15.6) = 16. paintEvent() draws
    // it with the same factor, and the two must stay equal for the title to clear the symbol.
    return m_symbol.isEmpty() ? 0 : qRound(m_fontSize * 1.3);
}

void CaptureChip::setBelow(QWidget* below, bool inlineBelow)
{
    // Set before adopt(), which places the views according to it.
    m_inline = inlineBelow;
    adopt(m_below, below);
}

void CaptureChip::setHelp(const QString& help)
{
    setToolTip(help);
    setAccessibleName(help);
}

void CaptureChip::setMenu(QMenu* menu)
{
    m_menu = menu;
}

QSize CaptureChip::sizeHint() const
{
    const QFontMetrics metrics(lookFont(m_fontSize, QFont::DemiBold));
    // A view under the title takes the title's room where it is the wider of the two.
    const int titleWidth = m_below && !m_inline ? qMax(metrics.horizontalAdvance(m_title), m_below->sizeHint().width())
                                                : metrics.horizontalAdvance(m_title);
    // At font size 12 a 60 pixel title alone asks for 16 + 60 + 6 + 8 + 2 = 92; a leading symbol
    // adds 16 + 6, making 114. The chevron's factor of 0.7 recurs in titleRect() and paintEvent()
    // and has to match there.
    int width = kMargin * 2 + titleWidth + kSpacing + qRound(m_fontSize * 0.7) + 2;
    if (leadingWidth() > 0)
        width += leadingWidth() + kSpacing;
    if (m_below && m_inline)
        width += kSpacing + m_below->sizeHint().width();
    return { width, m_height };
}

int CaptureChip::gapCount() const
{
    return (leadingWidth() > 0 ? 1 : 0) + 1 + (m_below && m_inline ? 1 : 0);
}

int CaptureChip::compactWidth() const
{
    // Takes off exactly what padding() can give up: 4 for each margin and 4 for each gap. The 114
    // pixel chip with a symbol has two gaps, so it comes down to 114 - 8 - 8 = 98.
    return sizeHint().width() - 2 * (kMargin - kTightMargin) - gapCount() * (kSpacing - kTightSpacing);
}

CaptureChip::Padding CaptureChip::padding() const
{
    // The shortfall is taken a pixel at a time from the two margins and the gaps in turn, each down to its
    // tight size; only what is still missing then comes off the title.
    int missing = qMax(0, sizeHint().width() - width());
    int left = kMargin;
    int right = kMargin;
    std::vector<int> gaps(size_t(gapCount()), kSpacing);
    bool cut = true;
    // Ends when the shortfall is covered or a whole round finds nothing left to cut. For a chip 5
    // pixels short with a symbol, the first round takes one from each margin and each of the two
    // gaps, and the second takes one more from the left margin: margins 6 and 7, gaps 5 and 5.
    while (missing > 0 && cut) {
        cut = false;
        for (int* margin : { &left, &right })
            if (missing > 0 && *margin > kTightMargin) {
                --*margin;
                --missing;
                cut = true;
            }
        for (int& gap : gaps)
            if (missing > 0 && gap > kTightSpacing) {
                --gap;
                --missing;
                cut = true;
            }
    }
    // The gaps are read back in a fixed order: leading part, chevron, inline view. A gap whose
    // part is absent keeps kSpacing here, and its field is not used in the layout.
    Padding result { left, right, kSpacing, kSpacing, kSpacing };
    size_t next = 0;
    if (leadingWidth() > 0)
        result.afterLeading = gaps[next++];
    result.beforeChevron = gaps[next++];
    if (m_below && m_inline)
        result.beforeBelow = gaps[next];
    return result;
}

QString CaptureChip::shownTitle() const
{
    const QFontMetrics metrics(lookFont(m_fontSize, QFont::DemiBold));
    const int room = titleRect().width();
    // elidedText shortens some titles that fit to the pixel (it measures more than their advance), so a title
    // whose advance fits is drawn whole.
    return metrics.horizontalAdvance(m_title) <= room ? m_title : metrics.elidedText(m_title, Qt::ElideRight, room);
}

QRect CaptureChip::titleRect() const
{
    const Padding pad = padding();
    int x = pad.left;
    if (leadingWidth() > 0)
        x += leadingWidth() + pad.afterLeading;
    const int chevron = qRound(m_fontSize * 0.7);
    // The chevron is anchored to the right edge, so width beyond the size hint opens up between
    // the title and the chevron.
    const int right = width() - pad.right - chevron - pad.beforeChevron;
    const QFontMetrics metrics(lookFont(m_fontSize, QFont::DemiBold));
    int textWidth = qMin(metrics.horizontalAdvance(m_title), right - x);
    if (m_below && m_inline)
        textWidth = qMin(textWidth, right - x - pad.beforeBelow - m_below->sizeHint().width());
    // A view underneath is centred together with the title as one block. In a chip 32 high, a 15
    // pixel line with a 5 pixel view gives a top of (32 - 15 - 7) / 2 = 5.
    const int belowHeight = m_below && !m_inline ? m_below->sizeHint().height() + 2 : 0;
    const int top = (height() - metrics.height() - belowHeight) / 2;
    // In a very narrow chip the room can turn negative; the title then gets width 0.
    return { x, top, qMax(0, textWidth), metrics.height() };
}

void CaptureChip::placeBelow()
{
    const Padding pad = padding();
    if (m_leading) {
        const QSize size = m_leading->sizeHint();
        m_leading->setGeometry(pad.left - 2, (height() - size.height()) / 2, size.width(), size.height());
    }
    if (!m_below)
        return;
    const QRect title = titleRect();
    const QSize size = m_below->sizeHint();
    if (m_inline)
        m_below->setGeometry(
            title.right() + 1 + pad.beforeBelow, (height() - size.height()) / 2, size.width(), size.height());
    else
        m_below->setGeometry(title.left(), title.bottom() + 1 + 2, size.width(), size.height());
}

void CaptureChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = liveAmount();
    // Both looks take the same hover and on state, so the mix changes only with the live amount.
    const Look still = look(false, m_hovered, m_on);
    const Look live = look(true, m_hovered, m_on);
    const double radius = m_height * Metrics::chipRadiusFactor;
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(pill, mix(still.fill, live.fill, t));
    // The border's 1 px line lies inside the pill's edge.
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(QPen(mix(still.border, live.border, t), 1));
    painter.drawPath(border);

    const QColor content = m_on ? CaptureStyle::primary() : CaptureStyle::tertiary();
    const double ratio = devicePixelRatioF();
    const Padding pad = padding();
    if (!m_leading && !m_symbol.isEmpty()) {
        const int size = qRound(m_fontSize * 1.3);
        painter.drawPixmap(pad.left, (height() - size) / 2, Icons::tinted(m_symbol, content, size, ratio));
    }
    painter.setFont(lookFont(m_fontSize, QFont::DemiBold));
    painter.setPen(content);
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    const int chevron = qRound(m_fontSize * 0.7);
    painter.drawPixmap(width() - pad.right - chevron, (height() - chevron) / 2,
        Icons::tinted(QStringLiteral("chevron.down"), CaptureStyle::tertiary(), chevron, ratio));
}

void CaptureChip::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void CaptureChip::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void CaptureChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_menu)
        return;
    // popup() returns at once instead of waiting for a choice. The menu's corner is put at the
    // pill's lower left.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void CaptureChip::resizeEvent(QResizeEvent*)
{
    placeBelow();
}

bool CaptureChip::event(QEvent* event)
{
    // A view of the chip whose size changed (level bars given their first levels) asks for a new layout: it is
    // placed again, and a layout that holds the chip hears that the chip's size may have changed too.
    if (event->type() == QEvent::LayoutRequest) {
        // This notifies the chip's parent, not the chip itself, so handling the request does not
        // set off another one.
        updateGeometry();
        placeBelow();
        update();
    }
    return QWidget::event(event);
}

} // namespace tavrin
