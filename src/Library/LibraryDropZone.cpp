/*
 * Draws a drop box whose whole look follows one number, m_progress, from 0 idle to 1 targeted.
 * setTargeted() aims the animation at one end; each value it gives is stored and asks for a
 * repaint, and paintEvent() mixes colours, border width and tint from it. The drops themselves are
 * handled elsewhere; the box answers a left click by emitting chooseRequested.
 */
#include "Library/LibraryDropZone.h"

#include "Controls/ColourMix.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tavrin {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    // Scales the alpha the colour already has instead of replacing it, so a half-transparent
    // palette colour at 0.5 ends at a quarter.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

} // namespace

LibraryDropZone::LibraryDropZone(QString title, QString action, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_action(std::move(action))
    , m_animation(new QVariantAnimation(this))
{
    setMinimumHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_title + QStringLiteral(" \u2014 anywhere on this panel \u2014 or click to choose files"));
    setAccessibleName(m_title);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
}

void LibraryDropZone::setTargeted(bool targeted)
{
    // Setting the same state again must not restart the easing.
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    m_animation->stop();
    // Starts from where the look is now, so a drag that leaves halfway eases back from there
    // without a jump to 1.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(targeted ? 1.0 : 0.0);
    m_animation->start();
}

QSize LibraryDropZone::sizeHint() const
{
    return { 228, 54 };
}

void LibraryDropZone::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    const double t = m_progress;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double lineWidth = 1 + t;
    // A pen is centred on its path, so the box shrinks by half the pen width to keep the stroke
    // inside the widget: 0.5 px idle, 1 px targeted.
    const double inset = lineWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(box, 9, 9);
    painter.fillPath(shape, withAlpha(palette.accent, 0.12 * t));
    QPen pen(mix(withAlpha(palette.secondaryText, 0.45), palette.accent, t), lineWidth);
    // Qt measures dashes in pen widths: 5 px on, 4 px off at either width.
    pen.setDashPattern({ 5.0 / lineWidth, 4.0 / lineWidth });
    painter.setPen(pen);
    painter.drawPath(shape);

    const QColor symbolColor = mix(palette.secondaryText, palette.accent, t);
    const QPixmap symbol = Icons::tinted(QStringLiteral("document.badge.plus"), symbolColor, 18, devicePixelRatioF());
    const int left = 14;
    painter.drawPixmap(QPointF(left, (height() - 18) / 2.0), symbol);

    QFont titleFont = font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    QFont actionFont = font();
    actionFont.setPixelSize(10);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics actionMetrics(actionFont);
    // The text starts after the 14 px margin, the 18 px symbol and a 10 px gap, at 42; a box 228
    // wide leaves 228 - 42 - 14 = 172 for it.
    const int textLeft = left + 18 + 10;
    const int textWidth = width() - textLeft - 14;
    // Room for two lines of the action is counted even when it needs one, so the title's place
    // does not depend on the wrapping.
    const int textHeight = titleMetrics.height() + 1 + actionMetrics.height() * 2;
    int y = std::max(12, (height() - textHeight) / 2);
    painter.setFont(titleFont);
    painter.setPen(mix(palette.text, palette.accent, t));
    painter.drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 1;
    painter.setFont(actionFont);
    painter.setPen(palette.secondaryText);
    painter.drawText(
        QRect(textLeft, y, textWidth, actionMetrics.height() * 2), Qt::AlignLeft | Qt::TextWordWrap, m_action);
}

void LibraryDropZone::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the box calls the click off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit chooseRequested();
}

} // namespace tavrin
