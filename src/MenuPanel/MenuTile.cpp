/*
 * Paints a capture tile and eases it between its resting and hovered look. Enter, leave and
 * enabled-state events go through setHovering(), which aims m_hoverTransition at 0 or 1; its
 * values land in m_hoverAmount and ask for a repaint. paintEvent() derives the fill, the outline
 * and the shortcut's line from that one number, so they move together.
 */
#include "MenuPanel/MenuTile.h"

#include "Controls/ColourMix.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin {

namespace {

constexpr double kRadius = 12;
constexpr int kSymbolSide = 19;
constexpr int kSymbolFrame = 22;
constexpr int kSpacing = 4;
constexpr double kDisabledOpacity = 0.4;
constexpr int kHoverMs = 120;

} // namespace

MenuTile::MenuTile(QString symbol, QString title, bool records, QString shortcut, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_title(std::move(title))
    , m_records(records)
    , m_shortcut(std::move(shortcut))
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(tip(m_title, m_records));
    setAccessibleName(m_title);
    // Reads back the tooltip, so it has to come after setToolTip().
    setAccessibleDescription(toolTip());

    // The standard ease-out, a cubic Bézier through (0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // A spline easing curve has to end at (1, 1); the two points before it are the control points.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_hoverTransition.setEasingCurve(easeOut);
    m_hoverTransition.setDuration(kHoverMs);
    connect(&m_hoverTransition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverAmount = value.toDouble();
        update();
    });
}

QString MenuTile::tip(const QString& title, bool records)
{
    if (records)
        return QStringLiteral("Record ") + title.toLower() + QStringLiteral(" — straight away, with your last settings");
    // The comparison is case-sensitive and made before lowering: "Area" takes "an area", while
    // "Window" becomes "a window".
    return QStringLiteral("Screenshot of ")
        + (title == QLatin1String("Area") ? QStringLiteral("an area") : QStringLiteral("a ") + title.toLower());
}

QSize MenuTile::sizeHint() const
{
    return QSize(110, kHeight);
}

void MenuTile::setHovering(bool hovering)
{
    // A disabled tile turns a request to hover into false here, so m_hovering is not set while it
    // is disabled.
    hovering = hovering && isEnabled();
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_hoverTransition.stop();
    if (!isEnabled()) {
        m_hoverAmount = 0;
        update();
        return;
    }
    // A change mid-way starts from what is drawn, so the look never jumps.
    m_hoverTransition.setStartValue(m_hoverAmount);
    // The end values are doubles like m_hoverAmount, as the animation interpolates only between
    // values of one type. A change mid-way still takes the full duration: leaving at 0.6 runs from
    // 0.6 to 0 in 120 ms.
    m_hoverTransition.setEndValue(hovering ? 1.0 : 0.0);
    m_hoverTransition.start();
}

void MenuTile::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void MenuTile::leaveEvent(QEvent*)
{
    setHovering(false);
}

void MenuTile::changeEvent(QEvent* event)
{
    // A tile enabled under a resting pointer gets no enter event, so the pointer is looked up
    // here.
    if (event->type() == QEvent::EnabledChange)
        setHovering(isEnabled() && underMouse());
    QWidget::changeEvent(event);
}

void MenuTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the tile gives no click, so a press can be called off by moving away.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void MenuTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : kDisabledOpacity);
    const QRectF body = QRectF(rect());

    // A fade-out already running when the tile is disabled is not stopped, since setHovering()
    // returns early when m_hovering is already false; taking 0 here keeps the rest of it from
    // showing.
    const double hover = isEnabled() ? m_hoverAmount : 0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(CaptureStyle::chipFill(), CaptureStyle::white(0.13), hover));
    painter.drawRoundedRect(body, kRadius, kRadius);
    if (hover > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(CaptureStyle::white(0.28 * hover), 1));
        // Half a pixel inwards puts the whole 1 px line inside the tile, and the radius shrinks by
        // the same half to stay parallel to the fill's edge.
        painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
    if (m_records) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CaptureStyle::red());
        // A 6 px dot, 9 px from the top and right edges: on a tile 110 px wide it spans x from 95
        // to 101.
        painter.drawEllipse(QRectF(body.right() - 9 - 6, body.top() + 9, 6, 6));
    }

    // The stack of symbol, title and (hovered) shortcut, centred as a whole; the shortcut's line opens and fades
    // in with the hover look.
    const QFont titleFont = lookFont(12.5, QFont::DemiBold);
    const QFont shortcutFont = lookFont(10, QFont::DemiBold);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int shortcutHeight = QFontMetrics(shortcutFont).height();
    const double shortcut = m_shortcut.isEmpty() ? 0 : hover;
    // With a title 15 px high and a shortcut 12 px high the stack grows from 41 to 57 px, so its
    // top moves from 12.5 to 4.5 as the hover look comes in.
    const double stack = kSymbolFrame + kSpacing + titleHeight + shortcut * (kSpacing + shortcutHeight);
    double y = (height() - stack) / 2.0;
    const QPixmap symbol = Icons::tinted(m_symbol, CaptureStyle::primary(), kSymbolSide, devicePixelRatioF());
    painter.drawPixmap(QRectF((width() - kSymbolSide) / 2.0, y + (kSymbolFrame - kSymbolSide) / 2.0, kSymbolSide,
                           kSymbolSide),
        symbol, QRectF());
    y += kSymbolFrame + kSpacing;
    painter.setPen(CaptureStyle::primary());
    painter.setFont(titleFont);
    painter.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignCenter, m_title);
    if (shortcut > 0) {
        y += titleHeight + kSpacing;
        // setOpacity() replaces the old value, hence the product. This is the last thing drawn, so
        // nothing has to restore it.
        painter.setOpacity(painter.opacity() * shortcut);
        painter.setPen(CaptureStyle::secondary());
        painter.setFont(shortcutFont);
        painter.drawText(QRectF(0, y, width(), shortcutHeight), Qt::AlignCenter, m_shortcut);
    }
}

} // namespace tavrin
