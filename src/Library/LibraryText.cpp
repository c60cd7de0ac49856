/*
 * Turns sizes, dates and counts into the English labels and sentences of the recordings library.
 * Sizes and dates follow the given locale, plain counts do not. Every size goes through one
 * rounding helper, also the one inside the auto-clear note. The failure texts come back empty when
 * there is nothing to report, so a caller can leave the line out. Nothing is kept between calls.
 */
#include "Library/LibraryText.h"

#include "Support/NameList.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr qint64 kGigabyte = 1'000'000'000;
constexpr qint64 kMegabyte = 1'000'000;

// Rounds first, halves away from zero, then writes a fixed number of decimals and strips the zeros
// at the end: 2.5 with two decimals is written "2.50" and comes back as "2.5".
QString trimmedNumber(double value, int decimals, const QLocale& locale)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    QString text = locale.toString(rounded, 'f', decimals);
    // Only fractional digits may be stripped: without this test a whole "1,000" would lose its
    // zeros. With one decimal, 999.96 becomes "1,000.0", then "1,000." and finally "1,000".
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

} // namespace

namespace LibraryText {

QString bytes(qint64 count, const QLocale& locale)
{
    count = std::max<qint64>(count, 0);
    // The unit is picked from the count before rounding, so 999,999,999 bytes stay in megabytes
    // and read "1,000 MB".
    if (count >= kGigabyte)
        return trimmedNumber(double(count) / kGigabyte, 2, locale) + QStringLiteral(" GB");
    if (count >= kMegabyte)
        return trimmedNumber(double(count) / kMegabyte, 1, locale) + QStringLiteral(" MB");
    return trimmedNumber(double(count) / 1000.0, 0, locale) + QStringLiteral(" KB");
}

QString projectDetail(
    const RecordingLibrary::Entry& entry, const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    // Both times are brought to the same zone before their dates are compared; otherwise an edit
    // near midnight could count as another day.
    const bool today = entry.modified.toTimeZone(zone).date() == now.toTimeZone(zone).date();
    QStringList parts { QStringLiteral("Edited ") + skeleton(entry.modified, today ? "jmm" : "dMMMjmm", locale, zone) };
    if (entry.exported)
        parts << QStringLiteral("exported ") + *entry.exported;
    if (entry.annotationCount >= 1)
        parts << QString::number(entry.annotationCount) + QStringLiteral(" annotation")
                + (entry.annotationCount == 1 ? QString() : QStringLiteral("s"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString clearCount(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))
        + QStringLiteral(" \u00b7 captured and imported");
}

QString trashFailure(int count)
{
    if (count <= 0)
        return {};
    return QString::number(count) + (count == 1 ? QStringLiteral(" recording") : QStringLiteral(" recordings"))
        + QStringLiteral(" could not be moved to the Trash.");
}

QString trashRefusals(const QList<Trash::Refusal>& refused)
{
    if (refused.isEmpty())
        return {};
    const qsizetype shown = NameList::named(refused.size());
    QStringList lines;
    for (qsizetype i = 0; i < shown; ++i)
        lines << refused[i].sentence();
    if (refused.size() > shown)
        lines << QStringLiteral("\u2026and %1 more.").arg(refused.size() - shown);
    lines << (refused.size() == 1 ? QStringLiteral("Nothing was deleted: the recording stays where it was.")
                                  : QStringLiteral("Nothing was deleted: the recordings stay where they were."));
    return lines.join(QLatin1Char('\n'));
}

AutoClearNote autoClearNote(bool autoClear, qint64 totalBytes, const QLocale& locale)
{
    if (autoClear)
        return { QStringLiteral("Over 1 GB, the oldest raw clips go to the Trash first. Projects are kept."), false };
    // A total exactly at the limit is not over it; 1,200,000 bytes beyond it read "Off · 1.2 MB
    // over."
    if (totalBytes <= RecordingLibrary::limitBytes)
        return { QStringLiteral("Off. Nothing is removed until you clear it."), false };
    return { QStringLiteral("Off \u00b7 ") + bytes(totalBytes - RecordingLibrary::limitBytes, locale)
            + QStringLiteral(" over. Turning it on clears the oldest raw clips now."),
        true };
}

} // namespace LibraryText

namespace ClearAges {

QString label(ClearAge age)
{
    if (age == ClearAge::any)
        return QStringLiteral("Any age");
    return QString::number(int(age)) + QStringLiteral(" days");
}

std::optional<QDateTime> cutoff(ClearAge age, const QDateTime& now)
{
    // The value of any is 0, so without this test the cutoff would be now itself rather than no
    // cutoff.
    if (age == ClearAge::any)
        return std::nullopt;
    return now.addDays(-int(age));
}

} // namespace ClearAges

} // namespace tavrin
