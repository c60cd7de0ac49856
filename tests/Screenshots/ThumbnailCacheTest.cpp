#include "Screenshots/ThumbnailCache.h"
#include "Controls/ThumbnailSlot.h"
#include "Support/PendingPictureFiles.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A picture of size whose left half is red and right half blue, so a turned thumbnail shows which way it turned.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    return image;
}

void setTime(const QString& path, qint64 msecsSinceEpoch)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(
        QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc()), QFileDevice::FileModificationTime));
}

QImage fetched(ThumbnailCache& cache, const QString& path, int maxPixelSize)
{
    QFuture<QImage> future = cache.image(path, maxPixelSize);
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : QImage();
}

class ThumbnailCacheTest : public testing::Test {
protected:
    QString file(const QString& name, QSize size = { 400, 300 })
    {
        const QString path = m_folder.filePath(name);
        EXPECT_TRUE(halves(size).save(path, "PNG"));
        return path;
    }

    QTemporaryDir m_folder;
    ThumbnailCache m_cache;
};

TEST_F(ThumbnailCacheTest, KeysCarryThePathAndTheModificationTimeAsTheShortestDecimalWithAFraction)
{
    const QString path = file(QStringLiteral("a.png"));
    struct Case {
        qint64 msecs;
        const char* time;
    };
    for (const Case& c : { Case { 1'700'000'000'000, "1700000000.0" }, Case { 1'700'000'000'250, "1700000000.25" },
             Case { 1'000, "1.0" }, Case { 1'700'000'000'001, "1700000000.001" } }) {
        setTime(path, c.msecs);
        EXPECT_EQ(ThumbnailCache::key(path), path + QStringLiteral("#") + QLatin1String(c.time)) << c.time;
    }
    const QString missing = m_folder.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(ThumbnailCache::key(missing), missing + QStringLiteral("#0.0"));
}

TEST_F(ThumbnailCacheTest, EachSizeAskedDecodesOnceAndIsKeptUntilTheFileIsWrittenAgain)
{
    const QString path = file(QStringLiteral("shot.png"));
    setTime(path, 1'700'000'000'000);
    // Never asked: nothing cached and no work started.
    EXPECT_TRUE(m_cache.cachedImage(path, 100).isNull());
    EXPECT_EQ(m_cache.requestCount(), 0);
    EXPECT_EQ(m_cache.decodeCount(), 0);

    const QImage small = fetched(m_cache, path, 100);
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(100, 75));
    EXPECT_EQ(m_cache.decodeCount(), 1);

    // A larger size is a picture of its own, not the small one; a smaller one too (never the larger one, which
    // would hold more memory than the view asking needs).
    const QImage large = fetched(m_cache, path, 200);
    EXPECT_EQ(large.size(), QSize(200, 150));
    EXPECT_EQ(fetched(m_cache, path, 50).size(), QSize(50, 37));
    EXPECT_EQ(m_cache.decodeCount(), 3);

    // Each again: the one made, no decode.
    EXPECT_EQ(fetched(m_cache, path, 100).cacheKey(), small.cacheKey());
    EXPECT_EQ(fetched(m_cache, path, 200).cacheKey(), large.cacheKey());
    EXPECT_EQ(m_cache.cachedImage(path, 100).cacheKey(), small.cacheKey());
    EXPECT_EQ(m_cache.cachedImage(path, 200).cacheKey(), large.cacheKey());
    EXPECT_TRUE(m_cache.cachedImage(path, 150).isNull());
    EXPECT_EQ(m_cache.decodeCount(), 3);
    EXPECT_EQ(m_cache.requestCount(), 5);

    // Touched: a new key, a miss at every size, a fresh decode at the size now asked.
    setTime(path, 1'700'000'060'000);
    EXPECT_TRUE(m_cache.cachedImage(path, 100).isNull());
    EXPECT_TRUE(m_cache.cachedImage(path, 200).isNull());
    const QImage touched = fetched(m_cache, path, 200);
    EXPECT_EQ(touched.size(), QSize(200, 150));
    EXPECT_EQ(m_cache.decodeCount(), 4);
}

// A file that is not there is only missing (a picture deleted while its thumbnail was on the way, as when a pasted
// picture is deleted at once): nothing logs it as refused. A file the limits refuse is logged.
TEST_F(ThumbnailCacheTest, UnreadableFilesGiveNoneAndAreAskedAgainNextTime)
{
    const QString missing = m_folder.filePath(QStringLiteral("missing.png"));
    const QString text = m_folder.filePath(QStringLiteral("notes.png"));
    writeFile(text, "not a picture");
    const QString fifo = m_folder.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_folder.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        QString path;
        bool refused;
    } cases[] = { { missing, false }, { text, false }, { fifo, true }, { folder, true } };
    for (const auto& [path, refused] : cases) {
        const LogRecorder log;
        const int before = m_cache.decodeCount();
        // Opening the FIFO for reading would wait for a writer forever; the limits refuse it unopened.
        EXPECT_TRUE(fetched(m_cache, path, 100).isNull()) << path.toStdString();
        EXPECT_TRUE(fetched(m_cache, path, 100).isNull()) << path.toStdString();
        EXPECT_EQ(m_cache.decodeCount(), before + 2) << path.toStdString();
        EXPECT_TRUE(m_cache.cachedImage(path, 100).isNull()) << path.toStdString();
        const QStringList refusals = log.lines().filter(QStringLiteral("A picture file was refused"));
        EXPECT_EQ(refusals.size(), refused ? 2 : 0) << path.toStdString() << " " << refusals.join(" | ").toStdString();
    }
}

