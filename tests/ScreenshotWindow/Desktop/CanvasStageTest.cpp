// The screenshots editor's stage on the X server: real presses and drags through the window, the live canvas
// preview drawn by the GPU, and grabs kept for a person to look at.
#include "ScreenshotWindow/CanvasStage.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/CaptionEditor.h"
#include "Controls/Icons.h"
#include "Render/RenderEngine.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "ScreenshotWindow/CanvasPreviewView.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/StageChrome.h"
#include "ScreenshotWindow/StagePanels.h"
#include "ScreenshotWindow/StepsLayer.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/Waiting.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// Save and preview timers that never fire: the stage's tests need no saves.
class IdleTimer final : public OneShotTimer {
public:
    void start(std::chrono::milliseconds, std::function<void()>) override { }
    void stop() override { }
    bool isActive() const override { return false; }
};

QByteArray png(QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The stage of an editor over a library of its own, in a window of a usual size on the X server.
class StageWorld {
public:
    explicit StageWorld(std::optional<ScreenshotSnapshot> snapshot = std::nullopt)
        : library(dir.filePath(QStringLiteral("library")))
        , preferences(dir.filePath(QStringLiteral("Tavrin.conf")))
        , workspace(library, RenderEngine::shared(), [] { return std::make_unique<IdleTimer>(); })
        , model(workspace, RenderEngine::shared(), std::move(snapshot), preferences)
    {
        Icons::install();
        window.setWindowTitle(QStringLiteral("Screenshot stage"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stage = new CanvasStage(&model, &window);
        layout->addWidget(stage);
        window.resize(1000, 700);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowExposed(&window, 20000) && QTest::qWaitForWindowActive(&window, 20000);
    }

    // A picture of one colour added through the library onto the canvas; its image id.
    QUuid addPicture(QColor colour, QSize size, std::optional<QPointF> centre = std::nullopt)
    {
        const std::optional<ScreenshotItem> item = library.addRaw(png(colour, size), QStringLiteral("png"),
            ImageSource::imported);
        EXPECT_TRUE(item);
        const std::optional<QUuid> id = item ? workspace.add(*item, centre) : std::nullopt;
        EXPECT_TRUE(id);
        model.settle();
        return id.value_or(QUuid());
    }

    // An annotation given in canvas pixels, appended to the canvas.
    QUuid addRectangle(QRectF canvasRect)
    {
        ScreenshotCanvas canvas = workspace.canvas();
        const QRectF& space = canvas.annotationSpace;
        const auto unit = [&](QPointF p) {
            return QPointF((p.x() - space.left()) / space.width(), (p.y() - space.top()) / space.height());
        };
        Annotation box;
        box.kind = AnnotationKind::rectangle;
        box.end = 1'000'000;
        box.color = OrvelColor { 1, 0.2, 0.2, 1 };
        box.size = 0.01;
        box.from = unit(canvasRect.topLeft());
        box.to = unit(canvasRect.bottomRight());
        canvas.annotations.push_back(box);
        workspace.setCanvas(canvas);
        model.settle();
        return box.id;
    }

    QPoint at(QPointF canvasPoint) const
    {
        return stage->mapTo(&window, model.controller().stagePoint(canvasPoint).toPoint());
    }

    void click(QPoint point)
    {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
        model.settle();
    }

    void drag(QPoint from, QPoint to)
    {
        QWindow* handle = window.windowHandle();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(handle, from + (to - from) * step / 8);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
        model.settle();
    }

    QImage grab() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    }

    // Waits until the live preview shows the canvas as it is now.
    bool waitForPreview()
    {
        return waitTurningEvents([&] {
            CanvasPreviewView* preview = stage->preview();
            return preview && preview->paintCount() > 0 && !preview->frame().isNull()
                && model.controller().scene().has_value();
        }, 30);
    }

    const Annotation* annotation(const QUuid& id) const
    {
        for (const Annotation& a : workspace.canvas().annotations)
            if (a.id == id)
                return &a;
        return nullptr;
    }

    QTemporaryDir dir;
    ScreenshotLibrary library;
    Preferences preferences;
    ScreenshotWorkspace workspace;
    ScreenshotEditorModel model;
    QWidget window;
    CanvasStage* stage = nullptr;
};

} // namespace

// A press goes to the topmost layer that takes it: an annotation over a picture takes its own presses, the
// picture beside it the others; in crop mode the annotations take none.
TEST(CanvasStage, APressReachesTheTopmostLayerThatTakesIt)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QUuid red = world.addPicture(QColor(220, 40, 40), { 400, 300 });
    const QUuid box = world.addRectangle({ 40, 40, 120, 90 });

    world.click(world.at({ 300, 220 }));
    EXPECT_EQ(world.model.selectedImage(), red) << "a press on the picture beside the annotation";
    EXPECT_EQ(world.model.selection(), TimelineSelection::none());

    world.click(world.at({ 100, 85 }));
    EXPECT_EQ(world.model.selection(), TimelineSelection::annotation(box)) << "a press on the annotation";
    EXPECT_FALSE(world.model.selectedImage()) << "annotations and a picture are never selected together";

    // Crop mode: the same press reaches the picture under the annotation, never the annotation.
    world.click(world.at({ 300, 220 }));
    world.model.setTool(ScreenshotTool::crop);
    world.model.settle();
    world.click(world.at({ 100, 85 }));
    EXPECT_EQ(world.model.selection(), TimelineSelection::none());
    EXPECT_EQ(world.model.selectedImage(), red);

    // A press on the empty stage outside the canvas clears the annotation selection, cropping or not.
    world.model.setTool(std::nullopt);
    world.model.setSelection(TimelineSelection::annotation(box));
    world.model.settle();
    world.click(world.stage->mapTo(&world.window, QPoint(6, 6)));
    EXPECT_EQ(world.model.selection(), TimelineSelection::none());
}

