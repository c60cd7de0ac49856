/*
 * Renders single frames of a short synthetic recording and checks their size, their pixels and the
 * messages of failures. The suite writes two one-colour movies once; the fixture then gives each
 * test its own project folder with a copy of the capture, and addCamera() adds the camera movie
 * where a test wants it. Edits and render settings must be changed before the render call, which
 * gets the project as it then stands. The returned frame carries its scene, so tests take their
 * sampling points from the layout that was really drawn.
 */
#include "Composition/ExportFailure.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingProject.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "Render/StillRenderer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;

namespace {

// The two colours lie 160, 120 and 70 apart in red, green and blue, far beyond the tolerance of 8
// in shows(), so no sample can pass for both.
const QColor kScreen(40, 160, 90);
const QColor kCamera(200, 40, 160);

void writeSolidMovie(const QString& path, QSize size, QColor colour, int frameCount)
{
    SyntheticMovie movie;
    movie.size = size;
    movie.frameCount = frameCount;
    movie.fragmented = true;
    // The frame number is ignored: all frames are alike, so a still shows the same colour
    // whichever frame its time falls on.
    movie.paintFrame = [size, colour](int) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    movie.write(path);
}

// Whether a pixel (b, g, r, a) shows an opaque colour, within H.264's small colour errors.
::testing::AssertionResult shows(const std::array<std::uint8_t, 4>& pixel, QColor colour)
{
    // QColor is put into the pixel's byte order here: kScreen (40, 160, 90) is expected as 90,
    // 160, 40, 255. The tolerance covers alpha too, so 247 to 255 counts as opaque.
    const int expected[4] = {colour.blue(), colour.green(), colour.red(), 255};
    for (int i = 0; i < 4; ++i) {
        if (std::abs(int(pixel[i]) - expected[i]) > 8)
            return ::testing::AssertionFailure() << "pixel (" << int(pixel[0]) << ", " << int(pixel[1]) << ", "
                                                 << int(pixel[2]) << ", " << int(pixel[3]) << ") is not "
                                                 << colour.name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// A 1 s recording of 1600 × 1000 pixels showing one colour, drawn with no background, 10 % padding and no
// shadow, so outside the plate the frame is transparent.
class StillRendererTest : public testing::Test {
protected:
    // Encoding is done once for the suite. The movies stay untouched afterwards because tests work
    // on copies; 30 frames match the 1 s at 30 frames per second that SetUp() writes into the
    // metadata.
    static void SetUpTestSuite()
    {
        s_media = new QTemporaryDir;
        ASSERT_TRUE(s_media->isValid());
        writeSolidMovie(s_media->filePath("capture.mov"), {1600, 1000}, kScreen, 30);
        writeSolidMovie(s_media->filePath("camera.mov"), {64, 48}, kCamera, 30);
    }
    static void TearDownTestSuite()
    {
        delete s_media;
        s_media = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_compositor = RenderEngine::shared();
        ASSERT_TRUE(m_compositor) << "no compositor";
        m_project.url = m_folder.filePath("still.tavrin");
        // The project folder has to exist before the copy, since QFile::copy() creates no folders
        // and would return false.
        QDir().mkpath(m_project.url);
        ASSERT_TRUE(QFile::copy(s_media->filePath("capture.mov"), m_project.path(RecordingProject::captureFile)));
        m_project.metadata.duration = 1;
        m_project.metadata.pixelSize = QSizeF(1600, 1000);
        m_project.metadata.pointSize = QSizeF(1600, 1000);
        m_project.metadata.frameRate = 30;
        m_project.edits = EditState::initial(1);
        m_project.render.background = BackgroundStyle::None{};
        m_project.render.padding = 0.1;
        m_project.render.shadow.opacity = 0;
        m_project.render.camera.enabled = true;
    }

    // Call this before rendering and once per test: QFile::copy() does not overwrite, so a second
    // call would fail its assertion.
    void addCamera()
    {
        ASSERT_TRUE(QFile::copy(s_media->filePath("camera.mov"), m_project.path(RecordingProject::cameraFile)));
        m_project.metadata.hasCamera = true;
    }

    // Turns the outcome of a render into text that can be compared. Only Error is caught; an
    // exception of another type passes through and fails the test.
    QString failure(double time)
    {
        try {
            StillRenderer::renderNow(m_project, m_compositor, time, 1080);
        } catch (const Error& error) {
            return error.message();
        }
        return QStringLiteral("(no error)");
    }

    static inline QTemporaryDir* s_media = nullptr;
    // One folder per test, deleted with the fixture, so a test may remove its capture file without
    // disturbing the others.
    QTemporaryDir m_folder;
    std::shared_ptr<Compositor> m_compositor;
    RecordingProject m_project;
};

} // namespace

TEST_F(StillRendererTest, RendersTheFrameAtATime)
{
    // The 1080 asked for is the height. The width follows from the capture's 1600:1000 shape: 1080
    // × 1.6 = 1728. Rows carry no padding, so the buffer is exactly width × height × 4 bytes.
    const StillRenderer::Frame frame = StillRenderer::renderNow(m_project, m_compositor, 0, 1080);
    EXPECT_EQ(frame.width, 1728);
    EXPECT_EQ(frame.height, 1080);
    EXPECT_EQ(frame.pixels.size(), std::size_t(1728) * 1080 * 4);

    const QRectF plate = frame.scene.layout.plateRect;
    EXPECT_TRUE(shows(frame.pixel(int(plate.center().x()), int(plate.center().y())), kScreen));
    EXPECT_TRUE(shows(frame.pixel(int(plate.left()) + 20, int(plate.bottom()) - 20), kScreen));
    EXPECT_EQ(frame.pixel(0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(frame.pixel(1727, 1079), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // No camera recording: no bubble, even with the camera setting on.
    const std::optional<QRectF> bubble = frame.scene.layout.cameraRect(m_project.render.camera);
    // The layout yields a bubble rectangle from the settings alone, which gives the test the exact
    // place where the camera must not appear.
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(shows(frame.pixel(int(bubble->center().x()), int(bubble->center().y())), kCamera));

    // The image holds the same pixels.
    const QImage image = frame.image();
    ASSERT_EQ(image.size(), QSize(1728, 1080));
    for (const QPoint p : {QPoint(0, 0), plate.center().toPoint(), QPoint(1000, 900)}) {
        const std::array<std::uint8_t, 4> bytes = frame.pixel(p.x(), p.y());
        // qRgba() takes red first while the frame's bytes start with blue, hence the indices 2, 1,
        // 0, 3.
        EXPECT_EQ(image.pixel(p), qRgba(bytes[2], bytes[1], bytes[0], bytes[3]));
    }
}

TEST_F(StillRendererTest, DrawsTheCameraBubbleFromTheCameraRecording)
{
    addCamera();
    const StillRenderer::Frame frame = StillRenderer::renderNow(m_project, m_compositor, 0.5, 720);
    EXPECT_EQ(frame.height, 720);
    const std::optional<QRectF> bubble = frame.scene.layout.cameraRect(m_project.render.camera);
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(shows(frame.pixel(int(bubble->center().x()), int(bubble->center().y())), kCamera));
}

TEST_F(StillRendererTest, FailsWithTheExportsSentence)
{
    // 1.5 lies beyond the 1 s recording. NaN needs its own check because every ordered comparison
    // with it is false, so a plain "later than the end" test would let it through.
    EXPECT_EQ(failure(1.5), "Rendering failed part-way through the export.");
    EXPECT_EQ(failure(std::nan("")), "Rendering failed part-way through the export.");
    EXPECT_EQ(failure(1.0), "(no error)"); // the end itself is a time of the output

    QFile::remove(m_project.path(RecordingProject::captureFile));
    EXPECT_EQ(failure(0), "Could not read the recording: That file could not be found.");
}

// The asynchronous form gives the same frame.
TEST_F(StillRendererTest, RendersOnAPoolThread)
{
    QFuture<StillRenderer::Frame> future = StillRenderer::render(m_project, m_compositor, 0.2, 540);
    future.waitForFinished();
    const StillRenderer::Frame frame = future.result();
    EXPECT_EQ(frame.height, 540);
    EXPECT_TRUE(shows(frame.pixel(frame.width / 2, frame.height / 2), kScreen));
}

// The scene's annotation layers reach the compositor: a filled rectangle shows while it is active (after its fade-in).
TEST_F(StillRendererTest, DrawsTheAnnotationsActiveAtTheTime)
{
    Annotation box;
    box.kind = AnnotationKind::rectangle;
    box.start = 0.5;
    box.end = 1;
    box.filled = true;
    box.color = {1, 0, 0, 1};
    box.anchoredToContent = false;
    // These are fractions of the output, not of the plate: on 1728 × 1080 the box spans about x 17
    // to 86 and y 11 to 54. The sample at 0.03 is pixel (51, 32), inside the box but outside the
    // plate, so it is transparent before the box starts at 0.5 s.
    box.from = {0.01, 0.01};
    box.to = {0.05, 0.05};
    m_project.edits.annotations = {box};
    const QPoint inside(int(0.03 * 1728), int(0.03 * 1080));
    EXPECT_TRUE(shows(StillRenderer::renderNow(m_project, m_compositor, 0.75, 1080).pixel(inside.x(), inside.y()),
                      QColor(255, 0, 0)));
    EXPECT_EQ(StillRenderer::renderNow(m_project, m_compositor, 0.2, 1080).pixel(inside.x(), inside.y()),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}