// A fresh shot's thumbnail is asked for while its file is still being written: it comes from the picture in
// memory and is not kept, since the file has no time to keep it under yet. Once the file is on disk it is decoded
// and kept under its time; a file deleted afterwards shows nothing, not the picture it once had.
TEST_F(ThumbnailCacheTest, APictureStillBeingWrittenIsShownButNotKept)
{
    const QString path = m_folder.filePath(QStringLiteral("shot.png"));
    QPromise<QByteArray> writing;
    writing.start();
    PendingPictureFiles::hold(path, halves({ 400, 300 }), writing.future());
    const QImage pending = fetched(m_cache, path, 100);
    EXPECT_EQ(pending.size(), QSize(100, 75));
    EXPECT_EQ(pending.pixelColor(10, 30), QColor(Qt::red));
    EXPECT_EQ(m_cache.heldBytes(), 0);
    EXPECT_TRUE(m_cache.cachedImage(path, 100).isNull());

    ASSERT_TRUE(halves({ 400, 300 }).save(path, "PNG"));
    PendingPictureFiles::release(path);
    writing.finish();
    const QImage written = fetched(m_cache, path, 100);
    EXPECT_EQ(written.size(), QSize(100, 75));
    EXPECT_EQ(m_cache.cachedImage(path, 100).cacheKey(), written.cacheKey());
    EXPECT_EQ(m_cache.decodeCount(), 2);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(fetched(m_cache, path, 100).isNull());
    EXPECT_TRUE(m_cache.cachedImage(path, 100).isNull());
}

TEST_F(ThumbnailCacheTest, PicturesStoredSidewaysComeUpright)
{
    // Stored 200 × 100, red on the left; orientation 6 turns it a quarter clockwise: red on top.
    const QString path = m_folder.filePath(QStringLiteral("photo.jpg"));
    writeFile(path, withExifOrientation(encodedPicture(halves({ 200, 100 }), "JPEG"), 6));
    const QImage image = fetched(m_cache, path, 100);
    ASSERT_EQ(image.size(), QSize(50, 100));
    EXPECT_GT(qRed(image.pixel(25, 10)), 200);
    EXPECT_GT(qBlue(image.pixel(25, 90)), 200);
}

TEST_F(ThumbnailCacheTest, TheByteLimitLetsTheLeastRecentlyUsedGo)
{
    // 100 × 75 pixels at 4 bytes: 30,000 bytes, charged as 30 KiB each; the limit holds two.
    constexpr qint64 limit = 70 * 1024;
    ThumbnailCache cache(limit);
    const QString a = file(QStringLiteral("a.png"));
    const QString b = file(QStringLiteral("b.png"));
    const QString c = file(QStringLiteral("c.png"));
    fetched(cache, a, 100);
    fetched(cache, b, 100);
    EXPECT_EQ(cache.heldBytes(), 2 * 30 * 1024);
    // Looking at a makes b the least recently used.
    EXPECT_FALSE(cache.cachedImage(a, 100).isNull());
    fetched(cache, c, 100);
    EXPECT_FALSE(cache.cachedImage(a, 100).isNull());
    EXPECT_TRUE(cache.cachedImage(b, 100).isNull());
    EXPECT_FALSE(cache.cachedImage(c, 100).isNull());
    EXPECT_EQ(cache.heldBytes(), 2 * 30 * 1024);

    // Another size of a file counts its own bytes: a at 50 (50 × 37, 8 KiB) fits beside the two, a at 200
    // (117 KiB) is more than the whole limit: given, not kept, and it pushes nothing out.
    EXPECT_EQ(fetched(cache, a, 50).size(), QSize(50, 37));
    EXPECT_EQ(cache.heldBytes(), (2 * 30 + 8) * 1024);
    EXPECT_EQ(fetched(cache, a, 200).size(), QSize(200, 150));
    EXPECT_TRUE(cache.cachedImage(a, 200).isNull());
    EXPECT_FALSE(cache.cachedImage(a, 100).isNull());
    EXPECT_FALSE(cache.cachedImage(c, 100).isNull());
    EXPECT_LE(cache.heldBytes(), limit);
}

