#pragma once

#include "Project/RecordingLibrary.h"
#include "Support/LocaleDates.h"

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

// The locale's dates (Support/LocaleDates), under the names the library's texts use.
using LocaleDates::recentDate;
using LocaleDates::relativeNamed;
using LocaleDates::skeleton;

// The second line of a project row: "Edited " with the time alone when modified on today's date (in zone),
// else with day, month and time; then "exported MP4" when exported; then "1 annotation" / "N annotations".
QString projectDetail(const RecordingLibrary::Entry& entry, const QDateTime& now, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// "0 items", "1 item", "2 items", each followed by " · captured and imported".
QString clearCount(int count);

// The sentence after a clear (or an auto-clear) that could not move some bundles; empty for 0.
QString trashFailure(int count);

// Below it: which bundles the Trash refused, where that Trash is and why (the first few, then how many more, as
// NameList counts them), and that they stay where they were. Empty when the Trash refused none (they were in use).
QString trashRefusals(const QList<Trash::Refusal>& refused);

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
