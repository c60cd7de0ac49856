#include "CompositionFixture.h"

#include "Composition/VideoDecoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace tavrin;
using namespace tavrin::comptest;

namespace {

// What a reader sees of a decoded frame: its time and a digest of its three planes' visible bytes.
struct Seen {
    MediaTicks time = 0;
    QByteArray picture;
    bool key = false;

    bool operator==(const Seen& other) const { return time == other.time && picture == other.picture; }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << secondsFromTicks(seen.time) << " s (" << seen.picture.toHex().left(8).constData() << ")";
}

Seen seen(const DecodedFrame& decoded)
{
    const AVFrame& frame = *decoded.frame;
    QCryptographicHash digest(QCryptographicHash::Sha1);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? frame.height : (frame.height + 1) / 2;
        const int bytes = plane == 0 ? frame.width : (frame.width + 1) / 2;
        for (int row = 0; row < rows; ++row)
            digest.addData(QByteArrayView(frame.data[plane] + qsizetype(row) * frame.linesize[plane], bytes));
    }
    return { decoded.time, digest.result(), frame.key_frame != 0 };
}

// Every frame a decoder gives from now to the end of its file, the first one by `first`.
template <class First>
std::vector<Seen> readToTheEnd(VideoDecoder& decoder, First first)
{
    std::vector<Seen> frames;
    for (std::optional<DecodedFrame> frame = first(decoder); frame; frame = decoder.next())
        frames.push_back(seen(*frame));
    return frames;
}

// The times of the frames next() gives until the end.
std::vector<MediaTicks> timesToTheEnd(VideoDecoder& decoder)
{
    std::vector<MediaTicks> times;
    while (const std::optional<DecodedFrame> frame = decoder.next())
        times.push_back(frame->time);
    return times;
}

// A movie written from the recipe into the folder, under a name of its own.
QString writtenMovie(const QTemporaryDir& folder, const MovieRecipe& movie)
{
    static int count = 0;
    const QString path = folder.filePath(QStringLiteral("m%1.mov").arg(count++));
    writeMovie(path, movie);
    return path;
}

// Frame i of a 30 fps movie, in ticks from the first frame.
MediaTicks frameTime(int i)
{
    return std::llround(i * double(kTicksPerSecond) / 30);
}

} // namespace

// A frame asked for at once after a seek is the key frame next() would give, and the frames after it come
// exactly as they would have: the same pictures at the same times, none twice, none missing. Movies of 90 frames
// at 30 fps with a key frame every second.
TEST(VideoDecoderTest, AFrameAtOnceLeavesTheFramesAfterItAsTheyWere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        bool fragmented;
        std::optional<double> seek; // seconds; none: straight from opening the file
        double keyFrame; // seconds: the first frame
    };
    const std::vector<Case> cases {
        { "opened, not seeked", false, std::nullopt, 0 },
        { "the start", false, 0, 0 },
        { "between key frames", false, 1.5, 1 },
        { "on a key frame", false, 2, 2 },
        { "the last frame", false, 89.0 / 30, 2 },
        { "fragmented, between key frames", true, 1.2, 1 },
        { "fragmented, the last second", true, 2.5, 2 },
    };
    const QString plain = folder.filePath(QStringLiteral("plain.mov"));
    const QString fragmented = folder.filePath(QStringLiteral("fragmented.mov"));
    writeMovie(plain, { .frameCount = 90 });
    writeMovie(fragmented, { .frameCount = 90, .fragmented = true });

    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString& path = row.fragmented ? fragmented : plain;
        VideoDecoder reference(path);
        VideoDecoder atOnce(path);
        if (row.seek) {
            ASSERT_TRUE(reference.seek(ticksFromSeconds(*row.seek)));
            ASSERT_TRUE(atOnce.seek(ticksFromSeconds(*row.seek)));
        }
        const std::vector<Seen> expected = readToTheEnd(reference, [](VideoDecoder& d) { return d.next(); });
        const std::vector<Seen> frames = readToTheEnd(atOnce, [](VideoDecoder& d) { return d.nextAtOnce(); });
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(frames.front().key);
        EXPECT_EQ(frames.front().time, ticksFromSeconds(row.keyFrame));
        EXPECT_EQ(frames.size(), std::size_t(std::lround((3 - row.keyFrame) * 30)));
        EXPECT_EQ(frames, expected);
    }
}