// The drawing tools make their annotations on a drag: a blur region (also when the drag starts under its hint),
// a highlight, a rectangle; each ends its tool, freehand goes on until Escape.
TEST(CanvasStage, DrawingToolsMakeTheirAnnotations)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    StageWorld world;
    ASSERT_TRUE(world.show());
    world.addPicture(QColor(40, 120, 220), { 600, 400 });

    struct Case {
        const char* name;
        ScreenshotTool tool;
        AnnotationKind kind;
        bool underTheHint; // the drag starts under the tool's hint capsule
        bool listedAsBlur;
        std::optional<OrvelColor> colour;
        bool toolStays;
    };
    const Case cases[] = {
        { "blur", ScreenshotTool::blur, AnnotationKind::rectangle, true, true, OrvelColor { 1, 1, 1, 0 }, false },
        { "highlight", ScreenshotTool::highlight, AnnotationKind::rectangle, false, false,
            OrvelColor { 1, 213 / 255.0, 74 / 255.0, 0.42 }, false },
        { "rectangle", ScreenshotTool::rectangle, AnnotationKind::rectangle, false, false, std::nullopt, false },
        { "freehand", ScreenshotTool::freehand, AnnotationKind::freehand, false, false, std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.model.setTool(c.tool);
        world.model.settle();
        const std::size_t before = world.workspace.canvas().annotations.size();
        QPoint from = world.at({ 120, 100 });
        if (c.underTheHint) {
            const std::optional<QString> hint = world.model.hintText();
            ASSERT_TRUE(hint);
            from = world.stage->mapTo(&world.window,
                StageChrome::hintCapsuleRect(world.stage->canvasStageRect(), *hint).center().toPoint());
        }
        world.drag(from, from + QPoint(140, 90));
        const std::vector<Annotation>& annotations = world.workspace.canvas().annotations;
        ASSERT_EQ(annotations.size(), before + 1);
        const Annotation& drawn = annotations.back();
        EXPECT_EQ(drawn.kind, c.kind);
        EXPECT_EQ(drawn.start, 0);
        EXPECT_EQ(drawn.end, 1'000'000);
        EXPECT_EQ(world.workspace.canvas().blurRegions.contains(drawn.id), c.listedAsBlur);
        if (c.colour) {
            EXPECT_TRUE(drawn.filled);
            EXPECT_EQ(drawn.color, *c.colour);
        }
        EXPECT_EQ(world.model.tool(), c.toolStays ? std::optional(c.tool) : std::nullopt);
    }

    // Freehand goes on: a second stroke, then Escape ends the tool.
    world.drag(world.at({ 300, 200 }), world.at({ 360, 260 }));
    EXPECT_EQ(world.model.tool(), ScreenshotTool::freehand);
    QTest::keyClick(world.window.windowHandle(), Qt::Key_Escape);
    world.model.settle();
    EXPECT_EQ(world.model.tool(), std::nullopt);
}

