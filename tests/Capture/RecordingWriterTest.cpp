#include "Capture/RecordingWriter.h"
#include "CaptureTestKit.h"
#include "MovieTimestamps.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Support/Clock.h"

#include <QPainter>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr int kChunk = 960; // 20 ms at 48 kHz

// Frames come in real time, as from a screen, so the encoder is never busy with a small picture.
void waitUntil(double time)
{
    const double wait = time - monotonicSeconds();
    if (wait > 0)
        QThread::usleep(static_cast<unsigned long>(wait * 1e6));
}

CapturedFrame paintedFrame(QSize size, double time, QColor left, QColor right)
{
    CapturedFrame frame;
    frame.time = time;
    frame.image = QImage(size, QImage::Format_RGB32);
    QPainter painter(&frame.image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    return frame;
}

bool near(QRgb actual, QColor expected, int tolerance = 12)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

} // namespace

TEST(RecordingWriter, EvenSizesAndBitRates)
{
    const struct {
        QSizeF pixels;
        QSize even;
    } sizes[] = {
        { { 1511.5, 982.4 }, { 1512, 982 } }, { { 1513, 983 }, { 1512, 982 } }, { { 3, 5 }, { 2, 4 } },
        { { 6, 2.5 }, { 6, 2 } },             { { 0.4, 1 }, { 2, 2 } },         { { 200.6, 101.4 }, { 200, 100 } },
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(RecordingWriter::evenSize(c.pixels), c.even) << c.pixels.width() << "x" << c.pixels.height();
    }
    const struct {
        QSize size;
        int frameRate;
        int64_t bits;
    } rates[] = {
        { { 1920, 1080 }, 60, 9953280 },
        { { 2560, 1440 }, 60, 17694720 },
        { { 1920, 1080 }, 30, 8000000 },
        { { 5120, 2880 }, 120, 120000000 },
    };
    for (const auto& c : rates) {
        EXPECT_EQ(RecordingWriter::bitRate(c.size, c.frameRate), c.bits) << c.size.width() << "x" << c.size.height();
    }
}

