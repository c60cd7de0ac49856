#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace tavrin {

// Dates and spans of time as the locale words them, through ICU. Pure functions; any thread.
namespace LocaleDates {

// A date through an ICU skeleton in the locale and time zone: "jmm" (hour with the day period where the locale
// uses one, then minutes) or "dMMMjmm" (day, short month, hour and minutes).
QString skeleton(const QDateTime& date, const char* pattern, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// The date line of a recent item: "Today " with the time alone when the date falls on today's date (in zone),
// "Yesterday" on the day before, else the short month and day in the locale's order (skeleton "MMMd"), future
// days included.
QString recentDate(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// How long ago (or ahead) a date lies from now as the locale words it, in the largest whole unit from seconds
// to years, with named forms where the locale has them ("yesterday", "5 minutes ago", "now") and wide units.
QString relativeNamed(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace LocaleDates

} // namespace tavrin
