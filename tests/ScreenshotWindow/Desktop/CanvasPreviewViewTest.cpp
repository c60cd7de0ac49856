/*
 * Drives a real preview widget in a window on the X server and judges it by the pixels that come
 * out. Each drawing test builds a two-picture canvas, hands it to a stage holding a controller and
 * a view, then waits for exposure and a first paint before checking anything. The controller maps
 * canvas points to stage points, and the colour at those points tells which picture, or the
 * background, was drawn there. The scaling check runs this same binary again as a child process.
 */
#include "ScreenshotWindow/CanvasPreviewView.h"

#include "Render/RenderEngine.h"
#include "ScreenshotWindow/Desktop/PreviewStage.h"
#include "Screenshots/CanvasController.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/Waiting.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Set during static initialisation; the tests read it to skip themselves, except the scaled child,
// which goes by its environment.
const bool kOnTheXServer = preferTheXServer();

// Two solid pictures side by side on the new-canvas look, over a plain green background.
ScreenshotCanvas twoPictures(const QTemporaryDir& assets)
{
    ScreenshotCanvas canvas;
    canvas.render.background = BackgroundStyle::Solid { OrvelColor { 0.1, 0.6, 0.2, 1 } };
    // The pictures span x 0 to 400 and 500 to 900, which leaves a gap of 100 canvas pixels where
    // only the background shows.
    for (const auto& [name, colour, x] : { std::tuple { "red", QColor(230, 20, 20), 0.0 },
             std::tuple { "blue", QColor(20, 40, 230), 500.0 } }) {
        QImage pixels(400, 300, QImage::Format_RGB32);
        pixels.fill(colour);
        const QString asset = QString::fromLatin1(name) + QStringLiteral(".png");
        pixels.save(assets.filePath(asset));
        canvas.images.push_back(canvasPicture(QString::fromLatin1(name), asset, { 400, 300 }, { x, 0, 400, 300 }));
    }
    return canvas;
}

// The limits leave room for small colour shifts in rendering, yet the background, about (26, 153,
// 51), fails on both red and green.
bool isRed(const QColor& c)
{
    return c.red() > 180 && c.green() < 70 && c.blue() < 70;
}

bool isBlue(const QColor& c)
{
    return c.blue() > 180 && c.red() < 70;
}

} // namespace

TEST(CanvasPreviewView, ShowsEachPictureWhereTheStagePutsIt)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    // Declared before the stage so that it is destroyed after it: the picture files are deleted
    // with the directory.
    QTemporaryDir assets;
    const ScreenshotCanvas canvas = twoPictures(assets);
    PreviewStage stage(canvas, assets.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage.window, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return stage.view->paintCount() > 0; }, 30));

    // Kept outside the wait so that the later checks read the very grab in which red was found.
    QImage screen;
    const auto colourAt = [&](QPointF canvasPoint) {
        return screen.pixelColor(stage.controller.stagePoint(canvasPoint).toPoint());
    };
    ASSERT_TRUE(waitTurningEvents([&] {
        screen = stage.grab();
        return isRed(colourAt(canvas.images[0].frame.center()));
    }, 20)) << colourAt(canvas.images[0].frame.center()).name().toStdString();
    keepGrab(screen, QStringLiteral("canvas-preview.png"));
    EXPECT_TRUE(isBlue(colourAt(canvas.images[1].frame.center())));
    // Between the pictures and around them lies the canvas's background; beyond the canvas, the stage.
    for (const QPointF between : { QPointF(450, 150), QPointF(-20, 150), QPointF(450, -20) }) {
        // The solid background has green 0.6 · 255 = 153 and red about 26, well inside these
        // limits.
        const QColor colour = colourAt(between);
        EXPECT_TRUE(colour.green() > 120 && colour.red() < 60) << between.x() << "," << between.y() << " "
                                                                << colour.name().toStdString();
    }
    // Aligning rounds the frame outward, so this point is outside the canvas even when the frame
    // has fractional edges.
    const QPoint outside = stage.controller.displayFrame().toAlignedRect().topLeft() - QPoint(6, 6);
    EXPECT_EQ(screen.pixelColor(outside), QColor(60, 60, 64));
    EXPECT_EQ(stage.view->frame().size(), stage.view->size());
}

