#include "CaptureBar/RecentStrip.h"

#include "Support/LocaleDates.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace RecentStrip {

QString shortDuration(double seconds)
{
    const long long whole = std::llround(std::max(0.0, seconds));
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

QString relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today ") + locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return LocaleDates::skeleton(date, "MMMd", locale);
}

} // namespace RecentStrip

} // namespace tavrin