// Two seconds of pictures at 30 fps with system audio that has a hole and a microphone that starts late: the
// file holds video, system audio and microphone in that order, on one time line from the first frame, with
// silence where sound was missing, fragmented, and the last frame held until the stop.
TEST(RecordingWriter, WritesAFragmentedMovieWithSoundInStep)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("capture.mov");
    RecordingWriter writer(path, QSizeF(321.4, 240.6), 30, true, true);
    EXPECT_EQ(writer.videoSize(), QSize(320, 240));
    EXPECT_TRUE(writer.hasSystemAudioTrack());
    EXPECT_TRUE(writer.hasMicrophoneTrack());

    const double t0 = monotonicSeconds();
    // System audio in 20 ms chunks from 0.2 s before the first frame, with a hole from 1.0 to 1.5 s; the
    // chunks before time 0 are kept back, then cut at time 0.
    auto systemChunkTime = [&](int n) { return t0 - 0.2 + n * 0.02; };
    int systemChunk = 0;
    for (; systemChunk < 10; ++systemChunk)
        writer.appendSystemAudio(toneChunk(systemChunkTime(systemChunk), kChunk, 1000, 0.5));
    writer.appendMicrophone(toneChunk(t0 - 0.3, kChunk, 440, 0.5)); // counted, never written
    int micChunk = 0; // from 0.5 s on
    for (int i = 0; i <= 60; ++i) {
        const double time = t0 + i / 30.0;
        for (; systemChunkTime(systemChunk) < time - 1e-9; ++systemChunk)
            if (systemChunk < 60 || systemChunk >= 85)
                writer.appendSystemAudio(toneChunk(systemChunkTime(systemChunk), kChunk, 1000, 0.5));
        for (; t0 + 0.5 + micChunk * 0.02 < time - 1e-9; ++micChunk)
            writer.appendMicrophone(toneChunk(t0 + 0.5 + micChunk * 0.02, kChunk, 440, 0.5));
        const bool late = i >= 30;
        waitUntil(time);
        writer.appendVideo(paintedFrame(QSize(321, 241), time, late ? Qt::blue : Qt::red, Qt::green));
    }
    const RecordingWriter::State before = writer.state();
    EXPECT_TRUE(before.started);
    EXPECT_EQ(before.firstTime, t0);
    EXPECT_EQ(before.videoFrames, 61);
    EXPECT_EQ(before.droppedFrames, 0);
    EXPECT_DOUBLE_EQ(before.firstMicrophoneTime, t0 - 0.3);
    EXPECT_NEAR(writer.holdLastFrame(t0 + 2.5), 2.5, 1e-9);
    EXPECT_EQ(writer.state().videoFrames, 62);
    writer.finish();
    EXPECT_FALSE(writer.isWriting());
    const RecordingWriter::State after = writer.state();
    EXPECT_GT(after.microphoneReceived, after.microphoneAppended);
    EXPECT_EQ(after.systemAudioAppended, 75); // from time 0 to the last frame, less the hole

    EXPECT_EQ(streamList(path), QStringList({ "video:h264", "audio:pcm_f32le", "audio:pcm_f32le" }));
    EXPECT_GE(fragmentCount(path), 2);

    const MovieVideo video = decodeMovieVideo(path, true);
    EXPECT_EQ(video.size, QSize(320, 240));
    EXPECT_EQ(video.colorSpace, AVCOL_SPC_BT709);
    EXPECT_EQ(video.colorPrimaries, AVCOL_PRI_BT709);
    EXPECT_EQ(video.colorTransfer, AVCOL_TRC_BT709);
    EXPECT_EQ(video.colorRange, AVCOL_RANGE_MPEG);
    ASSERT_EQ(video.times.size(), 62u);
    EXPECT_NEAR(video.times.front(), 0, 1e-4);
    EXPECT_NEAR(video.times[30], 1.0, 1e-4);
    EXPECT_NEAR(video.times.back(), 2.5, 1e-4);
    EXPECT_TRUE(video.keyFrames.front());
    EXPECT_TRUE(near(video.images.front().pixel(40, 120), Qt::red));
    EXPECT_TRUE(near(video.images.front().pixel(280, 120), Qt::green));
    EXPECT_TRUE(near(video.images.back().pixel(40, 120), Qt::blue));

    const MovieSound system = decodeMovieSound(path, 0);
    EXPECT_EQ(system.sampleRate, 48000);
    EXPECT_EQ(system.channelCount, 2);
    EXPECT_NEAR(system.start, 0, 1e-9);
    EXPECT_EQ(system.left.size(), size_t(2.5 * 48000));
    EXPECT_NEAR(system.toneAmplitude(0, 0.98, 1000), 0.5, 0.02);
    EXPECT_EQ(system.peak(1.0, 1.5), 0);
    EXPECT_NEAR(system.toneAmplitude(1.5, 2.0, 1000), 0.5, 0.02);
    EXPECT_NEAR(system.onset(0.1, 1.2), 1.5, 0.001);
    // The sine runs on across chunk borders and across time 0 exactly as it was captured.
    EXPECT_NEAR(system.left[1], 0.5 * std::sin(2 * M_PI * 1000 * (t0 + 1 / 48000.0)), 1e-3);

    const MovieSound microphone = decodeMovieSound(path, 1);
    EXPECT_EQ(microphone.left.size(), size_t(2.5 * 48000));
    EXPECT_NEAR(microphone.onset(0.05), 0.5, 0.001);
    EXPECT_NEAR(microphone.toneAmplitude(0.6, 1.9, 440), 0.5, 0.02);
}

// With only the microphone the file has two tracks, video then microphone; with no sound at all arriving, the
// microphone track is silence for the whole recording. A window that grows while recorded is scaled into the
// video's size.
TEST(RecordingWriter, MicrophoneOnlyAndResizedPictures)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("capture.mov");
    RecordingWriter writer(path, QSizeF(160, 120), 30, false, true);
    EXPECT_FALSE(writer.hasSystemAudioTrack());
    const double t0 = monotonicSeconds();
    for (int i = 0; i < 30; ++i) {
        waitUntil(t0 + i / 30.0);
        writer.appendVideo(paintedFrame(i < 15 ? QSize(160, 120) : QSize(320, 240), t0 + i / 30.0, Qt::yellow, Qt::blue));
    }
    writer.appendSystemAudio(toneChunk(t0, kChunk, 1000, 0.5)); // no such track: ignored
    EXPECT_NEAR(writer.holdLastFrame(t0 + 1.2), 1.2, 1e-9);
    writer.finish();

    EXPECT_EQ(streamList(path), QStringList({ "video:h264", "audio:pcm_f32le" }));
    const MovieVideo video = decodeMovieVideo(path, true);
    EXPECT_EQ(video.size, QSize(160, 120));
    ASSERT_EQ(video.images.size(), 31u);
    for (const size_t i : { size_t(0), size_t(20), size_t(30) }) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(video.images[i].pixel(20, 60), Qt::yellow));
        EXPECT_TRUE(near(video.images[i].pixel(140, 60), Qt::blue));
    }
    const MovieSound microphone = decodeMovieSound(path, 0);
    EXPECT_EQ(microphone.left.size(), size_t(1.2 * 48000));
    EXPECT_EQ(microphone.peak(0, 2), 0);
}

