#include "ScreenshotWindow/CanvasImageOverlay.h"

#include "Screenshots/CanvasController.h"
#include "TestSupport/Printers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;

namespace {

using Kind = CanvasImageOverlay::Target::Kind;

CanvasImage picture(const QString& name, const QRectF& frame, QSizeF pixels = {})
{
    CanvasImage image;
    image.name = name;
    image.asset = name + QStringLiteral(".png");
    image.pixelSize = pixels.isEmpty() ? frame.size() : pixels;
    image.frame = frame;
    return image;
}

void expectRect(const QRectF& actual, const QRectF& expected, const char* what)
{
    constexpr double e = 1e-6;
    EXPECT_NEAR(actual.x(), expected.x(), e) << what;
    EXPECT_NEAR(actual.y(), expected.y(), e) << what;
    EXPECT_NEAR(actual.width(), expected.width(), e) << what;
    EXPECT_NEAR(actual.height(), expected.height(), e) << what;
}

// The overlay on a real controller without a GPU, with the editor's part played by the fixture: the workspace's
// canvas and selection live here, and every canvas the overlay writes goes to the controller and is rebuilt, as
// the editor does it.
class CanvasImageOverlayTest : public testing::Test {
protected:
    CanvasImageOverlayTest()
    {
        CanvasImageOverlayHost host;
        host.canvas = [this]() -> const ScreenshotCanvas& { return canvas; };
        host.setCanvas = [this](const ScreenshotCanvas& c) {
            canvas = c;
            ++writes;
            controller.setCanvas(c);
            controller.rebuild();
        };
        host.selectedImage = [this] { return selection; };
        host.setSelectedImage = [this](const std::optional<QUuid>& id) { selection = id; };
        host.onBackgroundTap = [this] { ++taps; };
        overlay = std::make_unique<CanvasImageOverlay>(host, controller, CanvasImageOverlay::Metrics {});
    }

    // Opens the canvas on a stage that shows it at `scale` points per canvas pixel, measured with the picture
    // being cropped whole as the editor has it.
    void open(const ScreenshotCanvas& c, double scale = 0.5, std::optional<QUuid> uncropped = std::nullopt)
    {
        canvas = c;
        controller.load(c, {});
        controller.setUncroppedImage(uncropped);
        const QSizeF stage = controller.canvasRect().size() * scale
            + QSizeF(2 * CanvasController::kStageInset, 2 * CanvasController::kStageInset);
        controller.setStageSize(stage);
        overlay->setSize(stage);
        ASSERT_DOUBLE_EQ(overlay->pixelsPerPoint(), 1 / scale);
        writes = 0;
    }

    void openOne(const CanvasImage& image, std::optional<QUuid> uncropped = std::nullopt)
    {
        ScreenshotCanvas c;
        c.images = { image };
        open(c, 0.5, uncropped);
    }

    const CanvasImage& image(int index) const { return canvas.images.at(std::size_t(index)); }
    QPointF onStage(QPointF canvasPoint) const { return controller.stagePoint(canvasPoint); }

    // Presses at `from`, moves halfway and then by the whole translation, and releases there. `during` runs
    // before the release.
    void drag(QPointF from, QPointF translation, const std::function<void()>& during = {})
    {
        ASSERT_TRUE(overlay->press(from));
        overlay->move(from + translation / 2);
        overlay->move(from + translation);
        if (during)
            during();
        overlay->release(from + translation);
    }

