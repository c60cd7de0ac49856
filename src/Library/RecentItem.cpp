/*
 * Builds the key of a recent item, prefixed by its kind, and writes durations for the cards.
 */
#include "Library/RecentItem.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

QString RecentItem::id() const
{
    if (kind == Kind::recording)
        return QStringLiteral("rec:") + bundle;
    return QStringLiteral("shot:") + canvasID.toString(QUuid::WithoutBraces).toUpper();
}

QString shortDuration(double seconds)
{
    const long long total = std::llround(std::max(0.0, seconds));
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long rest = total % 60;
    // Tests the rounded total, so 3599.6 seconds become 3600 and read "1:00:00" rather than
    // "60:00".
    if (total < 3600)
        return QString::asprintf("%lld:%02lld", total / 60, rest);
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
}

} // namespace tavrin
