// The screenshots editor's stage on the X server: real presses and drags through the window, the live canvas
// preview drawn by the GPU, and grabs kept for a person to look at.
#include "ScreenshotWindow/CanvasStage.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/AnnotationOverlayModel.h"
#include "Annotations/CaptionEditor.h"
#include "Controls/Icons.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/CanvasImageOverlay.h"
#include "ScreenshotWindow/CanvasImageOverlayView.h"
#include "ScreenshotWindow/CanvasPreviewView.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/StageChrome.h"
#include "ScreenshotWindow/StagePanels.h"
#include "ScreenshotWindow/StepsLayer.h"
#include "Screenshots/CanvasController.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "TestSupport/AlertRecorder.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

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

    // A caption as the Caption button makes it (white text on its dark box), centred on a canvas point.
    QUuid addCaption(QPointF canvasCentre, const QString& text)
    {
        ScreenshotCanvas canvas = workspace.canvas();
        const QRectF& space = canvas.annotationSpace;
        Annotation caption;
        caption.kind = AnnotationKind::text;
        caption.end = 1'000'000;
        caption.text = text;
        caption.from = QPointF(
            (canvasCentre.x() - space.left()) / space.width(), (canvasCentre.y() - space.top()) / space.height());
        caption.to = caption.from;
        canvas.annotations.push_back(caption);
        workspace.setCanvas(canvas);
        model.settle();
        return caption.id;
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

    // Waits until the live preview shows the canvas as it is now: the frame of the scene asked for last is painted
    // (the layers over it were painted with it), and the picture has eased into its place.
    bool waitForPreview()
    {
        return waitTurningEvents([&] {
            CanvasPreviewView* preview = stage->preview();
            return preview && preview->paintedNewestFrame() && !preview->frame().isNull()
                && model.controller().scene().has_value() && stage->springBack().state() == QAbstractAnimation::Stopped;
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

namespace {

using ::testing::PrintToString;

// Where a canvas rectangle shows in the drawn picture, in stage points: the preview widget holds the whole canvas.
QRectF onPicture(const StageWorld& world, const QRectF& canvasRect)
{
    const QRectF picture(world.stage->preview()->geometry());
    const QRectF canvas = world.model.controller().canvasRect();
    const double kx = picture.width() / canvas.width();
    const double ky = picture.height() / canvas.height();
    return { picture.left() + kx * (canvasRect.left() - canvas.left()),
        picture.top() + ky * (canvasRect.top() - canvas.top()), kx * canvasRect.width(), ky * canvasRect.height() };
}

// The first target of that kind the annotation overlay shows for the annotation, in stage points.
std::optional<QRectF> annotationTarget(const StageWorld& world, const QUuid& id, OverlayTarget::Kind kind)
{
    for (const OverlayTarget& target : world.stage->annotationModel()->targets())
        if (target.id == id && target.kind == kind) {
            const QPointF origin = world.stage->annotationOverlay()->mapTo(world.stage, QPointF(0, 0));
            return target.rect.translated(origin);
        }
    return std::nullopt;
}

// The selected picture's outline as the picture overlay shows it, in stage points.
std::optional<QRectF> pictureOutline(const StageWorld& world)
{
    for (const CanvasImageOverlay::Target& target : world.stage->imageOverlay()->model()->targets())
        if (target.kind == CanvasImageOverlay::Target::Kind::outline)
            return target.rect.translated(world.stage->imageOverlay()->mapTo(world.stage, QPointF(0, 0)));
    return std::nullopt;
}

bool near(const QRectF& a, const QRectF& b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

} // namespace

// A picture dragged out past the canvas's edge grows the canvas; let go, the picture springs back to its fitted
// place. At every step of that spring the selected picture's outline and a selected annotation's chrome stand on
// the picture as it is drawn then, not at the end place.
TEST(CanvasStage, TheOverlaysMoveWithThePictureWhileItSpringsBack)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QUuid red = world.addPicture(QColor(220, 60, 50), { 640, 400 });
    const QUuid box = world.addRectangle({ 380, 60, 200, 120 });
    world.model.setSelectedImage(red);
    world.model.settle();
    ASSERT_TRUE(world.waitForPreview());

    // The picture dragged right and down: the canvas grows under the held placement, step by step as a person drags;
    // let go, it springs.
    QWindow* handle = world.window.windowHandle();
    const QPoint from = world.at({ 200, 280 });
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(handle, from + QPoint(400, 120) * step / 8);
        world.model.settle();
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(400, 120));
    world.model.settle();
    QVariantAnimation& spring = world.stage->springBack();
    ASSERT_EQ(spring.state(), QAbstractAnimation::Running);
    // Sampled by setting its time: no events are turned until the grab below, so it takes no steps of its own.
    spring.setCurrentTime(0);
    const QRectF held = world.stage->drawnFrame();
    const QRectF fitted = world.model.controller().displayFrame();
    // Far apart and of different sizes, so a layer left at either end shows off the picture in between.
    ASSERT_GT(held.left() - fitted.left(), 100) << PrintToString(held) << " " << PrintToString(fitted);
    ASSERT_GT(held.width() - fitted.width(), 50) << PrintToString(held) << " " << PrintToString(fitted);

    enum class Selected { picture, annotation };
    struct Case {
        const char* name;
        Selected selected;
    };
    const Case cases[] = { { "the picture", Selected::picture }, { "an annotation", Selected::annotation } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selected == Selected::annotation)
            world.model.setSelection(TimelineSelection::annotation(box));
        world.model.settle();
        for (const int ms : { 0, 40, 66, 100, 160 }) {
            SCOPED_TRACE(ms);
            spring.setCurrentTime(ms);
            const QRectF drawn = world.stage->drawnFrame();
            EXPECT_TRUE(near(QRectF(world.stage->preview()->geometry()), drawn, 1)) << PrintToString(drawn);
            if (c.selected == Selected::picture) {
                const QRectF picture = world.workspace.canvas().images.front().frame;
                const std::optional<QRectF> outline = pictureOutline(world);
                ASSERT_TRUE(outline);
                EXPECT_TRUE(near(*outline, onPicture(world, picture), 1.5))
                    << PrintToString(*outline) << " on the picture at " << PrintToString(onPicture(world, picture));
            } else {
                const std::optional<QRectF> region = annotationTarget(world, box, OverlayTarget::Kind::moveRegion);
                ASSERT_TRUE(region);
                const QRectF shape = onPicture(world, { 380, 60, 200, 120 });
                EXPECT_NEAR(region->center().x(), shape.center().x(), 1.5)
                    << PrintToString(*region) << " " << PrintToString(shape);
                EXPECT_NEAR(region->center().y(), shape.center().y(), 1.5)
                    << PrintToString(*region) << " " << PrintToString(shape);
            }
        }
    }

    // The spring's midpoint, for a person to look at: the picture and its outline halfway home, in line.
    world.model.setSelectedImage(red);
    world.model.settle();
    spring.pause();
    spring.setCurrentTime(66);
    CanvasPreviewView* preview = world.stage->preview();
    ASSERT_TRUE(waitTurningEvents(
        [&] { return preview->frame().size() == preview->size() * preview->devicePixelRatio(); }, 20));
    waitTurningEvents([] { return false; }, 0.3);
    keepGrab(world.grab(), QStringLiteral("canvas-stage-spring-midpoint.png"));

    // Played to the end, every layer is back over the whole canvas area.
    spring.setCurrentTime(spring.duration());
    EXPECT_EQ(world.stage->imageOverlay()->geometry(), world.stage->canvasStageRect().toRect());
    EXPECT_EQ(world.stage->stepsLayer()->geometry(), world.stage->canvasStageRect().toRect());
}

// Loading another canvas ends a drag or a spring back without easing: the new canvas is drawn where it fits at once.
TEST(CanvasStage, AnotherCanvasIsPlacedAtOnce)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    struct Case {
        const char* name;
        bool released; // the interaction ended before the load, so the stage was springing back
    };
    const Case cases[] = { { "loaded during a drag", false }, { "loaded while springing back", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageWorld world;
        ASSERT_TRUE(world.show());
        world.addPicture(QColor(220, 60, 50), { 640, 400 });
        CanvasController& controller = world.model.controller();
        controller.hold(QStringLiteral("drag"));
        // The held canvas grows: the drawn frame reaches past the fitted one.
        ScreenshotCanvas grown = world.workspace.canvas();
        grown.images.front().frame.translate(900, 0);
        grown.images.push_back(world.workspace.canvas().images.front());
        grown.images.back().id = QUuid::createUuid();
        world.workspace.setCanvas(grown);
        world.model.settle();
        if (c.released) {
            controller.release(QStringLiteral("drag"));
            ASSERT_EQ(world.stage->springBack().state(), QAbstractAnimation::Running);
        }
        const QRectF drawn = world.stage->drawnFrame();

        ASSERT_TRUE(world.workspace.replace(ScreenshotCanvas()));
        world.model.settle();
        world.addPicture(QColor(40, 120, 220), { 300, 500 });
        EXPECT_FALSE(controller.lock());
        EXPECT_EQ(world.stage->springBack().state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(world.stage->drawnFrame(), controller.displayFrame())
            << PrintToString(world.stage->drawnFrame()) << " drawn before " << PrintToString(drawn);
        EXPECT_EQ(world.stage->imageOverlay()->geometry(), world.stage->canvasStageRect().toRect());
    }
}

namespace {

// A file of these bytes in the world's folder; its path.
QString fileOf(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Drags the data onto the stage at the stage point and lets go, as the window system hands it over; then waits
// for the drop's task to finish.
bool dropOnStage(StageWorld& world, const QMimeData& data, QPointF stagePoint)
{
    SignalCount handled(&world.model, &ScreenshotEditorModel::dropHandled);
    QDragEnterEvent enter(stagePoint.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(world.stage, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(world.model.isDropTargeted());
    QDropEvent drop(stagePoint, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(world.stage, &drop);
    EXPECT_TRUE(drop.isAccepted()) << "a drop always counts as taken";
    EXPECT_FALSE(world.model.isDropTargeted());
    const bool done = waitTurningEvents([&] { return handled.count() == 1; }, 30);
    world.model.settle();
    return done;
}

std::unique_ptr<QMimeData> filesData(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// The images of the canvas other than the ones given, in canvas order.
std::vector<CanvasImage> imagesBut(const StageWorld& world, const std::set<QUuid>& known)
{
    std::vector<CanvasImage> rest;
    for (const CanvasImage& image : world.workspace.canvas().images)
        if (!known.contains(image.id))
            rest.push_back(image);
    return rest;
}

} // namespace

// Dropped files go onto a canvas that shows an image in the order of the drag, item k centred 60·k canvas pixels
// right of and below the drop point (also when an item before it gave nothing), and the last one added is
// selected; when nothing can be added the canvas and the selection stay.
TEST(CanvasStage, DroppedFilesGoOnTheDiagonalFromTheDropPoint)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    enum Kind { picture, missing, notAPicture };
    struct Case {
        const char* name;
        std::vector<Kind> files;
        std::vector<QPointF> centres;
    };
    const Case cases[] = {
        { "three pictures", { picture, picture, picture }, { { 800, 500 }, { 860, 560 }, { 920, 620 } } },
        { "the second cannot be read", { picture, missing, picture }, { { 800, 500 }, { 920, 620 } } },
        { "nothing to add", { notAPicture, missing }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertRecorder alerts; // a file named as a picture that holds none is told
        StageWorld world;
        ASSERT_TRUE(world.show());
        const QUuid existing = world.addPicture(QColor(90, 90, 90), { 1600, 1000 });
        world.model.setSelectedImage(existing);
        world.model.settle();
        const ScreenshotCanvas before = world.workspace.canvas();
        QStringList paths;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const QString name = QStringLiteral("Item %1.png").arg(i + 1);
            if (c.files[i] == picture)
                paths << fileOf(world.dir, name, png(QColor(20 + 60 * int(i), 160, 90), { 120, 80 }));
            else if (c.files[i] == notAPicture)
                paths << fileOf(world.dir, name, "plain text, no picture");
            else
                paths << world.dir.filePath(name);
        }
        const QPointF stagePoint = world.model.controller().stagePoint({ 800, 500 });
        ASSERT_TRUE(dropOnStage(world, *filesData(paths), stagePoint));

        const std::vector<CanvasImage> added = imagesBut(world, { existing });
        ASSERT_EQ(added.size(), c.centres.size());
        for (std::size_t i = 0; i < added.size(); ++i) {
            EXPECT_NEAR(added[i].frame.center().x(), c.centres[i].x(), 0.01) << i;
            EXPECT_NEAR(added[i].frame.center().y(), c.centres[i].y(), 0.01) << i;
            EXPECT_EQ(added[i].source, ImageSource::imported);
        }
        EXPECT_EQ(world.library.raw().size(), 1 + c.centres.size());
        if (added.empty()) {
            EXPECT_EQ(world.workspace.canvas(), before);
            EXPECT_EQ(world.model.selectedImage(), std::optional<QUuid>(existing));
        } else {
            EXPECT_EQ(world.model.selectedImage(), std::optional<QUuid>(added.back().id));
        }
    }
}

// Dropped pictures that cannot be taken (too large, cut short, damaged) are named in one alert once the drop is
// through, with the reasons; nothing of them reaches the library or the canvas, and the picture among them does.
TEST(CanvasStage, DroppedPicturesThatCannotBeTakenAreToldInOneAlert)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    AlertRecorder alerts;
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QStringList refused = writeRefusedPictures(world.dir.path());
    const QString good = fileOf(world.dir, QStringLiteral("good.png"), png(QColor(20, 160, 90), { 120, 80 }));
    ASSERT_TRUE(dropOnStage(world, *filesData({ refused[0], good, refused[3] }), QPointF(400, 300)));
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_EQ(alerts.texts[0], QStringLiteral("\u201chuge.png\u201d and \u201ccut.jpg\u201d could not be imported."));
    ASSERT_EQ(world.workspace.canvas().images.size(), 1u);
    EXPECT_EQ(world.workspace.canvas().images[0].pixelSize, QSizeF(120, 80));
    EXPECT_EQ(world.library.raw().size(), 1u);
}

// Onto a canvas without a visible image there is no drop point: each image goes where the canvas puts an image
// added without a centre (the first at the origin, the next overlapping it down and to the right).
TEST(CanvasStage, DroppedFilesOnAnEmptyCanvasTakeNoCentre)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QStringList paths { fileOf(world.dir, QStringLiteral("A.png"), png(Qt::red, { 100, 80 })),
        fileOf(world.dir, QStringLiteral("B.png"), png(Qt::blue, { 100, 80 })) };
    ASSERT_TRUE(dropOnStage(world, *filesData(paths), QPointF(700, 450)));
    const std::vector<CanvasImage>& images = world.workspace.canvas().images;
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].frame, QRectF(0, 0, 100, 80));
    EXPECT_EQ(images[1].frame, QRectF(18, 14.4, 100, 80));
    EXPECT_EQ(world.model.selectedImage(), std::optional<QUuid>(images[1].id));
}

// What each dropped thing becomes: a file of the library is its raw item again; a file is an imported item named
// without its extension, typed by its extension lower-cased or else by its format; picture data without a file is
// an "Imported image"; a text file beside a picture is passed over; a FIFO named like a picture is never opened.
TEST(CanvasStage, DroppedThingsBecomeLibraryItems)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QUuid first = world.addPicture(QColor(90, 90, 90), { 800, 600 });
    const ScreenshotItem libraryItem = world.library.raw().front();
    const QPointF at = world.model.controller().stagePoint({ 400, 300 });
    QImage photo(QSize(64, 48), QImage::Format_RGB32);
    photo.fill(QColor(200, 180, 40));

    // A library file: its item again, nothing stored.
    ASSERT_TRUE(dropOnStage(world, *filesData({ world.library.filePath(libraryItem) }), at));
    ASSERT_EQ(world.workspace.canvas().images.size(), 2u);
    EXPECT_EQ(world.workspace.canvas().images.back().libraryItem, std::optional<QUuid>(libraryItem.id));
    EXPECT_EQ(world.library.raw().size(), 1u);

    struct Case {
        const char* name;
        std::function<std::unique_ptr<QMimeData>()> data;
        QString itemName;
        QString suffix;
    };
    const Case cases[] = {
        { "Shot.PNG",
            [&] { return filesData({ fileOf(world.dir, QStringLiteral("Shot.PNG"), png(Qt::green, { 50, 40 })) }); },
            QStringLiteral("Shot"), QStringLiteral("png") },
        { "no extension",
            [&] { return filesData({ fileOf(world.dir, QStringLiteral("Holiday"), encodedPicture(photo, "jpeg")) }); },
            QStringLiteral("Holiday"), QStringLiteral("jpeg") },
        { "picture data of a web page",
            [&] {
                auto data = std::make_unique<QMimeData>();
                data->setUrls({ QUrl(QStringLiteral("https://example.org/photo.png")) });
                data->setData(QStringLiteral("image/png"), png(Qt::cyan, { 30, 30 }));
                return data;
            },
            QStringLiteral("Imported image"), QStringLiteral("png") },
        { "text beside a picture",
            [&] {
                return filesData({ fileOf(world.dir, QStringLiteral("notes.txt"), "meeting notes"),
                    fileOf(world.dir, QStringLiteral("Chart.png"), png(Qt::magenta, { 40, 40 })) });
            },
            QStringLiteral("Chart"), QStringLiteral("png") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t images = world.workspace.canvas().images.size();
        const std::size_t raw = world.library.raw().size();
        ASSERT_TRUE(dropOnStage(world, *c.data(), at));
        ASSERT_EQ(world.library.raw().size(), raw + 1);
        const ScreenshotItem& item = world.library.raw().front();
        EXPECT_EQ(item.name, c.itemName);
        EXPECT_EQ(item.source, ImageSource::imported);
        EXPECT_EQ(QFileInfo(item.file).suffix(), c.suffix);
        ASSERT_EQ(world.workspace.canvas().images.size(), images + 1);
        EXPECT_EQ(world.workspace.canvas().images.back().libraryItem, std::optional<QUuid>(item.id));
        EXPECT_EQ(world.model.selectedImage(), std::optional<QUuid>(world.workspace.canvas().images.back().id));
    }

    // A FIFO that looks like a picture: skipped without being opened (opening it would wait for a writer).
    world.model.setSelectedImage(first);
    world.model.settle();
    const QString fifo = world.dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const ScreenshotCanvas before = world.workspace.canvas();
    const std::size_t raw = world.library.raw().size();
    ASSERT_TRUE(dropOnStage(world, *filesData({ fifo }), at));
    EXPECT_EQ(world.library.raw().size(), raw);
    EXPECT_EQ(world.workspace.canvas(), before);
    EXPECT_EQ(world.model.selectedImage(), std::optional<QUuid>(first));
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

// While a picture is cropped, its cropped-away part is dimmed but a caption over it is not: the captions are drawn
// above the pictures, and the text reads as bright as without the crop tool, whether the caption straddles the crop's
// edge or lies wholly on the part cut away.
TEST(CanvasStage, ACaptionOverTheCroppedAwayPartStaysBrightWhileCropping)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    StageWorld world;
    ASSERT_TRUE(world.show());
    const QUuid red = world.addPicture(QColor(220, 60, 50), { 640, 400 });
    const QRectF frame = world.workspace.canvas().images.front().frame;
    world.model.updateImage(red, [](CanvasImage& image) { image.setCrop({ 0, 0, 0.6, 1 }); });
    const std::vector<QPointF> centres { { frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.3 },
        { frame.left() + frame.width() * 0.85, frame.top() + frame.height() * 0.7 } };
    for (const QPointF centre : centres)
        world.addCaption(centre, QStringLiteral("MMMM"));
    world.model.setSelectedImage(red);
    world.model.settle();
    ASSERT_TRUE(world.waitForPreview());
    const QImage plain = world.grab();

    world.model.setTool(ScreenshotTool::crop);
    world.model.settle();
    ASSERT_TRUE(world.waitForPreview());
    const QImage cropping = world.grab();
    keepGrab(cropping, QStringLiteral("canvas-stage-crop-caption.png"));

    for (const QPointF centre : centres) {
        SCOPED_TRACE(testing::Message() << "caption at " << PrintToString(centre));
        const QRect around(world.at(centre) - QPoint(60, 15), QSize(120, 30));
        int text = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                if (qGray(plain.pixel(x, y)) < 240)
                    continue;
                ++text;
                ASSERT_GT(qGray(cropping.pixel(x, y)), 180)
                    << "text at " << x << "," << y << " reads " << PrintToString(QColor(cropping.pixel(x, y)));
            }
        EXPECT_GT(text, 40) << "the caption's white text";
    }
    // The cut-away part beside the captions is dimmed as before.
    const QColor cut = cropping.pixelColor(world.at({ frame.left() + frame.width() * 0.8, frame.top() + 20 }));
    EXPECT_LT(cut.red(), 130) << PrintToString(cut);
    EXPECT_GT(cut.red(), 70) << PrintToString(cut);
}
