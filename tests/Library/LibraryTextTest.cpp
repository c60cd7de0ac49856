/*
 * Compares the words made from byte counts, dates, counts and refusals with literal expected
 * strings, and the clearing ages with fixed cutoff dates. Most tests walk a table whose rows hold
 * an input, a locale and the text it must give. The current moment, the locale and the time zone
 * are passed in as arguments wherever they matter, so neither the machine's clock nor its settings
 * decide a result. The tests share nothing but the two constant locales.
 */
#include "Library/LibraryText.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Both locales live as long as the program, since the tables below store their addresses and not
// copies.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

TEST(LibraryTextTest, ByteSizesUseKilobytesAndMegabytesBelowOneGigabyte)
{
    struct Case {
        qint64 bytes;
        const QLocale* locale;
        const char* text;
    };
    // Units are decimal and chosen from the byte count before rounding: 999'999'999 is below a
    // gigabyte, so it stays in megabytes and rounds up to 1,000 MB, grouped as the locale groups.
    // Kilobytes are whole (1'500 gives 2), megabytes take up to one decimal, gigabytes up to two.
    // A negative size reads as zero, and gigabytes is the largest unit even at 12,345.
    const Case cases[] = {
        { 0, &english, "0 KB" },
        { -5, &english, "0 KB" },
        { 1'500, &english, "2 KB" },
        { 999'499, &english, "999 KB" },
        { 1'000'000, &english, "1 MB" },
        { 1'234'567, &english, "1.2 MB" },
        { 1'234'567, &german, "1,2 MB" },
        { 12'000'000, &english, "12 MB" },
        { 999'999'999, &english, "1,000 MB" },
        { 999'999'999, &german, "1.000 MB" },
        { 1'000'000'000, &english, "1 GB" },
        { 2'500'000'000, &english, "2.5 GB" },
        { 1'234'567'890, &english, "1.23 GB" },
        { 12'345'000'000'000, &english, "12,345 GB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryText::bytes(c.bytes, *c.locale), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(LibraryTextTest, AutoClearNoteTurnsToTheWarningOneByteOverTheLimit)
{
    // The limit itself still counts as within: at exactly 1'000'000'000 bytes the flag stays
    // false.
    EXPECT_EQ(LibraryText::autoClearNote(false, 1'000'000'000, english),
        (LibraryText::AutoClearNote { "Off. Nothing is removed until you clear it.", false }));
    // The excess is worded by the same rounding as other sizes, so one byte over gives "0 KB over"
    // while the flag is already true.
    EXPECT_EQ(LibraryText::autoClearNote(false, 1'000'000'001, english),
        (LibraryText::AutoClearNote { "Off \u00b7 0 KB over. Turning it on clears the oldest raw clips now.", true }));
    // 1'250'000'000 less the limit of 1'000'000'000 leaves 250 MB.
    EXPECT_EQ(LibraryText::autoClearNote(false, 1'250'000'000, english).text,
        QStringLiteral("Off \u00b7 250 MB over. Turning it on clears the oldest raw clips now."));
    // With clearing on, even 5 GB raises no warning.
    EXPECT_EQ(LibraryText::autoClearNote(true, 5'000'000'000, english),
        (LibraryText::AutoClearNote {
            "Over 1 GB, the oldest raw clips go to the Trash first. Projects are kept.", false }));
}

TEST(LibraryTextTest, ProjectDetailJoinsEditedDateExportAndAnnotations)
{
    const QTimeZone berlin("Europe/Berlin");
    // Rows dated 14 March fall on the same day as this moment and show the time alone; rows of 2
    // March get the date in front.
    const QDateTime now(QDate(2026, 3, 14), QTime(18, 0), berlin);
    struct Case {
        QDateTime modified;
        std::optional<QString> exported;
        int annotations;
        const QLocale* locale;
        const char* detail;
    };
    // A missing export and a count of zero drop their part together with its separator. The locale
    // shapes only the date and time, the other words stay English. U+202F is the narrow no-break
    // space that English locale data puts before AM and PM.
    const Case cases[] = {
        { QDateTime(QDate(2026, 3, 14), QTime(9, 5), berlin), QStringLiteral("MP4"), 1, &english,
            "Edited 9:05\u202fAM \u00b7 exported MP4 \u00b7 1 annotation" },
        { QDateTime(QDate(2026, 3, 14), QTime(9, 5), berlin), std::nullopt, 2, &english,
            "Edited 9:05\u202fAM \u00b7 2 annotations" },
        { QDateTime(QDate(2026, 3, 2), QTime(21, 40), berlin), std::nullopt, 0, &english,
            "Edited Mar 2, 9:40\u202fPM" },
        { QDateTime(QDate(2026, 3, 14), QTime(9, 5), berlin), QStringLiteral("GIF"), 0, &german,
            "Edited 09:05 \u00b7 exported GIF" },
        { QDateTime(QDate(2026, 3, 2), QTime(21, 40), berlin), std::nullopt, 0, &german, "Edited 2. M\u00e4rz, 21:40" },
        // 00:30 in Berlin is still the day before in UTC: "today" is decided in the pinned zone.
        { QDateTime(QDate(2026, 3, 14), QTime(0, 30), berlin), std::nullopt, 0, &german, "Edited 00:30" },
    };
    for (const Case& c : cases) {
        RecordingLibrary::Entry entry;
        entry.modified = c.modified;
        entry.exported = c.exported;
        entry.annotationCount = c.annotations;
        EXPECT_EQ(LibraryText::projectDetail(entry, now, *c.locale, berlin), QString::fromUtf8(c.detail));
    }
}

// How long ago, with the plural form each count takes: also in the C locale (LANG=C.UTF-8), which words it in
// English, and in a language with more than two forms.
TEST(LibraryTextTest, RelativeDatesTakeThePluralOfTheirCount)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    const QLocale posix = QLocale::c();
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    struct Case {
        const QLocale* locale;
        qint64 secondsAgo;
        const char* text;
    };
    // Units are cut off, not rounded: 119 seconds is still 1 minute, 120 is 2. A negative value
    // lies in the future. Polish needs three forms, and 22 takes the one of 2, not that of 5.
    const Case cases[] = {
        { &english, 1, "1 second ago" },
        { &english, 60, "1 minute ago" },
        { &english, 119, "1 minute ago" },
        { &english, 120, "2 minutes ago" },
        { &english, 3600, "1 hour ago" },
        { &english, 7 * 86400, "last week" },
        { &english, -60, "in 1 minute" },
        { &posix, 1, "1 second ago" },
        { &posix, 60, "1 minute ago" },
        { &posix, 21 * 60, "21 minutes ago" },
        { &posix, 3600, "1 hour ago" },
        { &posix, 2 * 3600, "2 hours ago" },
        { &posix, -3600, "in 1 hour" },
        { &polish, 60, "1 minutę temu" },
        { &polish, 120, "2 minuty temu" },
        { &polish, 5 * 60, "5 minut temu" },
        { &polish, 22 * 60, "22 minuty temu" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale->name().toStdString() + " " + std::to_string(c.secondsAgo));
        // Subtracting the seconds turns -60 into a moment one minute after now.
        EXPECT_EQ(LibraryText::relativeNamed(now.addSecs(-c.secondsAgo), now, *c.locale), QString::fromUtf8(c.text));
    }
}

TEST(LibraryTextTest, CountsAndAges)
{
    EXPECT_EQ(LibraryText::clearCount(0), QStringLiteral("0 items \u00b7 captured and imported"));
    EXPECT_EQ(LibraryText::clearCount(1), QStringLiteral("1 item \u00b7 captured and imported"));
    EXPECT_EQ(LibraryText::clearCount(2), QStringLiteral("2 items \u00b7 captured and imported"));
    EXPECT_EQ(LibraryText::trashFailure(1), QStringLiteral("1 recording could not be moved to the Trash."));
    EXPECT_EQ(LibraryText::trashFailure(3), QStringLiteral("3 recordings could not be moved to the Trash."));

    // Below it, the first three the Trash refused, then how many more; a fourth alone is said as the others are.
    QList<Trash::Refusal> refused;
    for (const char* name : { "A", "B", "C", "D", "E" })
        refused.append({ QStringLiteral("/r/%1.tavrin").arg(QLatin1String(name)), QStringLiteral("/t/Trash"),
            QStringLiteral("Not a directory") });
    // No refusals give an empty text, without even the closing sentence.
    EXPECT_EQ(LibraryText::trashRefusals({}), QString());
    // Five refusals: three are spelled out and 5 - 3 = 2 are counted.
    EXPECT_EQ(LibraryText::trashRefusals(refused),
        QStringLiteral("The Trash at /t/Trash could not take \u201c/r/A.tavrin\u201d: Not a directory.\n"
                       "The Trash at /t/Trash could not take \u201c/r/B.tavrin\u201d: Not a directory.\n"
                       "The Trash at /t/Trash could not take \u201c/r/C.tavrin\u201d: Not a directory.\n"
                       "\u2026and 2 more.\n"
                       "Nothing was deleted: the recordings stay where they were."));
    EXPECT_EQ(LibraryText::trashRefusals(refused.mid(0, 4)),
        QStringLiteral("The Trash at /t/Trash could not take \u201c/r/A.tavrin\u201d: Not a directory.\n"
                       "The Trash at /t/Trash could not take \u201c/r/B.tavrin\u201d: Not a directory.\n"
                       "The Trash at /t/Trash could not take \u201c/r/C.tavrin\u201d: Not a directory.\n"
                       "The Trash at /t/Trash could not take \u201c/r/D.tavrin\u201d: Not a directory.\n"
                       "Nothing was deleted: the recordings stay where they were."));

    // Calendar days: across the spring change of the clocks the cutoff keeps the wall-clock time.
    const QDateTime now(QDate(2026, 4, 2), QTime(10, 0), QTimeZone("Europe/Berlin"));
    // Any age has no cutoff at all, which is an empty optional and not some very early date.
    EXPECT_FALSE(ClearAges::cutoff(ClearAge::any, now));
    // The clocks go forward on 29 March 2026. Taking off 7 times 86400 seconds would land on
    // 09:00, so the days have to be counted on the calendar.
    EXPECT_EQ(ClearAges::cutoff(ClearAge::week, now), QDateTime(QDate(2026, 3, 26), QTime(10, 0), now.timeZone()));
    // 90 days back from 2 April: 31 to 2 March, 28 to 2 February, 31 to 2 January.
    EXPECT_EQ(ClearAges::cutoff(ClearAge::quarter, now)->date(), QDate(2026, 1, 2));
    QStringList labels;
    for (ClearAge age : ClearAges::all)
        labels << ClearAges::label(age);
    EXPECT_EQ(labels, (QStringList { "Any age", "7 days", "30 days", "90 days" }));
}

} // namespace
