/*
 * Exports small synthetic recordings as MP4 and inspects the finished movies with ffprobe, the
 * ffmpeg tool and MediaProbe. Frame k of a recording is painted in a colour that codes k; after
 * the export the centre of each decoded frame is turned back into a number, so a lost, repeated or
 * shifted frame shows as a wrong one. Other tests check progress, sound and repeatability. The
 * last group starts with an earlier export at the destination and checks that cancelling or
 * failing leaves its bytes and the folder's entries as they were. Each test has its own temporary
 * folder, while the compositor comes from RenderEngine::shared().
 */
#include "Export/VideoExporter.h"
#include "Composition/ExportFailure.h"
#include "Export/GifExporter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Tones.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tavrin {
namespace {

using namespace test;

// Frame k of a source movie codes k in its colour: red and green each one base-8 digit (levels 16, 48, … 240),
// far enough apart that two rounds of 4:2:0 coding never change the digit read back.
QColor codeColour(int k)
{
    // Red takes the low base-8 digit and green the next: k = 13 gives digits 5 and 1, so red 176
    // and green 48. Two digits hold 64 values, so frame 64 looks like frame 0 again, and a test
    // that compares codes with frame numbers must stay within 64 frames.
    return QColor(16 + 32 * (k % 8), 16 + 32 * (k / 8 % 8), 128);
}
// The inverse of codeColour for k below 64, or -1 when either channel is too far from a level to
// be trusted. Blue carries no information and isn't passed in.
int codeOf(int red, int green)
{
    // Rounds to the nearest level, then accepts it within 12 of that level. Levels lie 32 apart,
    // so values about midway are refused rather than guessed: 180 gives digit 5 (level 176, off by
    // 4), while 192 rounds to 6 (level 208, off by 16) and gives -1.
    const auto digit = [](int value) {
        const int d = int(std::lround((value - 16) / 32.0));
        return std::abs(value - (16 + 32 * d)) <= 12 && d >= 0 && d < 8 ? d : -1;
    };
    const int r = digit(red);
    const int g = digit(green);
    // Red 176 and green 48 give 5 + 8 · 1 = 13. An unreadable digit makes the whole code -1, which
    // equals no frame number, so the comparison fails at that frame.
    return r < 0 || g < 0 ? -1 : r + 8 * g;
}

// What ffprobe says of a file's first video stream ("codec_name", "profile", "nb_frames", ...).
QMap<QString, QString> probeVideo(const QString& path)
{
    // When ffprobe prints nothing the map stays empty, and value() then gives empty strings that
    // fail the callers' comparisons.
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,profile,codec_tag_string,width,height,r_frame_rate,nb_frames,"
                           "duration,color_space,color_transfer,color_primaries,color_range"),
            QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path });
    process.waitForFinished(60000);
    QMap<QString, QString> values;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // Each line reads key=value and is split at its first equals sign, so a value may contain
        // another. The empty piece after the last newline has none and is skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return values;
}

// The code each frame of a file shows at its centre, decoded by the ffmpeg tool with the BT.709 matrix.
std::vector<int> codesShown(const QString& path)
{
    // Removed with the raw frames when the function returns, which is why the codes are collected
    // in memory.
    QTemporaryDir folder;
    const QString raw = folder.filePath(QStringLiteral("centre.rgb"));
    // Cuts 2 × 2 pixels out of the middle of each frame. The scale step keeps that size and is
    // there for the colour conversion: limited-range BT.709 in, full-range RGB out, the range in
    // which codeColour's levels are defined.
    const int status = test::runFfmpeg(
        { QStringLiteral("-i"), path, QStringLiteral("-vf"),
            QStringLiteral(
                "crop=2:2:iw/2-1:ih/2-1,scale=2:2:in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24"),
            QStringLiteral("-f"), QStringLiteral("rawvideo") },
        raw);
    std::vector<int> codes;
    QFile file(raw);
    // A failed decode gives no codes, so the callers' check of the frame count reports it.
    if (status != 0 || !file.open(QIODevice::ReadOnly))
        return codes;
    const QByteArray bytes = file.readAll();
    // A frame is 2 × 2 pixels of 3 bytes, 12 in all; the red and green of its first pixel are
    // enough, as the source frames are one flat colour. An incomplete frame at the end is dropped.
    for (qsizetype at = 0; at + 12 <= bytes.size(); at += 12)
        codes.push_back(codeOf(quint8(bytes[at]), quint8(bytes[at + 1])));
    return codes;
}

