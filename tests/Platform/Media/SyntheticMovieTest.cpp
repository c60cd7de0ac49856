#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QColor kFirstLeft(220, 40, 40);
const QColor kFirstRight(30, 60, 200);
const QColor kLastLeft(40, 200, 90);
const QColor kLastRight(240, 240, 240);

// Every frame but the last is red | blue, the last green | white, so the order of frames shows too.
SyntheticMovie twoColourMovie(int frameCount)
{
    SyntheticMovie movie;
    movie.frameCount = frameCount;
    movie.paintFrame = [frameCount, size = movie.size](int index) {
        return index == frameCount - 1 ? splitFrame(size, kLastLeft, kLastRight)
                                       : splitFrame(size, kFirstLeft, kFirstRight);
    };
    return movie;
}

struct WriteCase {
    const char* name;
    const char* file;
    std::vector<SyntheticMovie::Tone> tones;
    bool fragmented = false;
    double startTime = 0;
    int keyFrameInterval = 30;
};

using Codec = SyntheticMovie::AudioCodec;

} // namespace

// What the writer promises, checked by decoding its files with FFmpeg: every frame in order with its
// colours (BT.709 tags and matrix), key frames at the interval asked for, and each tone at its pitch and level.
TEST(SyntheticMovie, WritesMoviesThatDecodeAsPainted)
{
    const std::vector<WriteCase> cases {
        { "QuickTime without sound", "silent.mov", {} },
        { "MP4 with AAC", "aac.mp4", { { 440, 0.5, Codec::Aac } } },
        { "QuickTime with AAC and PCM", "two.mov", { { 440, 0.5, Codec::Aac }, { 1000, 0.25, Codec::PcmFloat } } },
        { "fragmented QuickTime with PCM", "fragmented.mov", { { 660, 0.4, Codec::PcmFloat } }, true },
        { "fragmented MP4 from 10 s", "late.mp4", { { 440, 0.5, Codec::Aac } }, true, 10.0 },
        { "key frame every 5 frames", "keys.mp4", {}, false, 0, 5 },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const WriteCase& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = folder.filePath(QString::fromLatin1(row.file));
        SyntheticMovie movie = twoColourMovie(20);
        movie.tones = row.tones;
        movie.fragmented = row.fragmented;
        movie.startTime = row.startTime;
        movie.keyFrameInterval = row.keyFrameInterval;
        ASSERT_NO_THROW(movie.write(path));

        const DecodedVideo video = decodeVideo(path);
        EXPECT_EQ(video.frameCount, 20);
        EXPECT_EQ(video.keyFrameCount, (20 + row.keyFrameInterval - 1) / row.keyFrameInterval);
        EXPECT_EQ(video.colorSpace, AVCOL_SPC_BT709);
        EXPECT_EQ(video.colorPrimaries, AVCOL_PRI_BT709);
        EXPECT_EQ(video.colorTransfer, AVCOL_TRC_BT709);
        EXPECT_TRUE(colourNear(video.first.pixel(8, 24), kFirstLeft, 10)) << std::hex << video.first.pixel(8, 24);
        EXPECT_TRUE(colourNear(video.first.pixel(56, 24), kFirstRight, 10)) << std::hex << video.first.pixel(56, 24);
        EXPECT_TRUE(colourNear(video.last.pixel(8, 24), kLastLeft, 10)) << std::hex << video.last.pixel(8, 24);
        EXPECT_TRUE(colourNear(video.last.pixel(56, 24), kLastRight, 10)) << std::hex << video.last.pixel(56, 24);

        for (std::size_t i = 0; i < row.tones.size(); ++i) {
            SCOPED_TRACE(i);
            const DecodedTone tone = decodeTone(path, static_cast<int>(i));
            EXPECT_EQ(tone.sampleRate, 48000);
            EXPECT_EQ(tone.channelCount, 2);
            EXPECT_NEAR(tone.frequency, row.tones[i].frequency, row.tones[i].frequency * 0.01);
            EXPECT_NEAR(tone.peak, row.tones[i].amplitude, 0.05);
            // 20 frames at 30 per second; AAC may add its encoder delay and the padding of its last frame
            // where no edit list hides them (fragments).
            EXPECT_NEAR(tone.sampleCount, 32000, row.tones[i].codec == Codec::Aac ? 2048 : 0);
        }
    }
}

// A movie without a picture is a sound file in a movie container.
TEST(SyntheticMovie, WritesSoundOnlyMovies)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sound.mp4"));
    SyntheticMovie movie;
    movie.frameCount = 45;
    movie.tones = { { 300, 0.3, Codec::Aac } };
    movie.write(path);

    const MediaProbe probe = MediaProbe::of(path);
    EXPECT_EQ(probe.firstVideo(), nullptr);
    ASSERT_EQ(probe.audioTrackCount(), 1);
    EXPECT_NEAR(probe.duration, 1.5, 0.03);
    EXPECT_NEAR(decodeTone(path, 0).frequency, 300, 3);
}

// A movie that cannot be written fails with the writer's error and leaves an earlier file at that path
// as it was, and no partial file beside it.
TEST(SyntheticMovie, FailuresLeaveNoFileAndKeepTheOldOne)
{
    struct FailCase {
        const char* name;
        const char* file;
        std::function<void(SyntheticMovie&)> change;
    };
    const std::vector<FailCase> cases {
        { "odd width", "odd.mov", [](SyntheticMovie& m) { m.size = QSize(63, 48); } },
        { "frame of the wrong size", "wrong.mov",
            [](SyntheticMovie& m) { m.paintFrame = [](int) { return splitFrame(QSize(32, 32), Qt::red, Qt::red); }; } },
        { "PCM in MP4", "pcm.mp4",
            [](SyntheticMovie& m) {
                m.tones = { { 440, 0.5, Codec::PcmFloat } };
            } },
        { "neither picture nor sound", "empty.mov", [](SyntheticMovie& m) { m.paintFrame = {}; } },
        { "unknown container", "movie.avi", [](SyntheticMovie&) {} },
        { "zero frame rate", "rate.mov",
            [](SyntheticMovie& m) {
                m.frameRate = AVRational { 0, 1 };
            } },
    };
    QTemporaryDir folder;
    for (const FailCase& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = folder.filePath(QString::fromLatin1(row.file));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("earlier file");
        }
        SyntheticMovie movie = twoColourMovie(10);
        row.change(movie);
        try {
            movie.write(path);
            ADD_FAILURE() << "no error";
        } catch (const SyntheticMovieError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The movie could not be written."));
            EXPECT_FALSE(error.detail().isEmpty());
        }
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("earlier file"));
        // The writer's partial files are hidden siblings of the target.
        EXPECT_TRUE(QDir(folder.path()).entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden).isEmpty());
    }
}