    ScreenshotCanvas canvas;
    std::optional<QUuid> selection;
    int writes = 0;
    int taps = 0;
    CanvasController controller { ScreenshotCanvas {}, QString(), nullptr };
    std::unique_ptr<CanvasImageOverlay> overlay;
};

TEST_F(CanvasImageOverlayTest, ResizeHandlesKeepTheProportionsAndTheOppositeSide)
{
    // A 400 × 300 frame at (100, 100) on a stage at 0.5 points per pixel: k = 2, the smallest side 48 pixels.
    struct Case {
        const char* name;
        QPointF handle;
        QPointF translation; // stage points
        QRectF frame;
    };
    const Case cases[] = {
        { "bottom-right grows with the wider pull", { 1, 1 }, { 40, 10 }, { 100, 100, 480, 360 } },
        { "bottom-right grows with the taller pull", { 1, 1 }, { 0, 60 }, { 100, 100, 560, 420 } },
        { "middle-left keeps the right edge and the middle", { 0, 0.5 }, { -50, 0 }, { 0, 62.5, 500, 375 } },
        { "top-centre keeps the bottom edge and the centre", { 0.5, 0 }, { 0, -30 }, { 60, 40, 480, 360 } },
        { "top-left stops at 24 points wide", { 0, 0 }, { 500, 500 }, { 452, 364, 48, 36 } },
        { "middle-right stops at 24 points wide", { 1, 0.5 }, { -500, 0 }, { 100, 232, 48, 36 } },
        { "bottom-centre stops at 24 points high", { 0.5, 1 }, { 0, -500 }, { 268, 100, 64, 48 } },
        { "a handle follows from the first point, below the move threshold", { 1, 1 }, { 2, 0 },
            { 100, 100, 404, 303 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOne(picture(QStringLiteral("Image 1"), { 100, 100, 400, 300 }));
        const QUuid id = image(0).id;
        selection = id;
        const QRectF box = overlay->stageRect(image(0).frame);
        const QPointF at(box.left() + c.handle.x() * box.width(), box.top() + c.handle.y() * box.height());
        const std::optional<CanvasImageOverlay::Target> hit = overlay->hitTest(at);
        ASSERT_TRUE(hit);
        ASSERT_EQ(hit->kind, Kind::resizeHandle);
        ASSERT_EQ(hit->handle, c.handle);
        drag(at, c.translation, [&] {
            EXPECT_TRUE(controller.lock()) << "the stage keeps its placement while the picture is resized";
            EXPECT_DOUBLE_EQ(overlay->pixelsPerPoint(), 2);
        });
        expectRect(image(0).frame, c.frame, "frame");
        EXPECT_FALSE(controller.lock()) << "the drop lets the placement go";
        EXPECT_FALSE(overlay->dragOrigin());
        EXPECT_GE(writes, 1);
        EXPECT_LE(writes, 2) << "at most one write per change";
    }
}

TEST_F(CanvasImageOverlayTest, ADragMovesThePictureOnlyPastTheThresholdAndAClickSelects)
{
    ScreenshotCanvas c;
    c.images = { picture(QStringLiteral("Image 1"), { 0, 0, 400, 300 }),
        picture(QStringLiteral("Image 2"), { 500, 0, 400, 300 }) };
    open(c);
    const QUuid second = image(1).id;
    const QPointF centre = onStage(image(1).frame.center());

    // Short of 3 points: a click, which selects and moves nothing.
    ASSERT_TRUE(overlay->press(centre));
    overlay->move(centre + QPointF(2, 2));
    EXPECT_FALSE(overlay->isDragging());
    overlay->release(centre + QPointF(2, 2));
    EXPECT_EQ(selection, second);
    EXPECT_EQ(image(1).frame, QRectF(500, 0, 400, 300));
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(controller.lock());

    // The unselected first picture moves by k × the drag, far past the canvas's edge: the canvas grows under
    // the held placement and every change is measured from the picture as the drag found it.
    selection.reset();
    drag(onStage(image(0).frame.center()), { -150, 20 }, [&] {
        EXPECT_TRUE(controller.lock());
        EXPECT_EQ(selection, image(0).id) << "a moved picture is selected";
    });
    EXPECT_EQ(image(0).frame, QRectF(-300, 40, 400, 300));
    EXPECT_EQ(image(1).frame, QRectF(500, 0, 400, 300));
    EXPECT_FALSE(controller.lock());
    EXPECT_EQ(writes, 2);
}

TEST_F(CanvasImageOverlayTest, MovingEndsAnArrangementAndResizingReappliesIt)
{
    for (const CanvasArrangement arrangement : { CanvasArrangement::row, CanvasArrangement::column,
             CanvasArrangement::grid }) {
        SCOPED_TRACE(int(arrangement));
        ScreenshotCanvas c;
        c.images = { picture(QStringLiteral("Image 1"), { 0, 0, 400, 300 }),
            picture(QStringLiteral("Image 2"), { 0, 0, 400, 300 }) };
        c.arrangement = arrangement;
        c.applyArrangement();
        open(c);

        // Resizing: the arrangement stays through the drag, which places no other picture, and is applied again
        // to the new size at the drop.
        selection = image(0).id;
        const QRectF secondBefore = image(1).frame;
        ScreenshotCanvas duringDrag;
        drag(overlay->handleRect(overlay->stageRect(image(0).frame), { 1, 1 }, 1).center(), { 40, 10 },
            [&] { duringDrag = canvas; });
        EXPECT_EQ(duringDrag.arrangement, arrangement);
        EXPECT_EQ(duringDrag.images[1].frame, secondBefore);
        EXPECT_EQ(duringDrag.images[0].frame.size(), QSizeF(480, 360));
        ScreenshotCanvas arranged = duringDrag;
        arranged.applyArrangement();
        EXPECT_EQ(canvas, arranged);
        EXPECT_NE(image(1).frame, secondBefore) << "the other picture made room";

        // Moving: the canvas becomes free with the first change, and the drop arranges nothing. The stage has
        // refitted to the grown canvas since.
        const double k = overlay->pixelsPerPoint();
        const QRectF firstAfterResize = image(0).frame;
        const QRectF secondAfterResize = image(1).frame;
        drag(onStage(image(0).frame.center()), { 100, 100 });
        EXPECT_EQ(canvas.arrangement, CanvasArrangement::free);
        EXPECT_EQ(image(0).frame, firstAfterResize.translated(100 * k, 100 * k));
        EXPECT_EQ(image(1).frame, secondAfterResize);
    }
}

TEST_F(CanvasImageOverlayTest, CropHandlesAndWindowStayInsideThePicture)
{
    // A 400 × 300 picture showing (0.1, 0.1, 0.7, 0.8) of itself; its whole is 200 × 150 points on the stage.
    struct Case {
        const char* name;
        std::optional<QPointF> handle; // none: the crop window
        QPointF translation; // stage points
        QRectF crop;
    };
    const Case cases[] = {
        { "left edge stops 3 % short of the right edge", QPointF(0, 0.5), { 300, 0 }, { 0.77, 0.1, 0.03, 0.8 } },
        { "left edge stops at the picture's edge", QPointF(0, 0.5), { -300, 0 }, { 0, 0.1, 0.8, 0.8 } },
        { "right edge stops 3 % after the left edge", QPointF(1, 0.5), { -300, 0 }, { 0.1, 0.1, 0.03, 0.8 } },
        { "bottom-right corner stops at the picture's edges", QPointF(1, 1), { 300, 300 }, { 0.1, 0.1, 0.9, 0.9 } },
        { "top edge moves by its share of the picture", QPointF(0.5, 0), { 0, 15 }, { 0.1, 0.2, 0.7, 0.7 } },
        { "window moves by its share of the picture", std::nullopt, { 20, 15 }, { 0.2, 0.2, 0.7, 0.8 } },
        { "window stops at the top-left edges", std::nullopt, { -500, -500 }, { 0, 0, 0.7, 0.8 } },
        { "window stops at the right edge", std::nullopt, { 500, 0 }, { 0.3, 0.1, 0.7, 0.8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasImage cropped = picture(QStringLiteral("Image 1"), { 0, 0, 400, 300 });
        cropped.setCrop({ 0.1, 0.1, 0.7, 0.8 });
        openOne(cropped, cropped.id);
        selection = cropped.id;
        overlay->setCropping(true);
        ASSERT_DOUBLE_EQ(overlay->pixelsPerPoint(), 2);
        const CanvasImageOverlay::CropGeometry geometry = overlay->cropGeometry(image(0));
        expectRect(geometry.full, overlay->stageRect({ 0, 0, 400, 300 }), "whole picture");

        const QPointF at = c.handle ? CanvasImageOverlay::handleRect(geometry.visible, *c.handle, 0).center()
                                    : geometry.visible.center();
        const std::optional<CanvasImageOverlay::Target> hit = overlay->hitTest(at);
        ASSERT_TRUE(hit);
        ASSERT_EQ(hit->kind, c.handle ? Kind::cropHandle : Kind::cropWindow);
        drag(at, c.translation, [&] { EXPECT_FALSE(controller.lock()) << "crop drags hold nothing"; });
        expectRect(image(0).crop, c.crop, "crop");
        expectRect(image(0).uncroppedFrame(), { 0, 0, 400, 300 }, "the picture stays in place");
        EXPECT_FALSE(overlay->dragOrigin());
        EXPECT_EQ(selection, cropped.id);
    }
}

TEST_F(CanvasImageOverlayTest, TargetsFollowTheStackingTheSelectionAndTheCropTool)
{
    ScreenshotCanvas c;
    c.images = { picture(QStringLiteral("Image 1"), { 0, 0, 400, 300 }),
        picture(QStringLiteral("Image 2"), { 300, 200, 400, 300 }),
        picture(QStringLiteral("Tiny"), { 800, 600, 8, 8 }),
        picture(QStringLiteral("Hidden"), { 100, 100, 400, 300 }) };
    c.images[3].isHidden = true;
    open(c);
    const auto kindAt = [&](QPointF canvasPoint) -> std::pair<Kind, QUuid> {
        const std::optional<CanvasImageOverlay::Target> hit = overlay->hitTest(onStage(canvasPoint));
        return hit ? std::pair { hit->kind, hit->id } : std::pair { Kind::background, QUuid() };
    };
    const QUuid first = image(0).id;
    const QUuid second = image(1).id;
    const QUuid tiny = image(2).id;

    // Nothing selected: bodies in stacking order, the later on top; the hidden picture is not there.
    EXPECT_EQ(kindAt({ 350, 250 }), std::pair(Kind::body, second));
    EXPECT_EQ(kindAt({ 150, 150 }), std::pair(Kind::body, first));
    EXPECT_EQ(kindAt({ 550, 100 }), std::pair(Kind::background, QUuid()));
    // The 4 × 4-point picture has an 8 × 8-point target around its centre.
    const QPointF tinyCentre = onStage({ 804, 604 });
    EXPECT_EQ(overlay->hitTest(tinyCentre + QPointF(3.9, -3.9))->id, tiny);
    EXPECT_EQ(overlay->hitTest(tinyCentre + QPointF(4.1, 0))->kind, Kind::background);
    EXPECT_FALSE(overlay->hitTest({ -1, 10 })) << "nothing off the stage";

    // The selected first picture: its outline over the later picture, handles with their hover text.
    selection = first;
    EXPECT_EQ(kindAt({ 350, 250 }), std::pair(Kind::outline, first));
    const QPointF corner = onStage({ 400, 300 });
    EXPECT_EQ(overlay->hitTest(corner + QPointF(10, 10))->kind, Kind::resizeHandle);
    EXPECT_EQ(overlay->toolTip(corner), QStringLiteral("Drag to resize — the proportions are kept"));
    EXPECT_EQ(overlay->cursor(corner), Qt::SizeFDiagCursor);
    EXPECT_EQ(overlay->toolTip(onStage({ 150, 150 })), QString());

    // Cropping: the selected picture's body goes, its crop window takes its place; the others keep theirs.
    overlay->setCropping(true);
    EXPECT_EQ(kindAt({ 600, 400 }), std::pair(Kind::body, second));
    EXPECT_EQ(kindAt({ 150, 150 }), std::pair(Kind::cropWindow, first));
    for (const CanvasImageOverlay::Target& target : overlay->targets())
        EXPECT_FALSE(target.kind == Kind::body && target.id == first);
    EXPECT_EQ(overlay->hitTest(corner)->kind, Kind::cropHandle);
    EXPECT_EQ(overlay->toolTip(corner), QString());

    // A selected picture that is hidden shows no chrome and has no targets of its own.
    overlay->setCropping(false);
    selection = image(3).id;
    EXPECT_FALSE(overlay->selected());
    for (const CanvasImageOverlay::Target& target : overlay->targets())
        EXPECT_NE(target.id, image(3).id);
}

TEST_F(CanvasImageOverlayTest, AClickOnEmptyStageClearsTheSelectionOnlyWhenNotCropping)
{
    for (const bool cropping : { false, true }) {
        SCOPED_TRACE(cropping);
        openOne(picture(QStringLiteral("Image 1"), { 0, 0, 400, 300 }));
        taps = 0;
        selection = image(0).id;
        overlay->setCropping(cropping);
        const QPointF empty(5, 5);
        ASSERT_EQ(overlay->hitTest(empty)->kind, Kind::background);
        ASSERT_TRUE(overlay->press(empty));
        overlay->release(empty);
        EXPECT_EQ(selection.has_value(), cropping);
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(writes, 0);
    }
}

TEST_F(CanvasImageOverlayTest, TheChipNamesThePictureAndItsRoundedSize)
{
    openOne(picture(QStringLiteral("Image 1"), { 10, 20, 1280.4, 719.6 }, { 1280, 720 }));
    EXPECT_EQ(CanvasImageOverlay::chipText(image(0)), QStringLiteral("Image 1 · 1280 × 720"));
    // It starts at the picture's left edge and floats 13 points above its top, 7 points wider on each side
    // than its text.
    const QRectF box = overlay->stageRect(image(0).frame);
    const QRectF chip = overlay->chipRect(image(0));
    EXPECT_DOUBLE_EQ(chip.left(), box.left());
    EXPECT_DOUBLE_EQ(chip.center().y(), box.top() - 13);
    EXPECT_GT(CanvasImageOverlay::chipWidth(image(0)), 14 + 100);
    EXPECT_DOUBLE_EQ(chip.width(), CanvasImageOverlay::chipWidth(image(0)));
}

TEST_F(CanvasImageOverlayTest, AnInterruptedOrOrphanedDragLetsThePlacementGo)
{
    // The crop tool switched on in the middle of a move: the drag ends there, its hold with it.
    openOne(picture(QStringLiteral("Image 1"), { 0, 0, 400, 300 }));
    const QPointF centre = onStage(image(0).frame.center());
    ASSERT_TRUE(overlay->press(centre));
    overlay->move(centre + QPointF(10, 0));
    ASSERT_TRUE(controller.lock());
    overlay->setCropping(true);
    EXPECT_FALSE(controller.lock());
    EXPECT_FALSE(overlay->dragOrigin());
    const QRectF moved = image(0).frame;
    overlay->move(centre + QPointF(40, 0));
    overlay->release(centre + QPointF(40, 0));
    EXPECT_EQ(image(0).frame, moved) << "the pointer's later moves belong to no drag";

    // The picture removed while it is dragged: later changes touch nothing, the drop still lets go.
    overlay->setCropping(false);
    ASSERT_TRUE(overlay->press(centre));
    overlay->move(centre + QPointF(10, 0));
    ASSERT_TRUE(controller.lock());
    ScreenshotCanvas emptied = canvas;
    emptied.images.clear();
    canvas = emptied;
    overlay->move(centre + QPointF(40, 0));
    EXPECT_TRUE(canvas.images.empty());
    overlay->release(centre + QPointF(40, 0));
    EXPECT_FALSE(controller.lock());
}

} // namespace
