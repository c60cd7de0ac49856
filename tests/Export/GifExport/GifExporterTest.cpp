// GIF export of real project bundles: recordings written with FFmpeg, frames drawn by the compositor on the
// GL device, files read back by Qt's GIF reader and FFmpeg's decoder.
#include "Export/GifExporter.h"
#include "Composition/ExportFailure.h"
#include "TestSupport/GifInspection.h"
#include "Platform/Media/SyntheticMovie.h"
#include "ProgressPrinter.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace tavrin;
using namespace tavrin::giftest;

namespace {

const QColor kRed(220, 40, 40);
const QColor kGreen(40, 200, 80);
const QColor kBlue(40, 70, 220);
const QColor kYellow(240, 210, 40);
const QColor kCamera(200, 40, 160);

// A 64 x 48 recording at 30 fps whose colour is colours[frame * colours.size() / frameCount].
void writeMovie(const QString& path, const std::vector<QColor>& colours, int frameCount)
{
    SyntheticMovie movie;
    movie.frameCount = frameCount;
    movie.keyFrameInterval = 1000; // one key frame, so a still picture decodes identically throughout
    movie.paintFrame = [colours, frameCount](int frame) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colours[size_t(frame) * colours.size() / size_t(frameCount)]);
        return image;
    };
    movie.write(path);
}

// A saved bundle in `folder` over a recording of `colours` lasting `seconds`, with the plain look (the frame
// is the recording, scaled), and a camera recording when `camera` is set.
RecordingProject makeProject(const QString& folder, const std::vector<QColor>& colours, double seconds,
    AspectPreset aspect = AspectPreset::original, bool camera = false)
{
    RecordingProject project;
    project.url = RecordingProject::makeBundleURL(folder, QDateTime::currentDateTime(), QStringLiteral("Gif"));
    const int frames = int(std::lround(seconds * 30));
    writeMovie(project.path(RecordingProject::captureFile), colours, frames);
    project.metadata.createdAt = QDateTime::currentDateTimeUtc();
    project.metadata.duration = seconds;
    project.metadata.pixelSize = QSizeF(64, 48);
    project.metadata.pointSize = QSizeF(64, 48);
    project.metadata.frameRate = 30;
    project.render = RenderSettings::plain();
    project.render.aspect = aspect;
    if (camera) {
        project.metadata.hasCamera = true;
        writeMovie(project.path(RecordingProject::cameraFile), { kCamera }, frames);
    } else {
        project.render.camera.enabled = false;
    }
    project.edits = EditState::initial(seconds);
    project.save();
    return project;
}

ExportSettings gifSettings(GIFQuality quality, bool dither = true)
{
    ExportSettings settings = ExportSettings::defaultSettings();
    settings.format = ExportFormat::gif;
    settings.gifQuality = quality;
    settings.gifDithering = dither;
    return settings;
}

// Whether a decoded pixel shows a colour, within H.264's and the dither's small errors.
::testing::AssertionResult shows(QRgb pixel, QColor colour)
{
    if (std::abs(qRed(pixel) - colour.red()) <= 14 && std::abs(qGreen(pixel) - colour.green()) <= 14
        && std::abs(qBlue(pixel) - colour.blue()) <= 14)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << qRed(pixel) << ", " << qGreen(pixel) << ", " << qBlue(pixel)
                                         << ") is not " << colour.name().toStdString();
}

// The picture a decoded GIF shows at a time in centiseconds.
const QImage& shownAt(const DecodedGif& gif, int centiseconds)
{
    int end = 0;
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        end += gif.delaysCentiseconds[i];
        if (centiseconds < end)
            return gif.frames[i];
    }
    return gif.frames.back();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class GifExporterTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_compositor = RenderEngine::shared();
        if (!m_compositor)
            GTEST_SKIP() << "no compositor on this machine";
        ASSERT_TRUE(m_folder.isValid());
    }

    // Exports on the calling thread, recording progress.
    bool exportNow(const RecordingProject& project, const ExportSettings& settings, const QString& path)
    {
        return GifExporter::exportNow(project, settings, path, *m_compositor, {},
            [this](const ExportProgress& value) { m_progress.push_back(value); }, {});
    }

    std::shared_ptr<Compositor> m_compositor;
    QTemporaryDir m_folder;
    std::vector<ExportProgress> m_progress;
};

} // namespace

