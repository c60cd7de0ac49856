// Animated GIF, WebP and PNG files decoded into frames with their end times.
#include "TestSupport/OverlayDrawing.h"

#include "Render/AnimatedImage.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::overlaytest;

namespace
{

class Animation : public ::testing::Test
{
protected:
    // The files are written into a folder of the test's own. If it could not be created, the fatal
    // check keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString path(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_folder;
};

std::vector<double> ends(const AnimatedImage& animation)
{
    return animation.frameEnds;
}

} // namespace

TEST(AnimationDelay, ShortOrMissingDelaysCountAsATenth)
{
    struct Case {
        std::optional<double> stored;
        double delay;
    };
    // The limit lies at 0.02 s, which is itself kept, while 0.019 becomes 0.1. Negative and
    // not-a-number delays are treated like a missing one, so no such value can reach the running
    // sum of end times.
    const Case cases[] = {{0.01, 0.1}, {0.0, 0.1}, {0.019, 0.1}, {0.02, 0.02}, {0.05, 0.05}, {2.5, 2.5},
        {std::nullopt, 0.1}, {-1.0, 0.1}, {std::nan(""), 0.1}};
    // The -99 only labels the case without a stored delay in a failure message.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AnimatedImage::delay(c.stored), c.delay) << c.stored.value_or(-99);
}

