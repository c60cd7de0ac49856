/*
 * Writes small movies and sound files into a temporary folder, probes each one and compares the
 * reported streams with what went in. The inputs come from the project's own movie writer, from
 * the ffmpeg tool, and from a movie cut short on purpose. The first two tests run tables in which
 * a row holds both the recipe for a file and the expected answers, so a new case is normally just
 * a new row. The last test checks that the probe's counts and lengths follow the samples that can
 * be read, and compares its frame count with a real decode.
 */
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/MovieCuts.h"
#include "TestSupport/Printers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Codec = SyntheticMovie::AudioCodec;

// Spells out a rate for failure messages, such as 30000/1001, because the comparison it
// accompanies yields only a sign.
std::string text(AVRational rate)
{
    return std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// Sets neither size nor frame rate, so the 64x48 picture and the 30 fps that the tests expect rest
// on the defaults of SyntheticMovie. Change those defaults and the expected numbers here have to
// follow.
SyntheticMovie plainMovie(int frameCount)
{
    SyntheticMovie movie;
    movie.frameCount = frameCount;
    // The size is captured by value, so the painter stays valid after this local movie is
    // returned. A caller that changes the size afterwards would still get frames painted at the
    // old one.
    movie.paintFrame = [size = movie.size](int i) { return splitFrame(size, QColor(i * 8, 0, 0), Qt::blue); };
    return movie;
}

// The probe of a file, or a failure that says what the file held: how long it was and how it began.
std::optional<MediaProbe> probeOrExplain(const QString& path)
{
    try {
        return MediaProbe::of(path);
    } catch (const std::exception& error) {
        QFile file(path);
        const QByteArray start = file.open(QIODevice::ReadOnly) ? file.read(64).toHex() : QByteArray("(unreadable)");
        // ADD_FAILURE records the failure and carries on, which a function returning a value
        // needs: the fatal FAIL can only be used where the return type is void. The caller must
        // therefore check the optional before reading it.
        ADD_FAILURE() << QFileInfo(path).fileName().toStdString() << " of " << QFileInfo(path).size()
                      << " bytes, starting " << start.toStdString() << ": " << error.what();
        return std::nullopt;
    }
}

} // namespace

