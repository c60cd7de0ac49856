#include "Capture/CameraRecorder.h"
#include "Capture/RecordingSession.h"
#include "Capture/RecordingWriter.h"
#include "CaptureTestKit.h"
#include "Project/ExportSettings.h"
#include "Export/VideoExporter.h"
#include "MovieTimestamps.h"
#include "Render/RenderEngine.h"
#include "Render/StillRenderer.h"
#include "Support/Clock.h"
#include "TestSupport/FedCamera.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

using namespace tavrin;
using namespace tavrin::test;

// Frames fed for 2 s make a movie of their size, one frame each, each at its capture time after the first;
// a size off by a pixel becomes the even size below it. The file is fragmented, as capture.mov is.
TEST(CameraRecorder, RecordsEachFrameAtItsCaptureTime)
{
    struct Case {
        QSize fed;
        QSize recorded;
    };
    for (const Case& c : { Case { { 640, 480 }, { 640, 480 } }, Case { { 321, 241 }, { 320, 240 } } }) {
        SCOPED_TRACE(c.fed.width());
        QTemporaryDir folder;
        const QString path = folder.filePath("camera.mov");
        auto line = std::make_shared<FeedLine>();
        CameraRecorder recorder(path, fedOpener(line));
        recorder.start("fed");
        const std::vector<double> fed = feedFrames(*line, filled(c.fed, QColor(0, 200, 0)), 60, 30);
        recorder.stop();

        const CameraRecorder::State state = recorder.state();
        EXPECT_TRUE(state.started);
        EXPECT_EQ(state.firstTime, fed.front());
        EXPECT_EQ(state.frames + state.dropped, 60);
        EXPECT_EQ(state.written, state.frames);
        EXPECT_EQ(state.size, c.recorded);

        const MovieVideo movie = decodeMovieVideo(path, true);
        EXPECT_EQ(movie.size, c.recorded);
        ASSERT_EQ(int64_t(movie.times.size()), state.frames);
        EXPECT_EQ(state.dropped, 0) << "the encoder fell behind a 30 Hz camera";
        for (size_t i = 0; i < movie.times.size() && i < fed.size(); ++i)
            EXPECT_NEAR(movie.times[i], fed[i] - fed.front(), 1.0 / 90000 + 1e-6) << "frame " << i;
        EXPECT_TRUE(colourNear(
            movie.images.back().pixel(c.recorded.width() / 2, c.recorded.height() / 2), QColor(0, 200, 0), 12));
        EXPECT_GE(fragmentCount(path), 2);
        EXPECT_EQ(streamList(path), QStringList({ "video:h264" }));
    }
}

// Ending early: cancel deletes the movie; a stop before any frame leaves none; a camera that goes away ends the
// track with the frames it gave, and later frames are not taken.
TEST(CameraRecorder, EndsWithoutLeavingWhatWasNotRecorded)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("camera.mov");
    auto line = std::make_shared<FeedLine>();
    const QImage picture = filled({ 320, 240 }, Qt::red);
    {
        CameraRecorder recorder(path, fedOpener(line));
        recorder.start("fed");
        feedFrames(*line, picture, 10, 30);
        EXPECT_TRUE(QFile::exists(path));
        recorder.cancel();
        EXPECT_EQ(folderEntries(folder.path()), QStringList());
    }
    {
        CameraRecorder recorder(path, fedOpener(line));
        recorder.start("fed");
        recorder.stop();
        EXPECT_EQ(recorder.state().frames, 0);
        EXPECT_FALSE(recorder.state().started);
        EXPECT_EQ(folderEntries(folder.path()), QStringList());
    }
    {
        CameraRecorder recorder(path, fedOpener(line));
        recorder.start("fed");
        feedFrames(*line, picture, 15, 30);
        line->unplug();
        feedFrames(*line, picture, 5, 30);
        recorder.stop();
        EXPECT_TRUE(recorder.state().lost);
        EXPECT_EQ(recorder.state().frames, 15);
        EXPECT_EQ(decodeMovieVideo(path).times.size(), 15u);
    }
    QFile::remove(path);
    {
        // A camera whose pictures are a single pixel: no track can be made of them, so no picture is written and
        // no file is left.
        CameraRecorder recorder(path, fedOpener(line));
        recorder.start("fed");
        feedFrames(*line, filled({ 1, 1 }, Qt::red), 10, 30);
        recorder.stop();
        EXPECT_EQ(recorder.state().written, 0);
        EXPECT_EQ(folderEntries(folder.path()), QStringList());
    }
}

