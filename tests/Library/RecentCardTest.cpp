#include "Library/LibraryText.h"
#include "Library/RecentCard.h"
#include "Library/RecordingThumbnails.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Shell/Icons.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFuture>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace tavrin::test;

// A bundle whose capture.mov has only key frames, each coding its index, at `fps`.
QString bundleWithMovie(const QString& folder, const QString& name, int frames, int fps, double rotation = 0,
    QSize size = QSize(64, 48))
{
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".tavrin");
    QDir().mkpath(bundle);
    SyntheticMovie movie;
    movie.size = size;
    movie.frameRate = { fps, 1 };
    movie.frameCount = frames;
    movie.keyFrameInterval = 1;
    movie.rotation = rotation;
    movie.paintFrame = [size](int index) { return indexFrame(size, index); };
    movie.write(bundle + QStringLiteral("/capture.mov"));
    return bundle;
}

QImage posterOf(const QString& bundle)
{
    QFuture<QImage> future = RecordingThumbnails::shared().image(bundle);
    EXPECT_TRUE(waitFor([&] { return future.isFinished(); }));
    return future.result();
}

// The poster is the frame at half the length, at most 1 s in, upright, fitted in 400 × 400, and kept by bundle.
TEST(RecordingThumbnails, PostersTakeTheFrameAtHalfTheLengthUpToOneSecond)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        int frames;
        int fps;
        int index; // the frame expected
    };
    for (const Case& c : { Case { "Short", 30, 20, 15 }, Case { "Long", 50, 10, 10 } }) {
        const QImage poster = posterOf(bundleWithMovie(folder.path(), QString::fromLatin1(c.name), c.frames, c.fps));
        ASSERT_FALSE(poster.isNull()) << c.name;
        EXPECT_EQ(indexOf(poster.pixel(poster.width() / 2, poster.height() / 2)), c.index) << c.name;
    }

    const QString turned = bundleWithMovie(folder.path(), QStringLiteral("Turned"), 10, 10, 90);
    const QImage upright = posterOf(turned);
    EXPECT_EQ(upright.size(), QSize(48, 64)) << "the rotation is applied";

    const QString large = bundleWithMovie(folder.path(), QStringLiteral("Large"), 4, 10, 0, QSize(960, 720));
    EXPECT_EQ(posterOf(large).size(), QSize(400, 300));
    ASSERT_TRUE(RecordingThumbnails::shared().cached(large));
    QFile::remove(large + QStringLiteral("/capture.mov"));
    EXPECT_EQ(posterOf(large).size(), QSize(400, 300)) << "a poster stays cached for the process";

    const QString empty = folder.filePath(QStringLiteral("Empty.tavrin"));
    QDir().mkpath(empty);
    EXPECT_TRUE(posterOf(empty).isNull());
    EXPECT_FALSE(RecordingThumbnails::shared().cached(empty));
}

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

    item.bundle = bundleWithMovie(folder.path(), QStringLiteral("Movie"), 10, 10);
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