TEST_F(Animation, AGifKeepsItsFramesWithCumulativeEndTimes)
{
    // Delays in hundredths: 1 (too short: 0.1 s), 5, 0 (none: 0.1 s), 20.
    writeGif(path("a.gif"), QSize(30, 20), {{0, 1}, {80, 5}, {160, 0}, {240, 20}});
    const auto animation = AnimatedImage::load(path("a.gif"));
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->frames.size(), 4u);
    // Running sums of the corrected delays 0.1, 0.05, 0.1 and 0.2. An entry is the time at which
    // its frame ends, so the last one is also the length of the whole animation.
    const std::vector<double> expected{0.1, 0.15, 0.25, 0.45};
    ASSERT_EQ(animation->frameEnds.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(animation->frameEnds[i], expected[i], 1e-9) << i;
    // Each frame is the decoded picture, premultiplied.
    EXPECT_EQ(animation->frames[2].format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(animation->frames[2].size(), QSize(30, 20));
    // The first number of a frame given to writeGif is its grey level, so 160 identifies the third
    // frame.
    EXPECT_EQ(qRed(animation->frames[2].pixel(5, 5)), 160);
    // Four frames of 30 × 20 pixels at four bytes each, 9600 bytes.
    EXPECT_EQ(animation->byteCount(), 4 * 30 * 20 * 4);
}

TEST_F(Animation, AtMost300FramesOfAtMost720PixelsAreKept)
{
    std::vector<GifFrame> frames(400);
    // The grey level wraps at 256 to stay within a byte. A delay of 2 hundredths is the shortest
    // one that is not replaced by 0.1 s.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = {int(i % 256), 2};
    writeGif(path("long.gif"), QSize(1000, 500), frames);
    const auto animation = AnimatedImage::load(path("long.gif"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->frames.size(), 300u);
    EXPECT_EQ(animation->frameEnds.size(), 300u);
    // 6 seconds: the end times stop with the last kept frame and do not cover the 100 dropped
    // ones.
    EXPECT_NEAR(animation->frameEnds.back(), 300 * 0.02, 1e-9);
    EXPECT_EQ(animation->frames.front().size(), QSize(720, 360));
    // Level 299 - 256 = 43 at index 299 shows that the first 300 frames are kept in order, not an
    // even selection of all 400.
    EXPECT_EQ(qRed(animation->frames[299].pixel(100, 100)), 299 % 256);
}

TEST_F(Animation, StillsAndUnreadableFilesAreNotAnimations)
{
    // A valid GIF, but a single frame does not make an animation.
    writeGif(path("one.gif"), QSize(10, 10), {{50, 10}});
    QImageWriter(path("still.png")).write(filledImage({10, 10}, Qt::red));
    QImageWriter(path("still.webp")).write(filledImage({10, 10}, Qt::red));
    QFile text(path("text.gif"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("GIF89a but then nothing sensible");
    // Closed before loading, so that the text has reached the disk.
    text.close();
    QDir(m_folder.path()).mkdir("dir.gif");
    for (const char* name : {"one.gif", "still.png", "still.webp", "text.gif", "dir.gif", "missing.gif"})
        EXPECT_FALSE(AnimatedImage::load(path(name))) << name;
}

TEST_F(Animation, AGifWhosePictureIsTooLargeToDecodeIsRefused)
{
    // 10000 × 10000 = 100 megapixels: above the decoding limit, whatever the tiny file says.
    writeGif(path("huge.gif"), QSize(10000, 10000), {});
    QFile file(path("huge.gif"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes.chop(1); // the trailer; two 1 × 1 frames follow
    // The size of 23 is given explicitly because the literal contains zero bytes; without it
    // QByteArray would stop at the first of them.
    for (int i = 0; i < 2; ++i)
        bytes.append(QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44"
                                "\x01\x00",
            23));
    bytes.append(char(0x3b));
    // Reading left the position at the end, so writing has to start over from the beginning. The
    // new content is longer than the old, one byte less and 47 more, so no old bytes remain behind
    // it.
    file.seek(0);
    file.write(bytes);
    file.close();
    EXPECT_FALSE(AnimatedImage::load(path("huge.gif")));
}

// Every frame is composed at the whole picture's size: a few bytes a frame can ask for minutes of decoding. The
// header's size times the frames, and the size of a frame, decide before any frame is decoded (300 frames of
// 1000 × 500 load above).
TEST_F(Animation, FramesTimesSizeOverTheLimitIsRefusedUnread)
{
    // Two separate limits are probed. 1281 × 720 × 300 is about 277 million pixels and refused for
    // the total, while 1000 × 500 × 300 = 150 million loads. 2561 × 1600 × 2 is only about 8
    // million in total, so that row is refused for the size of its frame. In the 400 frame row,
    // the cap of 300 does not bring the total under the limit.
    const struct {
        const char* name;
        QByteArray bytes;
        bool loads;
    } rows[] = {
        {"5600 square, 40 frames (959 bytes)", test::gifBomb({5600, 5600}, 40), false},
        {"5600 square, 300 frames (6.9 KB)", test::gifBomb({5600, 5600}, 300), false},
        {"5600 square, 400 frames, of which 300 would be read", test::gifBomb({5600, 5600}, 400), false},
        {"1281 x 720, 300 frames: just over", test::gifBomb({1281, 720}, 300), false},
        {"2561 x 1600, 2 frames: each frame too large for an animation", test::gifBomb({2561, 1600}, 2), false},
        {"1280 x 720, 2 frames", test::gifBomb({1280, 720}, 2), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same file is replaced for each row, so a result belongs to the bytes just written.
        test::writeFile(path("bomb.gif"), row.bytes);
        const auto animation = AnimatedImage::load(path("bomb.gif"));
        EXPECT_EQ(animation.has_value(), row.loads);
        if (animation) {
            EXPECT_EQ(animation->frames.size(), 2u);
        }
    }
}

TEST_F(Animation, AnimatedPngAndWebPAreDecodedWithTheirDelays)
{
    // Five frames at 4 frames a second (0.25 s each) from FFmpeg's test pattern.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=4", "-frames:v", "5", "-plays", "0",
        "-f", "apng", path("moving.png")}));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=4", "-frames:v", "5", "-c:v",
        "libwebp_anim", "-loop", "0", path("moving.webp")}));
    for (const char* name : {"moving.png", "moving.webp"}) {
        const auto animation = AnimatedImage::load(path(name));
        ASSERT_TRUE(animation) << name;
        ASSERT_EQ(animation->frames.size(), 5u) << name;
        EXPECT_EQ(animation->frames[0].size(), QSize(96, 64)) << name;
        EXPECT_EQ(animation->frames[0].format(), QImage::Format_ARGB32_Premultiplied) << name;
        // The last end time is the sum of five delays of 0.25 s. The tolerance allows about 2 ms a
        // frame for the way a format stores its delays.
        EXPECT_NEAR(ends(*animation).back(), 1.25, 0.011) << name;
        // The test pattern changes with time, so equal first and last frames would mean that one
        // picture had been repeated.
        EXPECT_NE(animation->frames[0], animation->frames[4]) << name;
    }
}