TEST(CanvasPreviewView, DrawsOnlyWhenTheSceneChanges)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    QTemporaryDir assets;
    PreviewStage stage(twoPictures(assets), assets.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage.window, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return stage.view->paintCount() > 0; }, 30));
    // Counting starts after the first paint, so start-up frames before it are left out.
    const SignalCount frames(stage.view, &CanvasPreviewView::frameArrived);

    // Nothing changes: nothing is asked for or painted while the event loop runs on.
    const std::uint64_t painted = stage.view->paintCount();
    QTest::qWait(600);
    EXPECT_EQ(stage.view->paintCount(), painted);
    EXPECT_EQ(frames.count(), 0);

    // A rebuild asks for one frame; several in a row end with the newest scene shown.
    ScreenshotCanvas hidden = stage.controller.canvas();
    hidden.images[0].isHidden = true;
    // This rebuild still has the red picture visible; the hidden one follows at once, so an
    // outdated frame could arrive late.
    stage.controller.rebuild();
    stage.controller.setCanvas(hidden);
    stage.controller.rebuild();
    ASSERT_TRUE(waitTurningEvents([&] {
        const QImage frame = stage.view->frame();
        // The frame image starts at the display frame's corner, so that corner is subtracted from
        // the stage point. Canvas point (200, 150) is the red picture's centre.
        const QPointF red = stage.controller.stagePoint({ 200, 150 }) - stage.controller.displayFrame().topLeft();
        return !isRed(frame.pixelColor(red.toPoint()));
    }, 30)) << "the newest scene shows";
    QTest::qWait(600);
    EXPECT_LE(frames.count(), 2);
    const QPointF red = stage.controller.stagePoint({ 200, 150 }) - stage.controller.displayFrame().topLeft();
    EXPECT_FALSE(isRed(stage.view->frame().pixelColor(red.toPoint()))) << "no older frame came after it";
}

// With the desktop scaled by 2 the canvas is drawn at twice the widget's size. Runs as a child: Qt reads the
// scale factor once per process.
TEST(CanvasPreviewView, DrawsAtTheScreensPixelRatio)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    QProcess child;
    // Starts from the parent's environment so the child keeps the display settings.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("TAVRIN_PREVIEW_TEST_CHILD"), QStringLiteral("scaled"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=CanvasPreviewView.DISABLED_ScaledChild") });
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    // Exit code 0 is not enough: a skipped test, or a filter that matches nothing, also exits with
    // 0 but reports no passed test.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(CanvasPreviewView, DISABLED_ScaledChild)
{
    if (qgetenv("TAVRIN_PREVIEW_TEST_CHILD") != "scaled")
        GTEST_SKIP() << "runs only as the child of DrawsAtTheScreensPixelRatio";
    ASSERT_TRUE(RenderEngine::shared());
    QTemporaryDir assets;
    PreviewStage stage(twoPictures(assets), assets.path());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage.window, 20000));
    // Without this check a scale factor that never took effect would only show up as confusing
    // size mismatches below.
    ASSERT_EQ(stage.view->devicePixelRatioF(), 2);
    ASSERT_TRUE(waitTurningEvents([&] { return stage.view->paintCount() > 0; }, 30));
    EXPECT_EQ(stage.controller.outputSize(), stage.view->size() * 2);
    EXPECT_EQ(stage.view->frame().size(), stage.view->size() * 2);
    // Doubling comes before rounding to hit the right device pixel: 100.4 gives 201, while
    // rounding first would give 200.
    EXPECT_TRUE(isRed(stage.view->frame().pixelColor(
        ((stage.controller.stagePoint({ 200, 150 }) - stage.controller.displayFrame().topLeft()) * 2).toPoint())));
}
