/*
 * Checks poster images against small synthetic movies whose frames carry their own index as a
 * colour, so a poster's centre pixel tells which frame was taken. One helper writes a bundle
 * folder with such a movie, the other asks the shared thumbnail store for its image and waits. The
 * store outlives a single request, so the last checks can delete a movie and still expect its
 * poster.
 */
#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingThumbnails.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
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
    // A wait that runs out only records a failure here; result() below then still blocks until the
    // image is there.
    EXPECT_TRUE(waitFor([&] { return future.isFinished(); }));
    return future.result();
}

// The poster is the frame at half the length, at most 1 s in, upright, fitted in 400 × 400, and kept by bundle.
TEST(RecordingThumbnails, PostersTakeTheFrameAtHalfTheLengthUpToOneSecond)
{
    // Half of 1.5 s is 0.75 s; half of 5 s would be 2.5 s and is capped at 1 s. A zero or negative
    // length gives the first frame's time.
    const std::pair<double, double> times[] = { { 1.5, 0.75 }, { 5, 1 }, { 0, 0 }, { -2, 0 } };
    for (const auto& [duration, time] : times)
        EXPECT_EQ(RecordingThumbnails::posterTime(duration), time) << duration;

    QTemporaryDir folder;
    struct Case {
        const char* name;
        int frames;
        int fps;
        int index; // the frame expected
    };
    // Short lasts 30 / 20 = 1.5 s, so its poster is at 0.75 s, frame 0.75 × 20 = 15. Long lasts 5
    // s and is capped at 1 s, frame 10.
    for (const Case& c : { Case { "Short", 30, 20, 15 }, Case { "Long", 50, 10, 10 } }) {
        const QImage poster = posterOf(bundleWithMovie(folder.path(), QString::fromLatin1(c.name), c.frames, c.fps));
        ASSERT_FALSE(poster.isNull()) << c.name;
        EXPECT_EQ(indexOf(poster.pixel(poster.width() / 2, poster.height() / 2)), c.index) << c.name;
    }

    const QString turned = bundleWithMovie(folder.path(), QStringLiteral("Turned"), 10, 10, 90);
    const QImage upright = posterOf(turned);
    EXPECT_EQ(upright.size(), QSize(48, 64)) << "the rotation is applied";

    // The longer side is brought to 400, so 960 × 720 shrinks by 400 / 960 to 400 × 300.
    const QString large = bundleWithMovie(folder.path(), QStringLiteral("Large"), 4, 10, 0, QSize(960, 720));
    EXPECT_EQ(posterOf(large).size(), QSize(400, 300));
    ASSERT_TRUE(RecordingThumbnails::shared().cached(large));
    // With the movie gone, the second poster can only come from the cache.
    QFile::remove(large + QStringLiteral("/capture.mov"));
    EXPECT_EQ(posterOf(large).size(), QSize(400, 300)) << "a poster stays cached for the process";

    // A bundle without a movie gives a null image, and that failure is not kept.
    const QString empty = folder.filePath(QStringLiteral("Empty.tavrin"));
    QDir().mkpath(empty);
    EXPECT_TRUE(posterOf(empty).isNull());
    EXPECT_FALSE(RecordingThumbnails::shared().cached(empty));
}

} // namespace
} // namespace tavrin
