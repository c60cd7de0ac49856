/*
 * Compares zoom segments exactly and formats their scale as text.
 */
#include "Zoom/ZoomSegment.h"

#include <cmath>

namespace tavrin {

bool ZoomSegment::operator==(const ZoomSegment& other) const
{
    // Coordinates are compared one by one because QPointF's own == is approximate.
    return id == other.id && start == other.start && end == other.end && scale == other.scale
        && anchor.x() == other.anchor.x() && anchor.y() == other.anchor.y() && rampIn == other.rampIn
        && rampOut == other.rampOut && sourceRange == other.sourceRange;
}

QString ZoomSegment::label() const
{
    return QStringLiteral("Zoom ") + scaleLabel();
}

QString ZoomSegment::scaleLabel() const
{
    // Rounding comes before the whole-number test, so 1.96 gives "2×", not "2.0×".
    const double tenths = std::round(scale * 10) / 10;
    const int decimals = tenths == std::trunc(tenths) ? 0 : 1;
    return QStringLiteral("%1\u00d7").arg(QString::number(tenths, 'f', decimals));
}

} // namespace tavrin
