/*
 * Checks how library items are put under day headings and how their times and tool tips read. The
 * clock, locale and time zone are passed in, so the results do not depend on the machine's date or
 * settings. Title cases test one date at a time, and the grouping test then runs the same headings
 * over whole lists.
 */
#include "ScreenshotWindow/LibraryDays.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// One hour ahead of UTC in December, which the UTC case below relies on.
const QTimeZone kBerlin("Europe/Berlin");

// A local time in Berlin.
QDateTime berlin(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), kBerlin);
}

struct Dated {
    QString name;
    ReferenceDate date;
};

// Flattens each group to one string such as "TODAY: a,b", so a single comparison checks titles,
// membership and order.
QStringList titles(const std::vector<LibraryDay<Dated>>& days)
{
    QStringList out;
    for (const LibraryDay<Dated>& day : days) {
        QStringList names;
        for (const Dated& item : day.items)
            names << item.name;
        out << day.title + QStringLiteral(": ") + names.join(QLatin1Char(','));
    }
    return out;
}

} // namespace

// Seen on Tuesday 8 December at 10:00 in Berlin.
TEST(LibraryDaysTest, TitlesNameTodayYesterdayOrTheUpperCasedDateInTheLocaleAndZone)
{
    const QDateTime now = berlin(8, 10, 0);
    struct Case {
        QDateTime date;
        const char* locale;
        QTimeZone zone;
        const char* title;
    };
    // Times a minute from midnight show that calendar days count, not elapsed hours: 23:59 on the
    // 7th is only about ten hours before now, yet it is yesterday.
    const Case cases[] = {
        { berlin(8, 0, 1), "en_GB", kBerlin, "TODAY" },
        { berlin(7, 23, 59), "en_GB", kBerlin, "YESTERDAY" },
        { berlin(6, 23, 59), "en_GB", kBerlin, "SUN, 6 DEC" },
        { berlin(6, 12, 0), "en_US", kBerlin, "SUN, DEC 6" },
        { berlin(6, 12, 0), "de_DE", kBerlin, "SO., 6. DEZ." },
        // Later than now on the same day is still today; a day ahead has its date.
        { berlin(8, 23, 0), "en_GB", kBerlin, "TODAY" },
        { berlin(9, 9, 0), "en_GB", kBerlin, "WED, 9 DEC" },
        // 00:30 in Berlin on the 8th is 23:30 on the 7th in UTC, where now is 09:00 on the 8th.
        { berlin(8, 0, 30), "en_GB", QTimeZone::utc(), "YESTERDAY" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryDays::title(c.date, now, QLocale(QLatin1String(c.locale)), c.zone), QLatin1String(c.title))
            << c.date.toString(Qt::ISODate).toStdString() << " " << c.locale;
}

TEST(LibraryDaysTest, GroupsCompareOnlyWithTheLastGroup)
{
    const QDateTime now = berlin(8, 10, 0);
    const auto at = [](const char* name, const QDateTime& date) {
        return Dated { QLatin1String(name), ReferenceDate::fromDateTime(date) };
    };
    // The grouping reads dates through this function, so it needs to know nothing of the item
    // type.
    const auto dateOf = [](const Dated& item) { return item.date; };
    const QLocale locale(QStringLiteral("en_GB"));
    EXPECT_TRUE(LibraryDays::group(std::vector<Dated> {}, dateOf, now, locale, kBerlin).empty());
    // Items b and c are two minutes apart but on either side of midnight, so they fall into
    // different groups.
    const std::vector<Dated> newestFirst = { at("a", berlin(8, 9, 0)), at("b", berlin(8, 0, 1)),
        at("c", berlin(7, 23, 59)), at("d", berlin(6, 8, 0)), at("e", berlin(6, 7, 0)) };
    EXPECT_EQ(titles(LibraryDays::group(newestFirst, dateOf, now, locale, kBerlin)),
        QStringList({ "TODAY: a,b", "YESTERDAY: c", "SUN, 6 DEC: d,e" }));
    // Out of order, a day that comes back starts a group of its own.
    const std::vector<Dated> mixed = { at("a", berlin(8, 9, 0)), at("c", berlin(7, 23, 59)), at("b", berlin(8, 0, 1)) };
    // Item b has the same day as a, but the last group is then c's, so b is not merged back into
    // the first.
    EXPECT_EQ(titles(LibraryDays::group(mixed, dateOf, now, locale, kBerlin)),
        QStringList({ "TODAY: a", "YESTERDAY: c", "TODAY: b" }));
}

TEST(LibraryDaysTest, TimesAndToolTips)
{
    const ReferenceDate morning = ReferenceDate::fromDateTime(berlin(8, 9, 41));
    // The en_US time has a narrow no-break space (U+202F) before AM; an ordinary space would not
    // match.
    EXPECT_EQ(LibraryDays::time(morning, QLocale(QStringLiteral("en_US")), kBerlin), QStringLiteral("9:41\u202FAM"));
    EXPECT_EQ(LibraryDays::time(morning, QLocale(QStringLiteral("en_GB")), kBerlin), QStringLiteral("09:41"));

    ScreenshotItem item;
    item.name = QStringLiteral("Shot");
    // Sizes are cut to whole pixels, not rounded: 1280.6 gives 1280 and 1.99 gives 1, where
    // rounding would give 1281 and 2. A zero height is still shown.
    for (const auto& [size, text] : { std::pair { QSizeF(1280.6, 720.2), "Shot · 1280 × 720" },
             std::pair { QSizeF(1.99, 0), "Shot · 1 × 0" } }) {
        item.pixelSize = size;
        EXPECT_EQ(LibraryDays::rawToolTip(item),
            QString::fromUtf8(text) + QStringLiteral("\nClick to open as a new canvas, or drag onto the canvas to add it."));
    }

    CanvasEntry entry;
    entry.name = QStringLiteral("Trip");
    // Only a count of exactly 1 takes the singular; 0 reads "0 images", like 3.
    for (const auto& [count, text] : { std::pair { 1, "Trip\n1 image · click to keep editing" },
             std::pair { 0, "Trip\n0 images · click to keep editing" },
             std::pair { 3, "Trip\n3 images · click to keep editing" } }) {
        entry.imageCount = count;
        EXPECT_EQ(LibraryDays::exportToolTip(entry), QString::fromUtf8(text));
    }
}