// Supplies the tests with coded recordings, export settings and a blocking export, all inside one
// temporary folder that goes away with the test.
class VideoExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use
        // m_compositor without checking it.
        m_compositor = RenderEngine::shared();
        ASSERT_TRUE(m_compositor) << "no compositor";
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    // A project over a 64 × 48 capture of `seconds` at 30 fps whose frames code their index, with a 440 Hz
    // system-audio tone when `sound` is set.
    RecordingProject project(double seconds, bool sound)
    {
        // The counter gives each project a folder of its own (p0.tavrin, p1.tavrin, ...), so a
        // test can make several side by side.
        const QString folder = path(QStringLiteral("p%1.tavrin").arg(m_projects++));
        // Has to come before the movie is written: it creates the folder that the capture goes
        // into, but no movie.
        RecordingProject result = makeProject(folder, seconds, sound, false);
        SyntheticMovie movie;
        // Rounded rather than cut off, so a product that falls just short of a whole number loses
        // no frame: 2/3 s gives 20 frames.
        movie.frameCount = int(std::lround(seconds * 30));
        movie.fragmented = true;
        // One flat colour over the whole picture survives scaling, so the code can be read at any
        // output size. The size is captured by value, which leaves the painter independent of the
        // movie object that holds it.
        movie.paintFrame = [size = movie.size](int k) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(codeColour(k));
            return image;
        };
        // Follows the same flag as makeProject's system audio, so the project's description and
        // the capture's streams agree.
        if (sound)
            movie.tones.push_back({ 440, 0.5, SyntheticMovie::AudioCodec::PcmFloat });
        movie.write(result.path(RecordingProject::captureFile));
        return result;
    }

    // The default of 60 fps lies above the recordings' 30, so exports run at 30 unless a test asks
    // for less. Being static, it can also be called from the captureless lambdas in the table of
    // exporters below.
    static ExportSettings settings(
        VideoQuality quality, VideoCodec codec = VideoCodec::h264, qint64 frameRate = 60, bool includeAudio = true)
    {
        ExportSettings result = ExportSettings::defaultSettings();
        result.videoQuality = quality;
        result.videoCodec = codec;
        result.videoFrameRate = frameRate;
        result.includeAudio = includeAudio;
        return result;
    }

    // Runs an export to the end; the progress reports it made.
    std::vector<ExportProgress> exportTo(const RecordingProject& project, const ExportSettings& settings,
        const QString& destination, Yuv420Conversion::Place conversion = Yuv420Conversion::Place::automatic)
    {
        // The callback shares ownership of the list and its lock, so both outlive this call if the
        // callback does. The lock allows for reports made on another thread.
        auto reports = std::make_shared<std::vector<ExportProgress>>();
        auto lock = std::make_shared<std::mutex>();
        QFuture<void> future = VideoExporter::exportMovie(
            project, settings, destination, m_compositor, QImage(),
            [reports, lock](const ExportProgress& progress) {
                const std::lock_guard guard(*lock);
                reports->push_back(progress);
            },
            conversion);
        // Rethrows the failure of an export, so an unexpected one ends the test here instead of
        // showing up later as a bad file.
        future.waitForFinished();
        return *reports;
    }

    QStringList leftovers() const { return entriesBesideProjects(m_folder.path()); }

    QTemporaryDir m_folder;
    std::shared_ptr<Compositor> m_compositor;
    int m_projects = 0;
};