// What was made ahead of a recording serves only a video of its size: the writer of another size opens its own
// encoder and pictures, and either way the movie holds every picture at the writer's size.
TEST(RecordingWriter, UsesWhatWasPreparedOnlyForItsSize)
{
    for (const QSize prepared : { QSize(160, 120), QSize(320, 240), QSize(161, 121) }) {
        SCOPED_TRACE(prepared.width());
        QTemporaryDir folder;
        const QString path = folder.filePath("capture.mov");
        RecordingWriter writer(path, QSizeF(160, 120), 30, false, false, RecordingWriter::prepare(prepared, 30, 4));
        const double t0 = monotonicSeconds();
        for (int i = 0; i < 20; ++i) {
            waitUntil(t0 + i / 30.0);
            writer.appendVideo(paintedFrame(QSize(160, 120), t0 + i / 30.0, Qt::yellow, Qt::blue));
        }
        writer.holdLastFrame(t0 + 19 / 30.0);
        writer.finish();

        const MovieVideo video = decodeMovieVideo(path, true);
        EXPECT_EQ(video.size, QSize(160, 120));
        ASSERT_EQ(video.images.size(), 20u);
        for (const QImage& image : video.images) {
            EXPECT_TRUE(near(image.pixel(20, 60), Qt::yellow));
            EXPECT_TRUE(near(image.pixel(140, 60), Qt::blue));
        }
    }
}

TEST(RecordingWriter, HoldsTheLastFrameOnlyAfterIt)
{
    QTemporaryDir folder;
    {
        // A stop time at or before the last frame holds nothing.
        RecordingWriter writer(folder.filePath("a.mov"), QSizeF(64, 48), 30, false, false);
        const double t0 = monotonicSeconds();
        for (int i = 0; i < 10; ++i) {
            waitUntil(t0 + i / 30.0);
            writer.appendVideo(paintedFrame(QSize(64, 48), t0 + i / 30.0, Qt::red, Qt::red));
        }
        writer.appendVideo(paintedFrame(QSize(64, 48), t0 + 0.1, Qt::red, Qt::red)); // not after the last: dropped
        EXPECT_NEAR(writer.holdLastFrame(t0 + 9 / 30.0), 0.3, 1e-9);
        EXPECT_EQ(writer.state().videoFrames, 10);
        writer.finish();
        EXPECT_EQ(decodeMovieVideo(folder.filePath("a.mov")).times.size(), 10u);
    }
    {
        // No frame at all: nothing to hold, a duration of 0, and finishing is no failure.
        RecordingWriter writer(folder.filePath("b.mov"), QSizeF(64, 48), 30, true, false);
        writer.appendSystemAudio(toneChunk(monotonicSeconds(), kChunk, 1000, 0.5));
        EXPECT_EQ(writer.holdLastFrame(monotonicSeconds() + 1), 0);
        EXPECT_EQ(writer.elapsed(), 0);
        EXPECT_NO_THROW(writer.finish());
        EXPECT_EQ(writer.state().videoFrames, 0);
        EXPECT_EQ(writer.state().systemAudioAppended, 0);
    }
    {
        // A burst faster than the encoder: what it cannot take is dropped and counted, the rest is written.
        RecordingWriter writer(folder.filePath("c.mov"), QSizeF(640, 480), 30, false, false);
        const double t0 = monotonicSeconds();
        for (int i = 0; i < 40; ++i)
            writer.appendVideo(paintedFrame(QSize(640, 480), t0 + i / 30.0, Qt::red, Qt::blue));
        writer.finish();
        const RecordingWriter::State state = writer.state();
        EXPECT_EQ(state.videoFrames + state.droppedFrames, 40);
        EXPECT_EQ(decodeMovieVideo(folder.filePath("c.mov")).times.size(), size_t(state.videoFrames));
    }
}