TEST_F(GifExporterTest, AVerticalProjectAtBalancedHasA720By1280Screen)
{
    const RecordingProject project = makeProject(m_folder.path(), { kGreen }, 0.4, AspectPreset::vertical);
    const QString path = m_folder.filePath("vertical.gif");
    ASSERT_TRUE(exportNow(project, gifSettings(GIFQuality::balanced), path));

    // The logical screen descriptor: width and height, 16 bits little-endian, after "GIF89a".
    const QByteArray bytes = readFile(path);
    ASSERT_GE(bytes.size(), 10);
    EXPECT_EQ(bytes.left(6), "GIF89a");
    EXPECT_EQ(quint8(bytes[6]) | quint8(bytes[7]) << 8, 720);
    EXPECT_EQ(quint8(bytes[8]) | quint8(bytes[9]) << 8, 1280);

    for (const auto& [name, decoded] :
        { std::pair { "Qt", decodeWithQt(path) }, { "FFmpeg", decodeWithFfmpeg(path) } }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        // 0.4 s at 15 fps: 6 frames of one picture, one image of 40 cs.
        ASSERT_EQ(decoded.frames.size(), 1u);
        EXPECT_EQ(decoded.delaysCentiseconds, std::vector<int> { 40 });
        EXPECT_EQ(decoded.frames[0].size(), QSize(720, 1280));
        EXPECT_TRUE(shows(decoded.frames[0].pixel(360, 640), kGreen));
    }
}

TEST_F(GifExporterTest, FramesShowTheRecordingAtTheirOutputTimes)
{
    // Four colours of 0.5 s each; at "small" (12 fps, 480 x 360 for a 4:3 capture) each lasts 6 frames, 50 cs.
    const RecordingProject project = makeProject(m_folder.path(), { kRed, kGreen, kBlue, kYellow }, 2.0);
    const QString path = m_folder.filePath("colours.gif");
    ASSERT_TRUE(exportNow(project, gifSettings(GIFQuality::small), path));

    for (const auto& [name, decoded] :
        { std::pair { "Qt", decodeWithQt(path) }, { "FFmpeg", decodeWithFfmpeg(path) } }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        ASSERT_FALSE(decoded.frames.empty());
        EXPECT_EQ(decoded.frames[0].size(), QSize(480, 360));
        int total = 0;
        for (int delay : decoded.delaysCentiseconds)
            total += delay;
        EXPECT_EQ(total, 200);
        const QColor expected[] = { kRed, kGreen, kBlue, kYellow };
        for (int quarter = 0; quarter < 4; ++quarter) {
            for (int at : { quarter * 50 + 1, quarter * 50 + 48 }) {
                const QImage& frame = shownAt(decoded, at);
                for (QPoint p : { QPoint(0, 0), QPoint(240, 180), QPoint(479, 359) })
                    EXPECT_TRUE(shows(frame.pixel(p), expected[quarter])) << at << " cs at " << p.x() << "," << p.y();
            }
        }
    }
}

TEST_F(GifExporterTest, AStillRecordingIsOneImageWithTheWholeLength)
{
    const RecordingProject project = makeProject(m_folder.path(), { kBlue }, 2.0);
    const QString path = m_folder.filePath("still.gif");
    ASSERT_TRUE(exportNow(project, gifSettings(GIFQuality::balanced), path));

    const GifStructure gif = walk(readFile(path));
    ASSERT_TRUE(gif.error.isEmpty()) << gif.error.toStdString();
    ASSERT_EQ(gif.images.size(), 1u);
    EXPECT_EQ(gif.images[0].delayCentiseconds, 200);
    EXPECT_EQ(QSize(gif.width, gif.height), QSize(720, 540));

    // Progress as the stages go: 30 frames, all of them palette frames.
    std::vector<ExportProgress> expected { { 0, "Choosing colours" } };
    for (int j = 0; j < 30; ++j)
        expected.push_back({ 0.15 * j / 30, "Choosing colours" });
    for (int k = 0; k < 30; k += 4)
        expected.push_back({ 0.15 + 0.8 * k / 30, "Encoding" });
    expected.push_back({ 0.97, "Writing" });
    expected.push_back({ 1.0, "Done" });
    EXPECT_EQ(m_progress, expected);
}