// The crop bar: its label follows the selected picture, Reset restores the whole picture as one change of the
// canvas, Done leaves the crop and crop mode.
TEST(CanvasStage, CropBarResetsInOneChangeAndDoneLeavesCropMode)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QUuid picture = world.addPicture(QColor(40, 160, 80), { 400, 300 });
    world.model.setTool(ScreenshotTool::crop);
    world.model.setSelectedImage(std::nullopt);
    world.model.settle();
    // The crop tool took the topmost picture; with none selected the bar says so and offers only Done.
    world.model.setSelectedImage(std::nullopt);
    world.model.settle();
    StageCropBar* bar = world.stage->cropBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Select an image to crop"));
    EXPECT_FALSE(bar->resetButton()->isVisible());

    world.model.setSelectedImage(picture);
    world.model.settle();
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Drag the edges to crop · Return when done"));
    EXPECT_TRUE(bar->resetButton()->isVisible());
    const QRectF whole = world.workspace.canvas().images.front().frame;
    world.model.updateImage(picture, [](CanvasImage& image) { image.setCrop({ 0.5, 0, 0.5, 1 }); });
    world.model.settle();
    ASSERT_LT(world.workspace.canvas().images.front().frame.width(), whole.width());

    const SignalCount changes(&world.workspace, &ScreenshotWorkspace::canvasChanged);
    QTest::mouseClick(bar->resetButton(), Qt::LeftButton);
    world.model.settle();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(world.workspace.canvas().images.front().crop, QRectF(0, 0, 1, 1));
    EXPECT_EQ(world.workspace.canvas().images.front().frame, whole);

    world.model.updateImage(picture, [](CanvasImage& image) { image.setCrop({ 0, 0, 0.5, 1 }); });
    world.model.settle();
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    world.model.settle();
    EXPECT_EQ(world.model.tool(), std::nullopt);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(world.workspace.canvas().images.front().crop, QRectF(0, 0, 0.5, 1)) << "Done keeps the crop";
    EXPECT_FALSE(world.model.controller().lock()) << "leaving crop mode lets the stage refit";
}

// The checkerboard shows through a canvas without background and never behind one with a background; the empty
// state stands on an empty canvas; a snapshot's picture fills the display frame in place of the live preview.
TEST(CanvasStage, ShowsWhatLiesBehindAndInPlaceOfTheCanvas)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    StageWorld world;
    ASSERT_TRUE(world.show());
    EXPECT_TRUE(world.stage->emptyState()->isVisible());
    EXPECT_FALSE(world.stage->emptyState()->pasteButton()->isEnabled());
    keepGrab(world.grab(), QStringLiteral("canvas-stage-empty.png"));

    world.addPicture(QColor(40, 120, 220), { 400, 300 });
    EXPECT_FALSE(world.stage->emptyState()->isVisible());
    const auto paddingColour = [&] {
        // Inside the drawn canvas, in its padding left of the picture.
        const QRectF frame = world.stage->drawnFrame();
        const QPoint probe = world.stage->mapTo(&world.window, QPoint(int(frame.left()) + 3, int(frame.center().y())));
        return world.grab().pixelColor(probe);
    };
    const auto isCheckerGrey = [](QColor c) {
        return c.red() == c.green() && c.green() == c.blue() && (std::abs(c.red() - 217) <= 2 || std::abs(c.red() - 179) <= 2);
    };

    ScreenshotCanvas canvas = world.workspace.canvas();
    canvas.render.background = BackgroundStyle::Solid { OrvelColor { 0.9, 0.5, 0.1, 1 } };
    world.workspace.setCanvas(canvas);
    world.model.settle();
    ASSERT_TRUE(world.waitForPreview());
    QColor colour;
    ASSERT_TRUE(waitTurningEvents([&] { colour = paddingColour(); return colour.red() > 200 && colour.blue() < 60; }, 20))
        << colour.name().toStdString();

    canvas.render.background = BackgroundStyle::None {};
    world.workspace.setCanvas(canvas);
    world.model.settle();
    ASSERT_TRUE(waitTurningEvents([&] { colour = paddingColour(); return isCheckerGrey(colour); }, 20))
        << colour.name().toStdString();

    // A snapshot: its picture, stretched to the display frame, and no live preview.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(250, 0, 250));
    StageWorld frozen(ScreenshotSnapshot { picture, std::nullopt, std::nullopt });
    ASSERT_TRUE(frozen.show());
    frozen.addPicture(QColor(40, 120, 220), { 400, 300 });
    EXPECT_EQ(frozen.stage->preview(), nullptr);
    const QRectF frame = frozen.model.controller().displayFrame();
    QImage screen;
    ASSERT_TRUE(waitTurningEvents([&] {
        screen = frozen.grab();
        return screen.pixelColor(frozen.stage->mapTo(&frozen.window, frame.center().toPoint())) == QColor(250, 0, 250);
    }, 20));
    for (const QPointF corner : { frame.topLeft() + QPointF(2, 2), frame.bottomRight() - QPointF(3, 3) })
        EXPECT_EQ(screen.pixelColor(frozen.stage->mapTo(&frozen.window, corner.toPoint())), QColor(250, 0, 250));
    EXPECT_NE(screen.pixelColor(frozen.stage->mapTo(&frozen.window, (frame.topLeft() - QPointF(4, 4)).toPoint())),
        QColor(250, 0, 250));
}

