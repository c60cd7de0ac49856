/*
 * Builds the heading, caption and tooltip strings of the library grids. A heading compares
 * calendar days, not elapsed hours: both instants are moved into the same zone first, so 23:59
 * becomes yesterday two minutes later.
 */
#include "ScreenshotWindow/LibraryDays.h"

#include "Library/LibraryText.h"

#include <algorithm>
#include <cmath>

namespace tavrin::LibraryDays {

QString title(const QDateTime& date, const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return QStringLiteral("TODAY");
    if (day == today.addDays(-1))
        return QStringLiteral("YESTERDAY");
    // Days later than today come here too, not just those before yesterday.
    return locale.toUpper(LibraryText::skeleton(date, "EEEdMMM", locale, zone));
}

QString time(const ReferenceDate& date, const QLocale& locale, const QTimeZone& zone)
{
    return LibraryText::skeleton(date.toDateTime(), "jmm", locale, zone);
}

QString rawToolTip(const ScreenshotItem& item)
{
    // Whole pixels, the fraction dropped rather than rounded; a size that is no number reads 0.
    const auto whole = [](double value) {
        // The clamp comes before the cast because a double outside qint64's range has no defined
        // conversion: 1e300 reads as 1000000000000000, and 1919.9 as 1919.
        return std::isfinite(value) ? qint64(std::trunc(std::clamp(value, -1e15, 1e15))) : qint64(0);
    };
    return item.name + QStringLiteral(" · ") + QString::number(whole(item.pixelSize.width())) + QStringLiteral(" × ")
        + QString::number(whole(item.pixelSize.height()))
        + QStringLiteral("\nClick to open as a new canvas, or drag onto the canvas to add it.");
}

QString exportToolTip(const CanvasEntry& entry)
{
    return entry.name + QLatin1Char('\n') + QString::number(entry.imageCount)
        + (entry.imageCount == 1 ? QStringLiteral(" image") : QStringLiteral(" images"))
        + QStringLiteral(" · click to keep editing");
}

} // namespace tavrin::LibraryDays
