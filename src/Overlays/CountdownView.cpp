/*
 * Paints the countdown number and animates each change of it. setValue() restarts a 0 to 1
 * transition whose value lands in m_appear, and paintEvent() uses that as both the scale and the
 * opacity of the number. The first number appears at full size, since m_appear starts at 1 and the
 * constructor does not start the transition.
 */
#include "Overlays/CountdownView.h"

#include "Overlays/FloatingPanel.h"
#include "Controls/Look.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tavrin {

namespace {

constexpr double kSquare = 168;
constexpr double kRadius = 36;
constexpr int kSide = 200;

} // namespace

CountdownView::CountdownView(int value)
    : m_value(value)
    , m_transition(new QVariantAnimation(this))
{
    FloatingPanel::prepare(this);
    setAccessibleName(QString::number(value));
    setFixedSize(kSide, kSide);
    // (200 - 168) / 2 leaves 16 points on each side.
    const QRectF square((kSide - kSquare) / 2, (kSide - kSquare) / 2, kSquare, kSquare);
    QPainterPath shape;
    shape.addRoundedRect(square, kRadius, kRadius);
    FloatingPanel::cutTo(this, QRegion(shape.toFillPolygon().toPolygon()));
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(250);
    m_transition->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_appear = value.toDouble();
        update();
    });
}

void CountdownView::setValue(int value)
{
    // Setting the same number again must not restart the animation.
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleName(QString::number(value));
    // start() does nothing on a running animation, so a number that arrives within the 250 ms
    // needs the stop first.
    m_transition->stop();
    m_appear = 0;
    m_transition->start();
    update();
}

void CountdownView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FloatingPanel::clear(painter, rect());
    const QRectF square((width() - kSquare) / 2, (height() - kSquare) / 2, kSquare, kSquare);
    // The shadow: a few widening, fainter copies under the square, 8 points down.
    for (int i = 3; i >= 1; --i) {
        // From back to front: 9 points wider at alpha 10, 6 at 15, 3 at 30.
        QPainterPath shadow;
        shadow.addRoundedRect(square.translated(0, 8).adjusted(-i * 3, -i * 3, i * 3, i * 3), kRadius + i * 3,
            kRadius + i * 3);
        painter.fillPath(shadow, QColor(0, 0, 0, 30 / i));
    }
    QPainterPath body;
    body.addRoundedRect(square, kRadius, kRadius);
    painter.fillPath(body, QColor(0, 0, 0, 184));

    painter.save();
    // With the origin at the centre, scaling grows the number from there.
    painter.translate(square.center());
    // A scale of 0 would make the transform impossible to invert; the number is fully transparent
    // at that moment anyway.
    const double scale = std::max(m_appear, 0.00001);
    painter.scale(scale, scale);
    painter.setOpacity(m_appear);
    painter.setFont(lookFont(92, QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(-kSquare / 2, -kSquare / 2, kSquare, kSquare), Qt::AlignCenter, QString::number(m_value));
    painter.restore();
}

} // namespace tavrin
