#include "CompositionFixture.h"

#include "Composition/VideoDecoder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tavrin;
using namespace tavrin::comptest;

namespace {

// The times of the frames next() gives until the end.
std::vector<MediaTicks> readToTheEnd(VideoDecoder& decoder)
{
    std::vector<MediaTicks> times;
    while (const std::optional<DecodedFrame> frame = decoder.next())
        times.push_back(frame->time);
    return times;
}

// Frame i of a 30 fps movie, in ticks from the first frame.
MediaTicks frameTime(int i)
{
    return std::llround(i * double(kTicksPerSecond) / 30);
}

} // namespace

// Reading a movie from its opening gives each frame once, in the order they show, at its time from the first:
// also for frames stored out of order, in fragments, from a later first timestamp, and a movie of one frame. A
// seek to the start right after opening, or after some frames were read, reads the same frames again.
TEST(VideoDecoderTest, ReadsEveryFrameOnceInOrder)
{
    struct Case {
        const char* name;
        MovieRecipe movie;
        int readBeforeSeek; // -1: no seek to the start
    };
    const std::vector<Case> cases {
        { "plain", { .frameCount = 40 }, -1 },
        { "reordered", { .frameCount = 40, .reordered = true }, -1 },
        { "fragmented", { .frameCount = 70, .fragmented = true }, -1 },
        { "fragmented and reordered", { .frameCount = 70, .fragmented = true, .reordered = true }, -1 },
        { "first timestamp at 10 s", { .frameCount = 20, .startTime = 10 }, -1 },
        { "one frame", { .frameCount = 1 }, -1 },
        { "sought to the start at once", { .frameCount = 40, .reordered = true }, 0 },
        { "fragmented, sought to the start at once", { .frameCount = 70, .fragmented = true }, 0 },
        { "sought back after the first frame", { .frameCount = 40, .reordered = true }, 1 },
        { "sought back after some frames", { .frameCount = 70, .fragmented = true }, 5 },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int count = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = folder.filePath(QStringLiteral("m%1.mov").arg(count++));
        writeMovie(path, row.movie);
        VideoDecoder decoder(path);
        if (row.readBeforeSeek >= 0) {
            for (int i = 0; i < row.readBeforeSeek; ++i)
                ASSERT_TRUE(decoder.next());
            EXPECT_TRUE(decoder.seek(0));
        }
        std::vector<MediaTicks> expected;
        for (int i = 0; i < row.movie.frameCount; ++i)
            expected.push_back(frameTime(i));
        EXPECT_EQ(readToTheEnd(decoder), expected);
    }
}