TEST_F(ThumbnailCacheTest, ASlotShowsTheCachedPictureAtOnceFetchesOnlyWhileShownAndKeepsTheOldOneUntilTheNew)
{
    const QString path = file(QStringLiteral("preview.png"), { 960, 720 });
    setTime(path, 1'700'000'000'000);

    // Hidden: nothing is asked.
    ThumbnailSlot slot(m_cache, path, 10.0);
    EXPECT_TRUE(slot.image().isNull());
    EXPECT_EQ(m_cache.requestCount(), 0);

    slot.setShown(true);
    ASSERT_TRUE(waitTurningEvents([&] { return !slot.image().isNull(); }));
    EXPECT_EQ(slot.image().size(), QSize(ThumbnailSlot::kPixelSize, 360));
    EXPECT_EQ(m_cache.requestCount(), 1);

    // Made again (a rebuilt grid) or shown again (scrolled back): the cached picture at once, no fetch.
    ThumbnailSlot rebuilt(m_cache, path);
    EXPECT_EQ(rebuilt.image().cacheKey(), slot.image().cacheKey());
    slot.setShown(false);
    slot.setShown(true);
    rebuilt.setShown(true);
    EXPECT_EQ(m_cache.requestCount(), 1);

    // Another size while shown: fetched at that size, the old picture kept meanwhile; back at the first size, the
    // cached one at once. A hidden slot given a size it has cached takes that picture without a fetch.
    rebuilt.setPixelSize(128);
    EXPECT_TRUE(rebuilt.isLoading());
    EXPECT_EQ(rebuilt.image().cacheKey(), slot.image().cacheKey());
    ASSERT_TRUE(waitTurningEvents([&] { return !rebuilt.isLoading(); }));
    EXPECT_EQ(rebuilt.image().size(), QSize(128, 96));
    rebuilt.setPixelSize(ThumbnailSlot::kPixelSize);
    EXPECT_FALSE(rebuilt.isLoading());
    EXPECT_EQ(rebuilt.image().cacheKey(), slot.image().cacheKey());
    ThumbnailSlot hidden(m_cache, path, 10.0, 64);
    EXPECT_TRUE(hidden.image().isNull());
    hidden.setPixelSize(128);
    EXPECT_EQ(hidden.image().size(), QSize(128, 96));
    EXPECT_EQ(m_cache.requestCount(), 2);

    // The preview is written again and its version changes: the old picture stays until the new one came.
    const QImage old = slot.image();
    {
        QImage green(800, 400, QImage::Format_RGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(green.save(path, "PNG"));
        setTime(path, 1'700'000'100'000);
    }
    SignalCount changes(&slot, &ThumbnailSlot::imageChanged);
    slot.setFile(path, 20.0);
    EXPECT_TRUE(slot.isLoading());
    EXPECT_EQ(slot.image().cacheKey(), old.cacheKey());
    ASSERT_TRUE(waitTurningEvents([&] { return !slot.isLoading(); }));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(slot.image().size(), QSize(ThumbnailSlot::kPixelSize, 240));
    EXPECT_EQ(QColor(slot.image().pixel(10, 10)), QColor(Qt::green));

    // The same key again starts nothing; a file that cannot be read leaves the placeholder.
    slot.setFile(path, 20.0);
    EXPECT_FALSE(slot.isLoading());
    slot.setFile(m_folder.filePath(QStringLiteral("missing.png")));
    ASSERT_TRUE(waitTurningEvents([&] { return !slot.isLoading(); }));
    EXPECT_TRUE(slot.image().isNull());
}

TEST(ThumbnailSlotSizes, AreRoundedUpToWholeSteps)
{
    struct Case {
        double shown;
        int asked;
    };
    for (const Case& c : { Case { 0, 64 }, Case { 1, 64 }, Case { 64, 64 }, Case { 64.5, 128 }, Case { 101, 128 },
             Case { 202, 256 }, Case { 480, 512 } })
        EXPECT_EQ(ThumbnailSlot::pixelSizeFor(c.shown), c.asked) << c.shown;
}

} // namespace