// A disk that fills while the camera records: the writer stops, and the movie it leaves ends with its last whole
// fragment, every picture decoding with no complaint (a full disk takes the part of a write that fits, so the
// fragment being written when it filled claims pictures past the end of the file unless it is cut off).
TEST(CameraRecorder, AFullDiskKeepsAMovieThatReadsWhole)
{
    const SmallDisk disk(3 << 20);
    ASSERT_TRUE(disk.mounted());
    const QString path = disk.filePath("camera.mov");
    // Pictures of noise, different each time, so that the encoder cannot make them small.
    QRandomGenerator random(7);
    std::vector<QImage> noise;
    for (int i = 0; i < 8; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
        noise.push_back(image);
    }

    auto line = std::make_shared<FeedLine>();
    CameraRecorder recorder(path, fedOpener(line));
    recorder.start("fed");
    int fed = 0;
    bool refused = false;
    // 6 Mbit/s fills the disk within a second or two; a writer that stopped takes no more frames.
    for (; fed < 600 && !refused; ++fed) {
        const CameraRecorder::State before = recorder.state();
        QThread::msleep(33); // a 30 Hz camera
        line->feed(noise[size_t(fed) % noise.size()]);
        const CameraRecorder::State after = recorder.state();
        refused = after.frames + after.dropped == before.frames + before.dropped;
    }
    recorder.stop();
    ASSERT_TRUE(refused) << "the disk never filled";

    EXPECT_EQ(ffmpegComplaints(path, FrameTiming::asStamped), QString());
    const MovieVideo movie = decodeMovieVideo(path);
    EXPECT_FALSE(movie.times.empty()) << "the fragments written whole before the disk filled were lost";
    EXPECT_GT(smallestStep(movie.times), 0);
}

// A camera id that matches no connected camera fails at once with the user's sentence and creates nothing, through
// the real camera's opener (no camera exists here) as through any other.
TEST(CameraRecorder, AnUnknownCameraFailsAndCreatesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("camera.mov");
    auto line = std::make_shared<FeedLine>();
    for (const CameraOpener& opener : { CameraOpener(openQtCamera), fedOpener(line) }) {
        CameraRecorder recorder(path, opener);
        try {
            recorder.start("/dev/video-that-is-not-there");
            ADD_FAILURE() << "started";
        } catch (const CameraRecorder::Failure& failure) {
            EXPECT_EQ(failure.kind(), CameraError::Kind::deviceUnavailable);
            EXPECT_EQ(failure.message(), "That camera is no longer available.");
        }
        EXPECT_EQ(folderEntries(folder.path()), QStringList());
    }
}

// A recorder killed while it records leaves a camera.mov that reads up to its last fragment. The recorder runs in
// a child process (this program run again).
TEST(CameraRecorder, AKilledRecordingLeavesAReadableMovie)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("camera.mov");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TAVRIN_CAMERA_CHILD", path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", "--gtest_filter=CameraRecorder.DISABLED_ChildRecordsUntilKilled" });
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(waitFor(
        [&] {
            child.waitForReadyRead(10);
            return child.peek(1 << 16).contains("fed 90 frames");
        },
        30))
        << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const MovieVideo movie = decodeMovieVideo(path);
    EXPECT_EQ(movie.size, QSize(320, 240));
    ASSERT_FALSE(movie.times.empty());
    EXPECT_GE(movie.times.back(), 2.0) << "more than the last second of 3 was lost";
    EXPECT_GT(smallestStep(movie.times), 0) << "frames out of order in the cut-off fragment";
}

