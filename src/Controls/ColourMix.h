#pragma once

#include <QColor>

namespace tavrin {

// from blended toward to by t (0 gives from, 1 gives to), the opacity with the colour: a painted control's look
// part way through an animation between two states.
inline QColor mix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t), float(from.blueF() + (to.blueF() - from.blueF()) * t),
        float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace tavrin
