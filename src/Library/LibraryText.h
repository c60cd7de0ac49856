#pragma once

#include "Project/RecordingLibrary.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tavrin {

// The texts of the recordings library: byte sizes, dates and the lines under tiles, rows and the footer.
// Pure functions; any thread.
namespace LibraryText {

// A file size in decimal units: kilobytes (whole) and megabytes (one decimal) below 1,000,000,000 bytes,
// gigabytes (two decimals) from there; trailing zeros dropped, the locale's separators ("1.2 MB", "1,000 MB",
// "2.5 GB"). Zero is "0 KB"; a negative count reads as zero.
QString bytes(qint64 count, const QLocale& locale = QLocale());

// A date through an ICU skeleton in the locale and time zone: "jmm" (hour with the day period where the locale
// uses one, then minutes) or "dMMMjmm" (day, short month, hour and minutes).
QString skeleton(const QDateTime& date, const char* pattern, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// The second line of a project row: "Edited " with the time alone when modified on today's date (in zone),
// else with day, month and time; then "exported MP4" when exported; then "1 annotation" / "N annotations".
QString projectDetail(const RecordingLibrary::Entry& entry, const QDateTime& now, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// A recent card's date line: "Today " with the time alone when the date falls on today's date (in zone),
// "Yesterday" on the day before, else the short month and day in the locale's order (skeleton "MMMd"), future
// days included.
QString recentDate(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// How long ago (or ahead) a date lies from now as the locale words it, in the largest whole unit from seconds
// to years, with named forms where the locale has them ("yesterday", "5 minutes ago", "now") and wide units.
QString relativeNamed(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

// "0 items", "1 item", "2 items", each followed by " · captured and imported".
QString clearCount(int count);

// The sentence after a clear (or an auto-clear) that could not move some bundles; empty for 0.
QString trashFailure(int count);

// The note under "Auto-clear history", and whether it is the warning (orange) one.
struct AutoClearNote {
    QString text;
    bool warning = false;
    bool operator==(const AutoClearNote&) const = default;
};
AutoClearNote autoClearNote(bool autoClear, qint64 totalBytes, const QLocale& locale = QLocale());

} // namespace LibraryText

// The age choice of the clear-history popovers, in days.
enum class ClearAge { any = 0, week = 7, month = 30, quarter = 90 };

namespace ClearAges {
inline constexpr ClearAge all[] = { ClearAge::any, ClearAge::week, ClearAge::month, ClearAge::quarter };
QString label(ClearAge age); // "Any age", "7 days", "30 days", "90 days"
// Nothing for any; otherwise the same local time that many calendar days before now.
std::optional<QDateTime> cutoff(ClearAge age, const QDateTime& now = QDateTime::currentDateTime());
} // namespace ClearAges

} // namespace tavrin