TEST(CameraRecorder, DISABLED_ChildRecordsUntilKilled)
{
    const QString path = qEnvironmentVariable("TAVRIN_CAMERA_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of AKilledRecordingLeavesAReadableMovie";
    auto line = std::make_shared<FeedLine>();
    CameraRecorder recorder(path, fedOpener(line));
    recorder.start("fed");
    const QImage picture = filled({ 320, 240 }, Qt::blue);
    for (int fed = 1;; ++fed) {
        feedFrames(*line, picture, 1, 30);
        QThread::usleep(1000000 / 30);
        if (fed == 90) {
            std::printf("fed 90 frames\n");
            std::fflush(stdout);
        }
    }
}

// A display recording with a camera: the project has the camera, placed by its first frame against the screen's,
// and its export shows the fed pictures in the bubble. A camera that wrote nothing, and a camera id that is not
// connected, leave a recording without a camera.
TEST(CameraRecording, ExportsTheCameraInItsBubble)
{
    PrivateXServer server({ "-screen", "0", "640x480x24" });
    ASSERT_TRUE(server.running());
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    ASSERT_TRUE(compositor);
    QTemporaryDir folder;
    auto line = std::make_shared<FeedLine>();

    CaptureOptions options;
    options.frameRate = 30;
    options.captureSystemAudio = false;
    options.captureMicrophone = false;
    options.cameraDeviceID = QStringLiteral("fed");
    const auto session
        = RecordingSession::start(CaptureTarget::Display { 0 }, options, folder.path(), fedOpener(line)).result();
    ASSERT_NE(session->cameraRecorder(), nullptr);
    ASSERT_TRUE(waitFor([&] { return session->elapsed() > 0; }, 10));
    QThread::msleep(300);
    const std::vector<double> fed = feedFrames(*line, filled({ 640, 480 }, QColor(0, 200, 0)), 60, 30);
    RecordingProject project = session->stop().result();
    EXPECT_TRUE(project.metadata.hasCamera);
    EXPECT_EQ(project.metadata.cameraOffset, fed.front() - session->writer().state().firstTime);
    EXPECT_GT(project.metadata.cameraOffset, 0.25);
    ASSERT_TRUE(project.hasCameraTrack());

    project.render.camera.enabled = true;
    ExportSettings settings = ExportSettings::defaultSettings();
    settings.videoQuality = VideoQuality::native;
    settings.videoFrameRate = 10;
    const QString exported = folder.filePath("export.mp4");
    VideoExporter::exportMovie(project, settings, exported, compositor, QImage(), {}).waitForFinished();
    const MovieVideo movie = decodeMovieVideo(exported, true);
    ASSERT_FALSE(movie.images.empty());
    const StillRenderer::Frame still = StillRenderer::renderNow(project, compositor, 1.5, movie.size.height());
    ASSERT_EQ(QSize(still.width, still.height), movie.size);
    const std::optional<QRectF> bubble = still.scene.layout.cameraRect(project.render.camera);
    ASSERT_TRUE(bubble);
    const QImage& late = movie.images.back();
    EXPECT_TRUE(colourNear(late.pixel(bubble->center().toPoint()), QColor(0, 200, 0), 16));
    const QPointF plate = still.scene.layout.plateRect.center();
    EXPECT_FALSE(colourNear(late.pixel(plate.toPoint()), QColor(0, 200, 0), 60));
    // Before the camera's first frame the bubble shows no camera.
    EXPECT_FALSE(colourNear(movie.images.front().pixel(bubble->center().toPoint()), QColor(0, 200, 0), 60));

    // A camera whose file never started (its one-pixel pictures make no track) is no camera of the recording.
    const auto unstarted
        = RecordingSession::start(CaptureTarget::Display { 0 }, options, folder.path(), fedOpener(line)).result();
    ASSERT_TRUE(waitFor([&] { return unstarted->elapsed() > 0; }, 10));
    feedFrames(*line, filled({ 1, 1 }, Qt::red), 10, 30);
    const RecordingProject unrecorded = unstarted->stop().result();
    EXPECT_FALSE(unrecorded.metadata.hasCamera);
    EXPECT_FALSE(QFile::exists(unrecorded.path(RecordingProject::cameraFile)));

    options.cameraDeviceID = QStringLiteral("/dev/video-that-is-not-there");
    const auto without = RecordingSession::start(CaptureTarget::Display { 0 }, options, folder.path()).result();
    EXPECT_EQ(without->cameraRecorder(), nullptr);
    ASSERT_TRUE(waitFor([&] { return without->elapsed() > 0.3; }, 10));
    const RecordingProject plain = without->stop().result();
    EXPECT_FALSE(plain.metadata.hasCamera);
    EXPECT_FALSE(QFile::exists(plain.path(RecordingProject::cameraFile)));
}
