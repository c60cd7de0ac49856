#include "CompositionFixture.h"

#include "Composition/VideoDecoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