TEST(RecordingWriter, FailsWithTheSentenceWhenTheFileCannotBeMade)
{
    const QString path = QStringLiteral("/nonexistent/tavrin/Recording.tavrin/capture.mov");
    try {
        RecordingWriter writer(path, QSizeF(64, 48), 30, true, true);
        FAIL() << "a writer was made in a folder that does not exist";
    } catch (const RecordingWriter::Failure& failure) {
        EXPECT_EQ(failure.kind(), RecordingWriter::Failure::Kind::cannotCreateWriter);
        EXPECT_EQ(failure.message(), "Could not create a recording at " + path + ".");
        EXPECT_FALSE(failure.detail().isEmpty());
    }
    EXPECT_EQ(RecordingWriter::Failure(RecordingWriter::Failure::Kind::writerFailed, {}).message(),
        "Recording failed: unknown");
}

// The sound server's timing estimate wobbles by tens of milliseconds when streams come and go; the capture's
// stamps jump with it. Within 0.1 s the writer keeps the sound whole and contiguous (nothing cut, no silence
// spliced in); a real gap of half a second becomes silence.
TEST(RecordingWriter, KeepsSoundWholeThroughTimingWobbles)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("capture.mov");
    RecordingWriter writer(path, QSizeF(64, 48), 30, false, true);
    const double t0 = monotonicSeconds();
    writer.appendVideo(paintedFrame(QSize(64, 48), t0, Qt::red, Qt::red));
    // A ramp, so every sample says where it came from: sample n of the sound holds n / 48000.
    auto chunk = [&](int n, double wobble) {
        AudioChunk c = toneChunk(t0 + n * 0.02 + wobble, kChunk, 0, 0);
        for (int i = 0; i < kChunk; ++i)
            c.samples[size_t(2 * i)] = c.samples[size_t(2 * i + 1)] = float((n * kChunk + i) / 48000.0);
        return c;
    };
    for (int n = 0; n < 50; ++n) // 1 s; stamps 60 ms late from 0.4 s, 60 ms early from 0.7 s
        writer.appendMicrophone(chunk(n, n < 20 ? 0 : n < 35 ? 0.06 : -0.06));
    for (int n = 75; n < 100; ++n) // after a hole of half a second
        writer.appendMicrophone(chunk(n, 0));
    waitUntil(t0 + 0.1);
    writer.appendVideo(paintedFrame(QSize(64, 48), t0 + 0.1, Qt::red, Qt::red));
    writer.holdLastFrame(t0 + 2);
    writer.finish();

    const MovieSound sound = decodeMovieSound(path, 0);
    ASSERT_EQ(sound.left.size(), size_t(2 * 48000));
    for (size_t i = 0; i < 48000; i += 7) {
        ASSERT_NEAR(sound.left[i], i / 48000.0, 1e-6) << i;
    }
    EXPECT_EQ(sound.peak(1.0, 1.5), 0);
    EXPECT_NEAR(sound.left[size_t(1.5 * 48000)], 1.5, 1e-6);
    EXPECT_GT(sound.peak(1.5, 2.0), 1.99);
}