// Away from a seek it is next(): reading on, and a frame handed back, come as they would.
TEST(VideoDecoderTest, AFrameAtOnceAfterOthersIsTheNextFrame)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("movie.mov"));
    writeMovie(path, { .frameCount = 60 });

    VideoDecoder decoder(path);
    ASSERT_TRUE(decoder.seek(ticksFromSeconds(1.1)));
    const std::optional<DecodedFrame> key = decoder.nextAtOnce();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->time, ticksFromSeconds(1));
    std::optional<DecodedFrame> second = decoder.nextAtOnce();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->time, ticksFromSeconds(31.0 / 30));
    const Seen secondSeen = seen(*second);
    decoder.putBack(std::move(*second));
    const std::optional<DecodedFrame> again = decoder.nextAtOnce();
    ASSERT_TRUE(again);
    EXPECT_EQ(seen(*again), secondSeen);
    const std::optional<DecodedFrame> third = decoder.next();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->time, ticksFromSeconds(32.0 / 30));
}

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
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        VideoDecoder decoder(writtenMovie(folder, row.movie));
        if (row.readBeforeSeek >= 0) {
            for (int i = 0; i < row.readBeforeSeek; ++i)
                ASSERT_TRUE(decoder.next());
            EXPECT_TRUE(decoder.seek(0));
        }
        std::vector<MediaTicks> expected;
        for (int i = 0; i < row.movie.frameCount; ++i)
            expected.push_back(frameTime(i));
        EXPECT_EQ(timesToTheEnd(decoder), expected);
    }
}

// The time the decoder gives for its next frame is never later than that frame's, wherever it stands: after
// opening, a seek, a frame at once, a frame handed back, in fragments, and at the end; in a movie whose frames show
// in the order they are stored it is that frame's time itself for every frame, and in one with reordered frames it
// gives none.
TEST(VideoDecoderTest, TellsNoLaterTimeThanTheNextFrames)
{
    struct Case {
        const char* name;
        MovieRecipe movie;
        std::optional<double> seek; // seconds
        bool atOnce; // the first frame read with nextAtOnce()
        int handBack; // after this many frames one is handed back; -1: none
    };
    const std::vector<Case> cases {
        { "opened", { .frameCount = 90 }, std::nullopt, false, -1 },
        { "sought, a frame at once", { .frameCount = 90 }, 1.5, true, -1 },
        { "fragmented, sought", { .frameCount = 90, .fragmented = true }, 1.2, false, -1 },
        { "fragmented, a frame at once, one handed back", { .frameCount = 90, .fragmented = true }, 0.5, true, 3 },
        { "reordered", { .frameCount = 60, .reordered = true }, 0.6, false, -1 },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        VideoDecoder decoder(writtenMovie(folder, row.movie));
        if (row.seek) {
            ASSERT_TRUE(decoder.seek(ticksFromSeconds(*row.seek)));
        }
        int read = 0;
        int told = 0;
        bool firstTold = false;
        for (;;) {
            const std::optional<MediaTicks> notBefore = decoder.nextFrameNotBefore();
            if (read == 0)
                firstTold = notBefore.has_value();
            std::optional<DecodedFrame> frame = read == 0 && row.atOnce ? decoder.nextAtOnce() : decoder.next();
            if (!frame)
                break;
            SCOPED_TRACE(testing::Message() << "frame " << read << " at " << secondsFromTicks(frame->time) << " s");
            if (notBefore) {
                ++told;
                EXPECT_LE(*notBefore, frame->time);
                if (!row.movie.reordered) {
                    EXPECT_EQ(*notBefore, frame->time);
                }
            }
            if (read++ == row.handBack) {
                const MediaTicks time = frame->time;
                decoder.putBack(std::move(*frame));
                EXPECT_EQ(decoder.nextFrameNotBefore(), std::optional<MediaTicks>(time));
                ASSERT_TRUE(decoder.next());
            }
        }
        // In order, every frame's time is told but those that come out after the last packet: from the packets
        // held, else (the first frame after opening or a seek among them) from the next packet read.
        if (row.movie.reordered) {
            EXPECT_EQ(told, 0);
        } else {
            EXPECT_TRUE(firstTold);
            EXPECT_GE(told, read - 4);
        }
    }
}