TEST_F(VideoExporterTest, WritesEveryFrameAt720pAsH264HighOrHevcTaggedHvc1)
{
    const RecordingProject source = project(2, true);
    using Place = Yuv420Conversion::Place;
    struct Case {
        VideoCodec codec;
        const char* name;
        const char* profile;
        const char* tag;
        Place conversion; // both ways of making the 4:2:0 frames
    };
    // H.264 runs once with each explicit conversion, and both must meet the same expectations;
    // HEVC leaves the choice to the exporter.
    for (const Case& c : { Case { VideoCodec::h264, "h264", "High", "avc1", Place::gpu },
             Case { VideoCodec::h264, "h264", "High", "avc1", Place::processor },
             Case { VideoCodec::hevc, "hevc", "Main", "hvc1", Place::automatic } }) {
        SCOPED_TRACE(std::string(c.name) + ", conversion " + std::to_string(int(c.conversion)));
        // The conversion is part of the name because two cases share the codec name and would
        // otherwise write to the same path.
        const QString movie = path(QStringLiteral("%1-%2.mp4").arg(QLatin1String(c.name)).arg(int(c.conversion)));
        exportTo(source, settings(VideoQuality::p720, c.codec), movie, c.conversion);

        const QMap<QString, QString> video = probeVideo(movie);
        EXPECT_EQ(video.value("codec_name"), c.name);
        EXPECT_EQ(video.value("profile"), c.profile);
        EXPECT_EQ(video.value("codec_tag_string"), c.tag);
        EXPECT_EQ(video.value("height"), "720");
        EXPECT_EQ(video.value("width"), "960"); // the 4:3 capture's layout
        EXPECT_EQ(video.value("r_frame_rate"), "30/1"); // the recording's 30, below the wanted 60
        EXPECT_EQ(video.value("nb_frames"), "60");
        EXPECT_NEAR(video.value("duration").toDouble(), 2.0, 0.05);
        for (const char* key : { "color_space", "color_transfer", "color_primaries" })
            EXPECT_EQ(video.value(key), "bt709") << key;
        EXPECT_EQ(video.value("color_range"), "tv");
        // With moov ahead of the media data, a player can begin before it has the end of the file.
        EXPECT_EQ(topLevelBoxes(movie).mid(0, 2), (QStringList { "ftyp", "moov" })) << "the index leads the file";

        // Frame i shows the recording at i / 30 s: no frame lost, doubled or shifted.
        const std::vector<int> codes = codesShown(movie);
        // Fatal, because the loop below indexes 60 entries. Sixty frames also stay within the 64
        // distinct codes.
        ASSERT_EQ(codes.size(), 60u);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(codes[std::size_t(i)], i) << "frame " << i;
    }
}

