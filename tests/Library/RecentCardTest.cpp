#include "Library/LibraryText.h"
#include "Library/RecentCard.h"
#include "Controls/Icons.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace tavrin::test;

// Without a movie the card shows the faint rectangle and keeps its badges and caption; with one, the poster.
TEST(RecentCard, ShowsThePosterOrAFaintRectangleWithItsBadges)
{
    Icons::install();
    QTemporaryDir folder;
    RecentItem item;
    item.kind = RecentItem::Kind::recording;
    item.name = QStringLiteral("No movie here");
    item.bundle = folder.filePath(QStringLiteral("Missing.tavrin"));
    item.date = QDateTime::currentDateTime();
    item.duration = 75.4;
    RecentCard bare(item, 110);
    bare.setStyleSheet(QStringLiteral("background: rgb(30, 30, 36)"));
    QSignalSpy posters(&bare, &RecentCard::posterShown);
    EXPECT_EQ(bare.size().width(), 110);
    EXPECT_EQ(bare.thumbnailRect().height(), 62);
    const QImage empty = bare.grab().toImage();
    keepGrab(empty, QStringLiteral("recent-card-no-movie.png"));
    EXPECT_TRUE(bare.poster().isNull());
    // The duration badge's dark capsule at the bottom right, the kind badge's at the top left, the faint fill
    // between them.
    EXPECT_LT(qGray(empty.pixel(79, 45)), 40);
    EXPECT_LT(qGray(empty.pixel(5, 5)), 40);
    EXPECT_EQ(bare.toolTip(), QStringLiteral("Open this recording in the editor"));

    item.bundle = folder.filePath(QStringLiteral("Movie.tavrin"));
    QDir().mkpath(item.bundle);
    writeMovie(item.bundle + QStringLiteral("/capture.mov"), MovieRecipe { .frameCount = 10, .fps = 10 });
    RecentCard card(item, 110);
    card.setStyleSheet(QStringLiteral("background: rgb(30, 30, 36)"));
    ASSERT_TRUE(waitTurningEvents([&] { return !card.poster().isNull(); }));
    const QImage shown = card.grab().toImage();
    keepGrab(shown, QStringLiteral("recent-card-poster.png"));
    EXPECT_EQ(indexOf(shown.pixel(55, 31)), 5);
}

TEST(RecentCard, DateLineIsTodayYesterdayOrMonthAndDay)
{
    const QTimeZone zone("Europe/Berlin");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), zone);
    struct Case {
        QDateTime date;
        QLocale locale;
        QString text;
    };
    const std::vector<Case> cases {
        { QDateTime(QDate(2026, 3, 10), QTime(9, 5), zone), english, QStringLiteral("Today 9:05\u202fAM") },
        { QDateTime(QDate(2026, 3, 10), QTime(9, 5), zone), german, QStringLiteral("Today 09:05") },
        { QDateTime(QDate(2026, 3, 9), QTime(23, 59), zone), english, QStringLiteral("Yesterday") },
        { QDateTime(QDate(2026, 3, 2), QTime(8, 0), zone), english, QStringLiteral("Mar 2") },
        { QDateTime(QDate(2026, 3, 2), QTime(8, 0), zone), german, QStringLiteral("2. März") },
        { QDateTime(QDate(2026, 3, 11), QTime(8, 0), zone), english, QStringLiteral("Mar 11") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryText::recentDate(c.date, now, c.locale, zone), c.text) << c.date.toString().toStdString();
}

} // namespace
} // namespace tavrin