// The sound server can deliver a second or two late on a loaded machine. Sound that arrives 1.5 s after it was
// captured still goes to its place, whether a device is late throughout (the microphone here) or stalls and then
// delivers its backlog at once (system audio): both tracks hold every sample where it was captured, none of it
// replaced by silence.
TEST(RecordingWriter, PlacesSoundThatArrivesLate)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("capture.mov");
    RecordingWriter writer(path, QSizeF(64, 48), 30, true, true);
    constexpr double kLate = 1.5;
    constexpr double kLength = 2.5;
    constexpr int kChunks = int(kLength / 0.02);
    const double t0 = monotonicSeconds();
    // A ramp, so every sample says where it came from: sample n of the sound holds n / 48000.
    auto ramp = [&](int n) {
        AudioChunk c = toneChunk(t0 + n * 0.02, kChunk, 0, 0);
        for (int i = 0; i < kChunk; ++i)
            c.samples[size_t(2 * i)] = c.samples[size_t(2 * i + 1)] = float((n * kChunk + i) / 48000.0);
        return c;
    };
    // When each chunk reaches the writer, relative to t0.
    auto alwaysLate = [&](int n) { return n * 0.02 + kLate; };
    auto stallsAndCatchesUp = [&](int n) { return n * 0.02 < 0.5 ? n * 0.02 : std::max(0.5 + kLate, n * 0.02); };
    constexpr int kFrames = int(kLength * 30) + 1;
    int frame = 0, microphone = 0, system = 0;
    while (microphone < kChunks || system < kChunks) {
        const double now = monotonicSeconds() - t0;
        for (; frame < kFrames && frame / 30.0 <= now; ++frame) {
            writer.appendVideo(paintedFrame(QSize(64, 48), t0 + frame / 30.0, Qt::red, Qt::red));
            if (frame == kFrames - 1) { // the stop, before the last sound arrived
                EXPECT_NEAR(writer.holdLastFrame(t0 + kLength), kLength, 1e-9);
            }
        }
        for (; microphone < kChunks && alwaysLate(microphone) <= now; ++microphone)
            writer.appendMicrophone(ramp(microphone));
        for (; system < kChunks && stallsAndCatchesUp(system) <= now; ++system)
            writer.appendSystemAudio(ramp(system));
        QThread::msleep(5);
    }
    writer.finish();

    for (const int track : { 0, 1 }) {
        SCOPED_TRACE(track == 0 ? "system audio" : "microphone");
        const MovieSound sound = decodeMovieSound(path, track);
        ASSERT_EQ(sound.left.size(), size_t(kLength * 48000));
        for (size_t i = 0; i < sound.left.size(); i += 7) {
            ASSERT_NEAR(sound.left[i], i / 48000.0, 1e-6) << i;
        }
    }
}

// A grab that was late and the next one on the frame grid can land milliseconds apart, and two late grabs in a row
// can be nearest one step of the frame rate. The file's frames sit on the frame-rate grid from the first frame, one
// a step, each at the step nearest its grab, so FFmpeg reads it without a complaint about its timestamps; a stop
// before the next step holds nothing.
TEST(RecordingWriter, PlacesFramesOnTheFrameRateGrid)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("capture.mov");
    RecordingWriter writer(path, QSizeF(64, 48), 30, true, false);
    const double t0 = monotonicSeconds();
    const double interval = 1 / 30.0;
    std::vector<double> stamps;
    for (int i = 0; i < 60; ++i) {
        // Lateness in intervals, in a cycle of six ticks: on the grid; late by all but 1 to 8 ms, so the next tick,
        // on the grid, follows that soon; on the grid; late by 0.7 and then by 0.25 (0.55 apart, one step); a little
        // jitter on the others.
        const double lateness[] = { 0.01, 1 - 0.001 * (1 + i / 6 % 8) / interval, -0.02, 0.7, 0.25, 0.03 };
        stamps.push_back(t0 + (i + (i ? lateness[i % 6] : 0)) * interval);
    }
    for (int i = 0; i < 60; ++i)
        writer.appendSystemAudio(toneChunk(t0 + i * interval, 1600, 1000, 0.5));
    for (const double stamp : stamps) {
        waitUntil(stamp);
        writer.appendVideo(paintedFrame(QSize(64, 48), stamp, Qt::red, Qt::blue));
    }
    const double last = writer.state().lastTime;
    EXPECT_NEAR(last, t0 + 59 * interval, 1e-9);
    EXPECT_NEAR(writer.holdLastFrame(last + interval * 0.9), 59 * interval, 1e-9);
    writer.finish();

    const MovieVideo video = decodeMovieVideo(path);
    EXPECT_EQ(video.times.size(), size_t(writer.state().videoFrames));
    EXPECT_LE(video.times.size(), stamps.size() - 20); // two of every six ticks share a step with another
    for (size_t i = 0; i < video.times.size(); ++i) {
        EXPECT_NEAR(video.times[i] * 30, std::round(video.times[i] * 30), 1e-3) << i;
    }
    EXPECT_GE(smallestStep(video.times), interval - 1e-4);
    EXPECT_NEAR(video.times.back(), 59 * interval, 1e-4);
    EXPECT_EQ(ffmpegComplaints(path), QString());
}