// The probe on movies whose make-up is known exactly: each row changes one thing the callers ask about
// (audio track count and order, rotation, a late first timestamp, fragments, a fractional frame rate).
TEST(MediaProbe, DescribesMoviesOfKnownMakeUp)
{
    // Rows are filled by position and the defaults describe a plain movie, so a row spells out
    // fields only as far as the last one it changes.
    struct ProbeCase {
        const char* name;
        const char* file;
        std::vector<SyntheticMovie::Tone> tones;
        double rotation = 0;
        double startTime = 0;
        bool fragmented = false;
        AVRational frameRate { 30, 1 };
        // Expected:
        QSizeF displaySize { 64, 48 };
        // Measured from time zero to the end of the last stream, not from the first frame: 30
        // frames at 30 fps that start at 10 s give 11. At 30000/1001 fps the same 30 frames last
        // 1.001 s.
        double duration = 1.0;
    };
    const SyntheticMovie::Tone aac { 440, 0.5, Codec::Aac };
    const SyntheticMovie::Tone pcm { 1000, 0.5, Codec::PcmFloat };
    const std::vector<ProbeCase> cases {
        { "no audio", "silent.mov", {} },
        { "one AAC track", "one.mp4", { aac } },
        { "AAC then PCM", "two.mov", { aac, pcm } },
        { "turned 90 degrees", "portrait.mov", { aac }, 90, 0, false, { 30, 1 }, { 48, 64 } },
        { "first frame at 10 s", "late.mov", { pcm }, 0, 10, false, { 30, 1 }, { 64, 48 }, 11 },
        { "fragmented, 29.97 fps, turned 270 degrees", "fragments.mp4", { aac }, 270, 0, true, { 30000, 1001 },
            { 48, 64 }, 1.001 },
        { "fragmented from 10 s", "late-fragments.mov", { pcm, pcm }, 180, 10, true, { 30, 1 }, { 64, 48 }, 11 },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const ProbeCase& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = folder.filePath(QString::fromLatin1(row.file));
        SyntheticMovie movie = plainMovie(30);
        movie.tones = row.tones;
        movie.rotation = row.rotation;
        movie.startTime = row.startTime;
        movie.fragmented = row.fragmented;
        movie.frameRate = row.frameRate;
        movie.write(path);

        const MediaProbe probe = MediaProbe::of(path);
        // FFmpeg has one demuxer for this whole family and names it by the full list, so .mov and
        // .mp4 rows expect the same text.
        EXPECT_EQ(probe.formatName, QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"));
        // The tolerance leaves room for one AAC frame, 1024 / 48000 = 0.021 s, by which the sound
        // may outlast the picture.
        EXPECT_NEAR(probe.duration, row.duration, 0.025);
        ASSERT_EQ(probe.streams.size(), row.tones.size() + 1);
        const MediaStreamInfo* video = probe.firstVideo();
        ASSERT_NE(video, nullptr);
        EXPECT_TRUE(probe.hasVideo());
        EXPECT_EQ(video->index, 0);
        EXPECT_EQ(video->codecName, QStringLiteral("h264"));
        EXPECT_EQ(video->naturalSize, QSize(64, 48));
        EXPECT_EQ(video->rotation, row.rotation);
        // A quarter turn swaps the sides, 64x48 to 48x64, while naturalSize above stays as stored.
        // A half turn leaves both alike.
        EXPECT_EQ(video->displaySize(), row.displaySize);
        // Compares the values of the fractions, so 60/2 would equal 30/1.
        EXPECT_EQ(av_cmp_q(video->frameRate, row.frameRate), 0) << text(video->frameRate);
        EXPECT_EQ(video->frameCount, 30);
        EXPECT_NEAR(video->start, row.startTime, 1e-6);
        EXPECT_NEAR(video->duration, 30 / av_q2d(row.frameRate), 1e-6);
        // The ticks and the seconds describe the same moment twice; multiplying by the time base
        // shows that they agree.
        EXPECT_NEAR(video->startTicks * av_q2d(video->timeBase), row.startTime, 1e-9);
        EXPECT_NEAR(video->durationTicks * av_q2d(video->timeBase), video->duration, 1e-9);

        EXPECT_EQ(probe.audioTrackCount(), static_cast<int>(row.tones.size()));
        EXPECT_EQ(probe.hasAudio(), !row.tones.empty());
        // Audio tracks count from zero, so the number of tracks is the first position past the end
        // and must give null.
        EXPECT_EQ(probe.audioTrack(static_cast<int>(row.tones.size())), nullptr);
        for (std::size_t i = 0; i < row.tones.size(); ++i) {
            SCOPED_TRACE(i);
            const MediaStreamInfo* audio = probe.audioTrack(static_cast<int>(i));
            ASSERT_NE(audio, nullptr);
            // The picture is stream 0, so the audio track at position i is stream i + 1. This also
            // proves that the tracks keep the order of the tones.
            EXPECT_EQ(audio->index, static_cast<int>(i) + 1);
            EXPECT_EQ(audio->kind, MediaStreamKind::Audio);
            const bool isPcm = row.tones[i].codec == Codec::PcmFloat;
            EXPECT_EQ(audio->codecName, isPcm ? QStringLiteral("pcm_f32le") : QStringLiteral("aac"));
            EXPECT_EQ(audio->sampleRate, 48000);
            EXPECT_EQ(audio->channelCount, 2);
            EXPECT_TRUE(audio->hasSamples);
            // PCM is exact; AAC is stored in whole frames of 1024 samples behind its encoder delay.
            const double tolerance = isPcm ? 1e-6 : 0.025;
            EXPECT_NEAR(audio->start, row.startTime, tolerance);
            EXPECT_NEAR(audio->end(), video->end(), tolerance);
        }
    }
}

// The probe against files made by the ffmpeg tool, an independent writer, in every allowed container.
TEST(MediaProbe, AgreesWithFilesFromTheFfmpegTool)
{
    // Both sources are generated by the tool and have no end of their own, so the -t 1 in the rows
    // is what stops them after a second: 25 frames at 25 fps.
    const QStringList picture { "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25" };
    const QStringList sound { "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100" };
    struct ToolCase {
        const char* name;
        const char* file;
        QStringList arguments;
        QString format;
        QSize videoSize; // empty: no video
        int frameCount;
        QString audioCodec; // empty: no audio
        // The rate the probe reports, not always that of the source: Opus runs at 48000 Hz even
        // though the sine is made at 44100.
        int sampleRate;
        double duration;
        double tolerance;
    };
    // The ADTS length counts 45 frames of 1024 samples, 46080 in all: a second of 44100 samples
    // and one frame of encoder delay do not fit into 44.
    const std::vector<ToolCase> cases {
        { "MP4 with H.264 and AAC", "tool.mp4",
            picture + sound + QStringList { "-t", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac" },
            "mov,mp4,m4a,3gp,3g2,mj2", { 64, 48 }, 25, "aac", 44100, 1.0, 0.03 },
        { "WebM with VP8 and Opus", "tool.webm",
            picture + sound + QStringList { "-t", "1", "-c:v", "libvpx", "-c:a", "libopus" }, "matroska,webm",
            { 64, 48 }, 25, "opus", 48000, 1.0, 0.03 },
        { "animated GIF", "tool.gif", QStringList { "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1" },
            "gif", { 64, 48 }, 10, {}, 0, 1.0, 0.001 },
        { "WAV", "tool.wav", sound + QStringList { "-t", "1", "-c:a", "pcm_s16le" }, "wav", {}, 0, "pcm_s16le", 44100,
            1.0, 0.001 },
        { "AIFF", "tool.aiff", sound + QStringList { "-t", "1" }, "aiff", {}, 0, "pcm_s16be", 44100, 1.0, 0.001 },
        { "FLAC", "tool.flac", sound + QStringList { "-t", "1" }, "flac", {}, 0, "flac", 44100, 1.0, 0.001 },
        { "MP3", "tool.mp3", sound + QStringList { "-t", "1", "-c:a", "libmp3lame" }, "mp3", {}, 0, "mp3", 44100, 1.0,
            0.03 },
        { "MP3 with cover art", "cover.mp3",
            sound
                + QStringList { "-f", "lavfi", "-i", "color=c=red:size=16x16:duration=0.1", "-map", "0:a", "-map",
                    "1:v", "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v:0", "attached_pic", "-t", "1", "-c:a",
                    "libmp3lame" },
            "mp3", {}, 0, "mp3", 44100, 1.0, 0.03 },
        // ADTS cannot mark the encoder's delay and padding: the length is whole AAC frames.
        { "ADTS AAC", "tool.aac", sound + QStringList { "-t", "1", "-c:a", "aac" }, "aac", {}, 0, "aac", 44100,
            46080 / 44100.0, 0.001 },
        { "Ogg Vorbis", "tool.ogg", sound + QStringList { "-t", "1", "-c:a", "libvorbis" }, "ogg", {}, 0, "vorbis",
            44100, 1.0, 0.03 },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const ToolCase& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = folder.filePath(QString::fromLatin1(row.file));
        // A tool built without one of the named encoders fails here, and the assertion ends the
        // test without trying the remaining rows.
        ASSERT_EQ(runFfmpeg(row.arguments, path), 0);
        const MediaProbe probe = MediaProbe::of(path);
        EXPECT_EQ(probe.formatName, row.format);
        EXPECT_NEAR(probe.duration, row.duration, row.tolerance);

        const MediaStreamInfo* video = probe.firstVideo();
        // The {} in the sound rows makes a default QSize, which is invalid. QSize(0, 0) would
        // count as valid and wrongly ask for a video stream.
        EXPECT_EQ(probe.hasVideo(), row.videoSize.isValid());
        if (row.videoSize.isValid()) {
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(video->naturalSize, row.videoSize);
            EXPECT_EQ(video->frameCount, row.frameCount);
            EXPECT_NEAR(video->nominalFrameRate(), row.frameCount / row.duration, 0.01);
            // The tool moves every stream of a WebM file later by the Opus encoder's delay.
            EXPECT_NEAR(video->start, 0, row.tolerance);
            EXPECT_NEAR(video->duration, row.duration, row.tolerance);
        } else {
            // Matters most for the MP3 with cover art: its attached picture is stored as a video
            // stream, yet must not be reported as video.
            EXPECT_EQ(video, nullptr);
        }

        EXPECT_EQ(probe.audioTrackCount(), row.audioCodec.isEmpty() ? 0 : 1);
        EXPECT_EQ(probe.hasAudio(), !row.audioCodec.isEmpty());
        // Null for the GIF, which has no sound. A track missing from another row is already caught
        // by the count above.
        if (const MediaStreamInfo* audio = probe.audioTrack(0)) {
            EXPECT_EQ(audio->codecName, row.audioCodec);
            EXPECT_EQ(audio->sampleRate, row.sampleRate);
            EXPECT_EQ(audio->channelCount, 1);
            EXPECT_NEAR(audio->start, 0, row.tolerance);
            EXPECT_NEAR(audio->duration, row.duration, row.tolerance);
        }
    }
}

// A fragmented movie whose writer was killed has no index at its end and a partly written last fragment;
// the probe describes what can be read, and an audio track that never got a sample counts as no sound.
TEST(MediaProbe, DescribesCutOffAndEmptyTracksByTheirPackets)
{
    QTemporaryDir folder;
    const QString cutPath = folder.filePath(QStringLiteral("cut.mov"));
    SyntheticMovie movie = plainMovie(90);
    movie.tones = { { 440, 0.5, Codec::PcmFloat } };
    movie.fragmented = true;
    movie.write(cutPath);
    cutMovie(cutPath, MovieCut::insideMediaData);

    const std::optional<MediaProbe> probed = probeOrExplain(cutPath);
    ASSERT_TRUE(probed);
    const MediaProbe& cut = *probed;
    const MediaStreamInfo* video = cut.firstVideo();
    ASSERT_NE(video, nullptr);
    // The whole movie has 90 frames, 3 s, so the cut must leave at least a second of picture but
    // not all of it.
    EXPECT_GE(video->frameCount, 30);
    EXPECT_LT(video->frameCount, 90);
    EXPECT_NEAR(video->duration, video->frameCount / 30.0, 1e-6);
    // Decoding is the independent check: a frame that the headers announce but whose data was cut
    // away would make the two counts differ.
    EXPECT_EQ(decodeVideo(cutPath).frameCount, video->frameCount);
    EXPECT_GT(cut.duration, 1.0);
    EXPECT_LT(cut.duration, 3.0);
    ASSERT_TRUE(cut.hasAudio());
    EXPECT_LT(cut.audioTrack(0)->duration, 3.0);

    // FFmpeg's muxer keeps an audio track without samples only in a fragmented movie, as a recording whose
    // microphone never delivered would leave it.
    const QString emptyPath = folder.filePath(QStringLiteral("empty-audio.mov"));
    // The atrim filter drops every audio sample, while empty_moov has the header, with its audio
    // track, written before any samples arrive.
    ASSERT_EQ(
        runFfmpeg({ "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=48000",
                      "-t", "1", "-filter:a", "atrim=end_sample=0", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                      "pcm_f32le", "-movflags", "frag_keyframe+empty_moov+default_base_moof" },
            emptyPath),
        0);
    const std::optional<MediaProbe> probedEmpty = probeOrExplain(emptyPath);
    ASSERT_TRUE(probedEmpty);
    const MediaProbe& empty = *probedEmpty;
    // The track is still counted and can be looked up, but hasAudio is false. Callers that want to
    // know whether there is sound to play must ask hasAudio, not the count.
    EXPECT_EQ(empty.audioTrackCount(), 1);
    EXPECT_FALSE(empty.audioTrack(0)->hasSamples);
    EXPECT_EQ(empty.audioTrack(0)->duration, 0);
    EXPECT_FALSE(empty.hasAudio());
    EXPECT_TRUE(empty.hasVideo());
    // The length comes from the picture alone, 25 frames at 25 fps; the empty track neither adds
    // to it nor shortens it.
    EXPECT_NEAR(empty.duration, 1.0, 1e-6);
}
