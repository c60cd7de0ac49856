#include "Platform/Media/MovieConverter.h"
#include "Platform/Media/MediaProbe.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/Printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

// A converted movie keeps the source's length and every one of its pictures: at the source's own rate frame for
// frame, at a higher rate each picture held for its whole time (the last one until the source's end), at a lower
// rate one picture a frame.
TEST(MovieConverter, KeepsTheLengthAndEveryPictureOfTheSource)
{
    struct Case {
        int frameCount;
        int fps;
        int convertedRate;
        double seconds;
        std::vector<int> shown; // the index each converted frame shows
    };
    const auto run = [](int first, int last, int step = 1) {
        std::vector<int> indices;
        for (int i = first; i <= last; i += step)
            indices.push_back(i);
        return indices;
    };
    const auto held = [](int count, int times) {
        std::vector<int> indices;
        for (int i = 0; i < count; ++i)
            indices.insert(indices.end(), times, i);
        return indices;
    };
    const Case cases[] = {
        { 20, 10, 10, 2, run(0, 19) },
        { 30, 10, 10, 3, run(0, 29) },
        { 40, 10, 10, 4, run(0, 39) },
        { 45, 30, 30, 1.5, run(0, 44) },
        { 20, 10, 30, 2, held(20, 3) },
        // Each frame takes the picture nearest its time.
        { 60, 30, 10, 2, run(1, 58, 3) },
    };
    const QTemporaryDir folder;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1 at %2 to %3").arg(c.frameCount).arg(c.fps).arg(c.convertedRate);
        SCOPED_TRACE(name.toStdString());
        const QString source = folder.filePath(name + QStringLiteral(".mov"));
        const QString converted = folder.filePath(name + QStringLiteral(" converted.mov"));
        writeMovie(source, { .frameCount = c.frameCount, .fps = c.fps });
        ASSERT_TRUE(MovieConverter::convert(source, converted, { QSize(64, 48), c.convertedRate, false }, {}));

        EXPECT_NEAR(MediaProbe::of(source).duration, c.seconds, 1e-6);
        EXPECT_NEAR(MediaProbe::of(converted).duration, c.seconds, 1e-6);
        const MovieVideo video = decodeMovieVideo(converted, true);
        std::vector<int> shown;
        for (const QImage& image : video.images)
            shown.push_back(indexOf(image.pixel(image.width() / 2, image.height() / 2)));
        EXPECT_EQ(shown, c.shown);
    }
}