TEST_F(GifExporterTest, TheCameraBubbleShowsInBothPasses)
{
    const RecordingProject project = makeProject(m_folder.path(), { kGreen }, 1.0, AspectPreset::original, true);
    const QString path = m_folder.filePath("camera.gif");
    ASSERT_TRUE(exportNow(project, gifSettings(GIFQuality::small, false), path));

    const DecodedGif decoded = decodeWithFfmpeg(path);
    ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
    ASSERT_FALSE(decoded.frames.empty());
    // The bubble sits in the bottom-left corner (a quarter of the shorter side, a small margin); the camera's
    // colour is in the palette only because pass 1 drew the bubble too.
    const QImage& frame = decoded.frames.back();
    EXPECT_TRUE(shows(frame.pixel(55, 305), kCamera));
    EXPECT_TRUE(shows(frame.pixel(400, 100), kGreen));
}

TEST_F(GifExporterTest, CancellingTheFutureInPassTwoLeavesTheDestinationAsItWas)
{
    const RecordingProject project = makeProject(m_folder.path(), { kRed, kGreen, kBlue, kYellow }, 2.0);
    const QString path = m_folder.filePath("existing.gif");
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("the user's older file");
    }
    const QStringList before = entriesOf(m_folder.path());

    // The handler cancels the export's own future once pass 2 has encoded frame 8.
    std::mutex lock;
    std::vector<ExportProgress> progress;
    std::atomic<bool> futureReady = false;
    QFuture<void> future;
    future = GifExporter::exportProject(
        project, gifSettings(GIFQuality::small), path, m_compositor, {}, [&](const ExportProgress& value) {
            {
                const std::lock_guard guard(lock);
                progress.push_back(value);
            }
            if (value.stage == "Encoding" && value.fraction >= 0.15 + 0.8 * 8 / 24) {
                while (!futureReady)
                    QThread::yieldCurrentThread();
                future.cancel();
            }
        });
    futureReady = true;
    future.waitForFinished();

    EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(readFile(path), QByteArray("the user's older file"));
    EXPECT_EQ(entriesOf(m_folder.path()), before);
    const std::lock_guard guard(lock);
    ASSERT_FALSE(progress.empty());
    // Frame 8 was the last one reported; the export stopped before frame 9.
    EXPECT_EQ(progress.back(), (ExportProgress { 0.15 + 0.8 * 8 / 24, "Encoding" }));
}

TEST_F(GifExporterTest, FailuresAreReportedAndLeaveNoFile)
{
    const RecordingProject project = makeProject(m_folder.path(), { kRed }, 1.0);
    const QString path = m_folder.filePath("out.gif");

    RecordingProject missing = project;
    QFile::remove(project.path(RecordingProject::captureFile));
    try {
        exportNow(missing, gifSettings(GIFQuality::small), path);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().startsWith("Could not read the recording")) << error.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));

    QFuture<void> withoutCompositor
        = GifExporter::exportProject(project, gifSettings(GIFQuality::small), path, nullptr, {}, {});
    try {
        withoutCompositor.waitForFinished();
        ADD_FAILURE() << "no error";
    } catch (const ExportFailure& failure) {
        EXPECT_EQ(failure.kind(), ExportFailure::Kind::RenderFailed);
    }
    EXPECT_FALSE(QFile::exists(path));
    for (const ExportProgress& value : m_progress)
        EXPECT_NE(value.stage, "Done");
}
