/*
 * Draws a checkable button as a sliding switch. QAbstractButton keeps the on/off state and handles
 * the input; the geometry is worked out from that state and the widget's present size at each
 * paint, so nothing has to be kept in step.
 */
#include "Controls/ToggleSwitch.h"

#include "Controls/Look.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {

constexpr double kKnobInset = 2;

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return { kWidth, kHeight };
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return sizeHint();
}

QRectF ToggleSwitch::trackRect() const
{
    // Centred in whatever room the layout gives.
    QRectF track(0, 0, kWidth, kHeight);
    track.moveCenter(QRectF(rect()).center());
    return track;
}

QRectF ToggleSwitch::knobRect() const
{
    const QRectF track = trackRect();
    const double diameter = track.height() - 2 * kKnobInset;
    // In a 32 by 18 track the knob is 14 across; its left edge lies 2 from the track's left while
    // off and 16 while on.
    const double left = isChecked() ? track.right() - kKnobInset - diameter : track.left() + kKnobInset;
    return { left, track.top() + kKnobInset, diameter, diameter };
}

bool ToggleSwitch::hitButton(const QPoint& point) const
{
    // The whole widget takes the click, including room the layout leaves around the track.
    return rect().contains(point);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF track = trackRect();
    QPainterPath capsule;
    capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(capsule, isChecked() ? palette.accent : withAlpha(palette.text, palette.dark ? 0.22 : 0.16));
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(palette.accent, 0.6), 2));
        painter.drawPath(capsule);
    }
    const QRectF knob = knobRect();
    painter.setPen(Qt::NoPen);
    // A soft edge under the knob, so it reads on the light grey track too.
    painter.setBrush(QColor(0, 0, 0, 40));
    // Half a pixel larger all round and half a pixel lower, the shadow is flush with the knob's
    // top and shows one pixel below it.
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace tavrin