// Grabs of the stage as a person sees it: a selected picture with its handles, an annotation, the blur hint, the
// hint bar; then crop mode with its bar.
TEST(CanvasStage, GrabsForAPersonToLookAt)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QUuid red = world.addPicture(QColor(220, 60, 50), { 640, 400 });
    world.addPicture(QColor(60, 140, 230), { 300, 300 });
    world.addRectangle({ 60, 60, 260, 180 });
    world.model.setSelectedImage(red);
    world.model.setTool(ScreenshotTool::blur);
    world.model.settle();
    ASSERT_TRUE(world.waitForPreview());
    QTest::qWait(300);
    keepGrab(world.grab(), QStringLiteral("canvas-stage.png"));

    world.model.setTool(ScreenshotTool::crop);
    world.model.settle();
    world.model.updateImage(red, [](CanvasImage& image) { image.setCrop({ 0.1, 0.1, 0.7, 0.8 }); });
    world.model.settle();
    ASSERT_TRUE(world.waitForPreview());
    QTest::qWait(300);
    keepGrab(world.grab(), QStringLiteral("canvas-stage-crop.png"));
}

// While the steps tool is on, its layer lies over the whole canvas area with a crosshair and takes every click, also
// one on an annotation, placing the next numbered badge; when the tool goes, so do the layer and its crosshair, and
// a click selects again.
TEST(CanvasStage, TheStepsToolNumbersEveryClickUnderACrosshair)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    StageWorld world;
    ASSERT_TRUE(world.show());
    world.addPicture(QColor(60, 140, 220), { 400, 300 });
    const QUuid box = world.addRectangle({ 40, 40, 120, 90 });
    world.model.setTool(ScreenshotTool::steps);
    world.model.settle();

    const QPoint onBox = world.at({ 100, 85 });
    const QPoint onPicture = world.at({ 300, 220 });
    QWidget* layer = world.stage->stepsLayer();
    ASSERT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->geometry(), world.stage->canvasStageRect().toRect());
    EXPECT_EQ(layer->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(world.stage->childAt(world.stage->mapFrom(&world.window, onBox)), layer);

    world.click(onBox);
    world.click(onPicture);
    const ScreenshotCanvas& canvas = world.workspace.canvas();
    ASSERT_EQ(canvas.annotations.size(), 3u);
    EXPECT_EQ(canvas.steps.at(canvas.annotations[1].id), 1) << "a click on an annotation places a step";
    EXPECT_EQ(canvas.steps.at(canvas.annotations[2].id), 2);
    EXPECT_EQ(world.model.selection(), TimelineSelection::none()) << "the annotation was not selected";
    EXPECT_EQ(world.model.tool(), ScreenshotTool::steps) << "the tool stays for the next step";
    EXPECT_TRUE(world.waitForPreview());
    waitTurningEvents([] { return false; }, 1);
    keepGrab(world.grab(), QStringLiteral("canvas-stage-steps.png"));

    world.model.setTool(std::nullopt);
    world.model.settle();
    EXPECT_FALSE(layer->isVisible());
    QWidget* under = world.stage->childAt(world.stage->mapFrom(&world.window, onBox));
    ASSERT_NE(under, nullptr);
    EXPECT_NE(under->cursor().shape(), Qt::CrossCursor) << "the crosshair leaves with the tool";
    // The first badge lies on the rectangle where it was clicked: the same click now selects that badge.
    const QUuid firstBadge = world.workspace.canvas().annotations[1].id;
    world.click(onBox);
    EXPECT_EQ(world.model.selection(), TimelineSelection::annotation(firstBadge));
    EXPECT_NE(firstBadge, box);
    EXPECT_EQ(world.workspace.canvas().steps.size(), 2u);
}
