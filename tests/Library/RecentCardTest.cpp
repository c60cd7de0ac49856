#include "Library/LibraryText.h"
#include "Library/RecentCard.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace tavrin::test;

// A recording made just now whose bundle in folder holds no movie.
RecentItem recordingWithoutMovie(const QTemporaryDir& folder, const QString& name)
{
    RecentItem item;
    item.kind = RecentItem::Kind::recording;
    item.name = name;
    item.bundle = folder.filePath(QStringLiteral("Missing.tavrin"));
    item.date = QDateTime::currentDateTime();
    return item;
}

// Without a movie the card shows the faint rectangle and keeps its badges and caption; with one, the poster.
TEST(RecentCard, ShowsThePosterOrAFaintRectangleWithItsBadges)
{
    Icons::install();
    QTemporaryDir folder;
    RecentItem item = recordingWithoutMovie(folder, QStringLiteral("No movie here"));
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

// The rows a light text takes on a dark ground, top to bottom, in bands split by rows without ink: each band's
// first and last row.
std::vector<std::pair<int, int>> inkBands(const QImage& image, int from, int to)
{
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = from; y <= to; ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) > 60;
        if (ink && !inBand)
            bands.push_back({ y, y });
        if (ink)
            bands.back().second = y;
        inBand = ink;
    }
    return bands;
}

// The date line under the name is drawn whole: the tail of the "y" of "Today" and of every letter below the
// line stays inside the card, as tall as the same words set where nothing cuts them.
TEST(RecentCard, TheDateLineKeepsItsDescenders)
{
    Icons::install();
    QTemporaryDir folder;
    RecentCard card(recordingWithoutMovie(folder, QStringLiteral("Demo")), 110);
    card.setStyleSheet(QStringLiteral("background: rgb(30, 30, 36)"));
    ASSERT_TRUE(card.dateLine().startsWith(QStringLiteral("Today")));
    const QImage shot = card.grab().toImage().convertToFormat(QImage::Format_RGB32);
    keepGrab(shot, QStringLiteral("recent-card-date-line.png"));
    ASSERT_EQ(shot.height(), card.height()) << "grabbed at one pixel a point";
    const std::vector<std::pair<int, int>> bands = inkBands(shot, card.thumbnailRect().bottom() + 1, shot.height() - 1);
    ASSERT_EQ(bands.size(), 2u) << "the name and the date";
    const auto [dateTop, dateBottom] = bands.back();

    // The same words in the same font and colour, with room all around.
    QImage free(card.width(), 80, QImage::Format_RGB32);
    free.fill(QColor(30, 30, 36));
    {
        QPainter painter(&free);
        painter.setFont(lookFont(10));
        painter.setPen(CaptureStyle::tertiary());
        painter.drawText(QPointF(0, 40), card.dateLine());
    }
    const std::vector<std::pair<int, int>> whole = inkBands(free, 0, free.height() - 1);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(dateBottom - dateTop, whole.front().second - whole.front().first) << "the date line was cut";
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
