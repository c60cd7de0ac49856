/*
 * Paints a faint ring with a brighter arc of 100 degrees over it. A looping animation holds the
 * arc's angle, and each change of it schedules a repaint that reads the angle back. The show and
 * hide events start and stop it.
 */
#include "GifSearch/ProgressSpinner.h"

#include "Controls/Look.h"

#include <QPainter>

namespace tavrin {

ProgressSpinner::ProgressSpinner(int diameter, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(1000);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(2.0, this->width() / 8.0);
    // The pen straddles its path, so the ring is inset by half its width: at 32 the pen is 4 and
    // the ring 28.
    const QRectF ring = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const QColor color = m_color.isValid() ? m_color : Palette::current().secondaryText;
    QColor track = color;
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise, so the minus turns the arc clockwise.
    const int start = qRound(-m_turn.currentValue().toDouble() * 16);
    painter.drawArc(ring, start, 100 * 16);
}

void ProgressSpinner::showEvent(QShowEvent*)
{
    m_turn.start();
}

void ProgressSpinner::hideEvent(QHideEvent*)
{
    m_turn.stop();
}

} // namespace tavrin
