/*
 * Formats dates through ICU and falls back to Qt's short format when ICU reports an error. Fixed
 * dates go through skeleton(), which recentDate() also uses for its time and its month and day,
 * while relativeNamed() picks the unit itself and leaves the wording to ICU. Nothing is kept
 * between calls: the ICU formatters are built anew each time.
 */
#include "Support/LocaleDates.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <iterator>
#include <memory>

namespace tavrin {

namespace {

// The ICU locale of a Qt one. Qt's C locale (LANG=C, C.UTF-8) is a name ICU does not know: it would fall back to
// the root locale's plural rules, which have no singular ("1 minutes ago"). ICU's own name for it is en_US_POSIX.
icu::Locale icuLocaleOf(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toUtf8().constData());
}

QString fromIcu(const icu::UnicodeString& text)
{
    // Both sides hold UTF-16, so the buffer is copied without conversion. The length is passed
    // because ICU does not promise a terminating null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

namespace LocaleDates {

QString skeleton(const QDateTime& date, const char* pattern, const QLocale& locale, const QTimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icuLocaleOf(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_FAILURE(status))
        return locale.toString(date.toTimeZone(zone), QLocale::ShortFormat);
    const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString(pattern), status);
    icu::SimpleDateFormat format(best, icuLocale, status);
    // One check covers both steps above, since ICU calls do nothing once handed a failed status.
    if (U_FAILURE(status))
        return locale.toString(date.toTimeZone(zone), QLocale::ShortFormat);
    const QByteArray zoneId = zone.id();
    // The formatter takes ownership of the zone. Without this it would use ICU's default zone
    // instead of the caller's.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString out;
    format.format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString recentDate(const QDateTime& date, const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    // Calendar days in zone are compared, not elapsed time: 23:50 seen at 00:10 is already
    // yesterday.
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return QStringLiteral("Today ") + skeleton(date, "jmm", locale, zone);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return skeleton(date, "MMMd", locale, zone);
}

QString relativeNamed(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = { { 365 * 86400.0, UDAT_REL_UNIT_YEAR }, { 30 * 86400.0, UDAT_REL_UNIT_MONTH },
        { 7 * 86400.0, UDAT_REL_UNIT_WEEK }, { 86400, UDAT_REL_UNIT_DAY }, { 3600, UDAT_REL_UNIT_HOUR },
        { 60, UDAT_REL_UNIT_MINUTE }, { 1, UDAT_REL_UNIT_SECOND } };
    // Negative for the past, positive for the future.
    const double offset = double(now.msecsTo(date)) / 1000.0;
    Unit chosen = units[std::size(units) - 1];
    // Largest unit first, so the first that fits wins. 90 minutes ago is -5400 s: hours fit, and
    // -1.5 truncates to -1. Under one second nothing fits, so seconds stay chosen with a count of
    // zero.
    for (const Unit& unit : units) {
        if (std::abs(offset) >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icuLocaleOf(locale);
    icu::RelativeDateTimeFormatter format(icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return locale.toString(date, QLocale::ShortFormat);
    icu::UnicodeString out;
    format.format(std::trunc(offset / chosen.seconds), chosen.unit, out, status);
    if (U_FAILURE(status))
        return locale.toString(date, QLocale::ShortFormat);
    return fromIcu(out);
}

} // namespace LocaleDates

} // namespace tavrin
