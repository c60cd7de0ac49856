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

// Frames decoded ahead come out of next() exactly as they would have, each once and in order, and the decoder
// tells the first one's time without more decoding (also where frames are stored out of order); the reading
// stops when asked to, and a seek lets the frames go.
TEST(VideoDecoderTest, FramesDecodedAheadComeAsTheyWould)
{
    struct Case {
        const char* name;
        MovieRecipe movie;
        std::optional<double> seek; // seconds
        int readBefore; // frames read before decoding ahead
        bool handBack; // the last of them handed back before decoding ahead
        std::size_t ahead; // frames asked for
        int stopAfter; // the reading is stopped after this many frames; -1: never
        std::size_t kept; // frames then kept
    };
    const std::vector<Case> cases {
        { "opened", { .frameCount = 60 }, std::nullopt, 1, false, 8, -1, 8 },
        { "sought, one handed back", { .frameCount = 60, .fragmented = true }, 1.2, 3, true, 5, -1, 5 },
        { "reordered", { .frameCount = 60, .reordered = true }, 0.5, 2, false, 6, -1, 6 },
        { "stopped", { .frameCount = 60 }, 0.4, 1, false, 10, 3, 3 },
        { "up to the end", { .frameCount = 30 }, std::nullopt, 21, false, 12, -1, 9 },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = writtenMovie(folder, row.movie);
        VideoDecoder reference(path);
        VideoDecoder decoder(path);
        if (row.seek) {
            ASSERT_TRUE(reference.seek(ticksFromSeconds(*row.seek)));
            ASSERT_TRUE(decoder.seek(ticksFromSeconds(*row.seek)));
        }
        std::optional<DecodedFrame> last;
        for (int i = 0; i < row.readBefore; ++i)
            ASSERT_TRUE(last = decoder.next());
        if (row.handBack)
            decoder.putBack(std::move(*last));
        int asked = 0;
        decoder.decodeAhead(row.ahead, [&] { return row.stopAfter >= 0 && asked++ >= row.stopAfter; });
        EXPECT_EQ(decoder.framesAhead(), row.kept);

        std::vector<Seen> expected = readToTheEnd(reference, [](VideoDecoder& d) { return d.next(); });
        expected.erase(expected.begin(), expected.begin() + row.readBefore - (row.handBack ? 1 : 0));
        std::vector<Seen> frames;
        for (;;) {
            const std::optional<MediaTicks> notBefore = decoder.nextFrameNotBefore();
            std::optional<DecodedFrame> frame = decoder.next();
            if (!frame)
                break;
            if (frames.size() < row.kept + (row.handBack ? 1 : 0)) {
                ASSERT_TRUE(notBefore) << "frame " << frames.size();
                EXPECT_EQ(*notBefore, frame->time) << "frame " << frames.size();
            }
            frames.push_back(seen(*frame));
        }
        EXPECT_EQ(frames, expected);
    }

    // A seek lets the frames decoded ahead go: the frames after it are the file's, not those.
    VideoDecoder decoder(writtenMovie(folder, { .frameCount = 90 }));
    ASSERT_TRUE(decoder.next());
    decoder.decodeAhead(6, nullptr);
    ASSERT_EQ(decoder.framesAhead(), 6u);
    ASSERT_TRUE(decoder.seek(ticksFromSeconds(2.5)));
    EXPECT_EQ(decoder.framesAhead(), 0u);
    const std::optional<DecodedFrame> key = decoder.next();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->time, ticksFromSeconds(2));
}
