/*
 * Turns a recording's length into the text of its card's badge.
 */
#include "CaptureBar/RecentStrip.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace RecentStrip {

QString shortDuration(double seconds)
{
    // Rounding comes before the choice of form: 3599.6 becomes 3600 and reads "1:00:00", not
    // "60:00". Negative lengths read "0:00".
    const long long whole = std::llround(std::max(0.0, seconds));
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

} // namespace RecentStrip

} // namespace tavrin