// A movie depends on the project and the settings alone: exported twice, with the encoder's frames on several
// threads, it gives the same bytes, so neither the threads' timing nor anything the process did in between shows.
TEST_F(VideoExporterTest, TheSameExportTwiceWritesTheSameBytes)
{
    const RecordingProject source = project(2, false);
    const auto bytesOf = [](const QString& movie) {
        QFile file(movie);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    exportTo(source, settings(VideoQuality::p720), path(QStringLiteral("first.mp4")));
    exportTo(source, settings(VideoQuality::p720), path(QStringLiteral("second.mp4")));
    const QByteArray first = bytesOf(path(QStringLiteral("first.mp4")));
    // Without this, two files that could not be opened would both read as empty and compare equal.
    ASSERT_FALSE(first.isEmpty());
    // Compared inside EXPECT_TRUE so that a difference doesn't print two whole movies.
    EXPECT_TRUE(first == bytesOf(path(QStringLiteral("second.mp4"))));
}

// The layers cached for looks drawn a while before an export (here a first export at another size) are freed as
// the export starts, rather than held beside its own for its whole length.
TEST_F(VideoExporterTest, AnExportFreesTheLayersOfLooksDrawnBeforeIt)
{
    const RecordingProject source = project(1, false);
    exportTo(source, settings(VideoQuality::p720), path(QStringLiteral("large.mp4")));
    // Makes sure there is something to free; with an empty cache the later count would prove
    // nothing about it.
    ASSERT_GE(m_compositor->cachedLooks(), 1);
    // Longer than the export's start waits for a look drawn by someone still drawing (a preview playing).
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const QString movie = path(QStringLiteral("small.mp4"));
    exportTo(source, settings(VideoQuality::native), movie);
    EXPECT_EQ(m_compositor->cachedLooks(), 1) << "only the second export's look stays";
    // Freeing the old layers must not disturb the export itself, so its frames are checked as
    // well.
    const std::vector<int> codes = codesShown(movie);
    ASSERT_EQ(codes.size(), 30u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(codes[std::size_t(i)], i) << "frame " << i;
}

TEST_F(VideoExporterTest, FrameRateIsTheLowerOfRecordingAndSettingAndAtLeastOne)
{
    const RecordingProject source = project(2, false);
    struct Case {
        qint64 wanted;
        const char* rate;
        const char* frames;
    };
    // The rate is min(30, wanted), raised to at least 1. Over 2 s, 60 gives 30 fps and 60 frames,
    // 24 gives 48 frames, and both 0 and -5 give 1 fps and 2 frames. The duration stays at 2 s
    // throughout.
    for (const Case& c :
        { Case { 60, "30/1", "60" }, Case { 24, "24/1", "48" }, Case { 0, "1/1", "2" }, Case { -5, "1/1", "2" } }) {
        SCOPED_TRACE(c.wanted);
        const QString movie = path(QStringLiteral("rate.mp4"));
        exportTo(source, settings(VideoQuality::native, VideoCodec::h264, c.wanted), movie);
        const QMap<QString, QString> video = probeVideo(movie);
        EXPECT_EQ(video.value("height"), "48");
        EXPECT_EQ(video.value("r_frame_rate"), c.rate);
        EXPECT_EQ(video.value("nb_frames"), c.frames);
        EXPECT_NEAR(video.value("duration").toDouble(), 2.0, 0.05);
    }
}

TEST_F(VideoExporterTest, ProgressReportsEveryEighthFrameThenDone)
{
    // 2/3 s at 30 fps: 20 frames.
    const std::vector<ExportProgress> reports
        = exportTo(project(2.0 / 3, false), settings(VideoQuality::native), path(QStringLiteral("progress.mp4")));
    // Reports fall on frames 0, 8 and 16 of 20, hence 0/20, 8/20 = 0.4 and 16/20 = 0.8; the end is
    // reported once more as 1 with its own stage.
    const std::vector<ExportProgress> expected { { 0, "Rendering" }, { 0.4, "Rendering" }, { 0.8, "Rendering" },
        { 1, "Done" } };
    EXPECT_EQ(reports, expected);
}

TEST_F(VideoExporterTest, SoundIsRetimedWithItsPitchAndLeftOutWhenThereIsNone)
{
    // A 2 s recording with a 440 Hz tone played at twice the speed: 1 s of output, the tone still at 440 Hz.
    RecordingProject fast = project(2, true);
    fast.edits.cuts.segments.front().speed = 2;
    const QString movie = path(QStringLiteral("fast.mp4"));
    exportTo(fast, settings(VideoQuality::native), movie);

    const MediaProbe probe = MediaProbe::of(movie);
    // Fatal, because the track is dereferenced on the next line.
    ASSERT_EQ(probe.audioTrackCount(), 1);
    const MediaStreamInfo& sound = *probe.audioTrack(0);
    EXPECT_EQ(sound.codecName, "aac");
    EXPECT_EQ(sound.sampleRate, 48000);
    EXPECT_EQ(sound.channelCount, 2);
    EXPECT_NEAR(sound.duration, 1.0, 0.05);
    EXPECT_NEAR(probe.firstVideo()->duration, 1.0, 0.05);
    const Sound decoded = soundOfFile(movie);
    EXPECT_NEAR(decoded.seconds(), 1.0, 0.05);
    // Playing the samples twice as fast would move the tone to 880 Hz, so a peak near 440 shows
    // that the pitch was kept. The window from 0.1 to 0.9 s keeps clear of the start and end of
    // the sound.
    EXPECT_NEAR(peakFrequency(decoded.left, 0.1, 0.9), 440, 3);

    // No audio stream at all when the sound is left out or nothing plays.
    struct Case {
        const char* name;
        bool sound;
        bool includeAudio;
    };
    // The two ways to end up silent: a recording with sound whose setting turns it off, and a
    // setting that wants sound from a recording without it.
    for (const Case& c : { Case { "left out", true, false }, Case { "nothing plays", false, true } }) {
        SCOPED_TRACE(c.name);
        const QString silent = path(QStringLiteral("silent.mp4"));
        exportTo(project(1, c.sound), settings(VideoQuality::native, VideoCodec::h264, 60, c.includeAudio), silent);
        const MediaProbe silentProbe = MediaProbe::of(silent);
        EXPECT_EQ(silentProbe.audioTrackCount(), 0);
        // Guards against counting zero audio tracks merely because the movie holds nothing.
        EXPECT_TRUE(silentProbe.hasVideo());
    }
}

// Adds a destination that is already occupied, so a test can tell an untouched file from one that
// was replaced, emptied or deleted.
class VideoExporterSafetyTest : public VideoExporterTest {
protected:
    void SetUp() override
    {
        VideoExporterTest::SetUp();
        m_destination = path(QStringLiteral("movie.mp4"));
        writeEarlierExport(m_destination);
    }

    QByteArray destinationBytes() const { return fileBytes(m_destination); }

    QString m_destination;
};

TEST_F(VideoExporterSafetyTest, ACancelledExportLeavesTheDestinationAndNothingElse)
{
    // 120 frames at 720p leave time to cancel between the first report and the end. Their codes
    // repeat after 64, which doesn't matter here as they are not read.
    const RecordingProject source = project(4, true);
    // Atomic because the callback may run on another thread. It refers to these locals directly,
    // so the export has to finish before they go out of scope.
    std::atomic<bool> rendering = false;
    std::atomic<bool> done = false;
    QFuture<void> future = VideoExporter::exportMovie(source, settings(VideoQuality::p720), m_destination, m_compositor,
        QImage(), [&](const ExportProgress& progress) { (progress.stage == "Done" ? done : rendering) = true; });
    // Also stops when the future ends without a report, so an export that fails early gives a
    // failed expectation below instead of an endless wait.
    while (!rendering && !future.isFinished())
        QThread::msleep(1);
    EXPECT_TRUE(rendering);
    future.cancel();
    future.waitForFinished();

    EXPECT_TRUE(future.isCanceled());
    // Shows that the cancellation took effect before the export reported its end.
    EXPECT_FALSE(done);
    EXPECT_EQ(destinationBytes(), QByteArray("an earlier export"));
    EXPECT_EQ(leftovers(), QStringList { QStringLiteral("movie.mp4") });
}

TEST_F(VideoExporterSafetyTest, AFailedExportLeavesTheDestinationAndNothingElse)
{
    struct Case {
        const char* name;
        bool captureMissing; // else capture.mov holds sound but no picture: found only once writing has begun
        const char* message;
    };
    for (const Case& c :
        { Case { "capture.mov missing", true, "Could not read the recording: That file could not be found." },
            Case { "no picture", false, "That recording has no video in it." } }) {
        SCOPED_TRACE(c.name);
        RecordingProject broken = project(1, true);
        // Both cases lose the coded capture; the second then gets a movie with a tone in its
        // place.
        QFile::remove(broken.path(RecordingProject::captureFile));
        if (!c.captureMissing) {
            SyntheticMovie soundOnly;
            soundOnly.tones.push_back({ 440, 0.5, SyntheticMovie::AudioCodec::PcmFloat });
            soundOnly.write(broken.path(RecordingProject::captureFile));
        }

        QFuture<void> future = VideoExporter::exportMovie(
            broken, settings(VideoQuality::native), m_destination, m_compositor, QImage(), {});
        // Waiting rethrows the export's error on this thread. If nothing is thrown, ADD_FAILURE
        // records it and the checks on the folder still run.
        try {
            future.waitForFinished();
            ADD_FAILURE() << "the export succeeded";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        }
        EXPECT_EQ(destinationBytes(), QByteArray("an earlier export"));
        EXPECT_EQ(leftovers(), QStringList { QStringLiteral("movie.mp4") });
    }
}

// Both exporters end a failed future with ExportFailure itself (never a wrapper of the thread pool's), the same
// kind and sentence for the same fault, and leave nothing behind.
TEST_F(VideoExporterSafetyTest, BothExportersFailWithTheSameExportFailure)
{
    using Start = std::function<QFuture<void>(const RecordingProject&, const QString&, std::shared_ptr<Compositor>)>;
    // Gives both exporters one signature, so that each fault below runs against each of them: four
    // combinations in all.
    const struct {
        const char* name;
        Start start;
    } exporters[] = {
        { "mp4",
            [](const RecordingProject& p, const QString& to, std::shared_ptr<Compositor> c) {
                return VideoExporter::exportMovie(p, settings(VideoQuality::native), to, std::move(c), QImage(), {});
            } },
        { "gif",
            [](const RecordingProject& p, const QString& to, std::shared_ptr<Compositor> c) {
                return GifExporter::exportProject(p, settings(VideoQuality::native), to, std::move(c), QImage(), {});
            } },
    };
    // The first fault aims at a folder that doesn't exist, and its message names that folder
    // rather than the file. The second keeps a valid destination and passes a null compositor.
    const struct {
        const char* name;
        QString destination;
        bool withCompositor;
        ExportFailure::Kind kind;
        QString message;
    } faults[] = {
        { "destination folder missing", path(QStringLiteral("gone/out")), true, ExportFailure::Kind::WriterSetup,
            QStringLiteral("Could not start the export in “%1”: No such file or directory").arg(path("gone")) },
        { "no compositor", m_destination, false, ExportFailure::Kind::RenderFailed,
            QStringLiteral("Rendering failed part-way through the export.") },
    };
    const RecordingProject source = project(0.5, false);
    for (const auto& exporter : exporters) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(exporter.name) + ", " + fault.name);
            QFuture<void> future
                = exporter.start(source, fault.destination, fault.withCompositor ? m_compositor : nullptr);
            try {
                future.waitForFinished();
                ADD_FAILURE() << "the export succeeded";
            } catch (const ExportFailure& failure) {
                EXPECT_EQ(failure.kind(), fault.kind);
                EXPECT_EQ(failure.message(), fault.message);
            }
            EXPECT_EQ(destinationBytes(), QByteArray("an earlier export"));
            // Covers the missing folder too: had the exporter created “gone”, it would be listed
            // here beside movie.mp4.
            EXPECT_EQ(leftovers(), QStringList { QStringLiteral("movie.mp4") });
        }
    }
}

} // namespace
} // namespace tavrin
