/*
 * Checks the controller that lays a screenshot canvas out on a stage and tells when its scene is
 * built again. Each test makes a controller over one known picture, gives it a stage size and
 * compares the resulting frames, points or signal counts with values worked out by hand. Most of
 * the numbers come from a 1200 × 800 stage, where the picture is drawn at 0.715 points a pixel.
 * Held keys freeze that mapping while the canvas changes, and scene builds start only once an
 * output size is set.
 */
#include "Screenshots/CanvasController.h"

#include "Render/RenderEngine.h"
#include "TestSupport/SignalCount.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Compares position and size with an absolute tolerance, since the frames come from scaled
// doubles. An expected empty rectangle is all zeros, so the actual one must have its origin at
// zero too.
bool near(const QRectF& a, const QRectF& b)
{
    const auto close = [](double x, double y) { return std::abs(x - y) < 1e-9; };
    return close(a.x(), b.x()) && close(a.y(), b.y()) && close(a.width(), b.width())
        && close(a.height(), b.height());
}

// Numbers are printed with six significant digits, so two rectangles that fail the comparison can
// still look alike in the message.
std::string text(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A canvas showing exactly a 1600 × 1000 picture: no padding, so its canvas rectangle is the picture.
ScreenshotCanvas pictureCanvas()
{
    ScreenshotCanvas canvas;
    canvas.render.padding = 0;
    CanvasImage image;
    image.name = QStringLiteral("Image 1");
    // Nothing writes this file into the assets folder: the geometry under test has to come from
    // the sizes and frame given here, not from a decoded picture.
    image.asset = QStringLiteral("missing.png");
    image.pixelSize = { 1600, 1000 };
    image.frame = { 0, 0, 1600, 1000 };
    canvas.images = { image };
    // Twice the picture's size and centred on it: the unit point (0.5, 0.5) is -800 + 1600 = 800
    // across and -500 + 1000 = 500 down, the picture's centre.
    canvas.annotationSpace = { -800, -500, 3200, 2000 };
    return canvas;
}

class CanvasControllerTest : public testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so no controller is made with a
    // null compositor.
    void SetUp() override { ASSERT_TRUE(compositor) << "the test environment has a GL device"; }

    QTemporaryDir assets;
    std::shared_ptr<Compositor> compositor = RenderEngine::shared();
};

} // namespace

TEST_F(CanvasControllerTest, FitsTheCanvasIntoTheStage)
{
    struct Case {
        QSizeF stage;
        QRectF fitted;
    };
    // The expected frames leave 28 points on either side. For 1200 × 800, 1144 / 1600 = 0.715 is a
    // tighter fit than 744 / 1000 = 0.744, so the frame is 1144 × 715 and starts at (800 - 715) /
    // 2 = 42.5 down.
    const std::vector<Case> cases {
        { { 1200, 800 }, { 28, 42.5, 1144, 715 } },
        { { 856, 1056 }, { 28, 278, 800, 500 } },
        { { 57, 400 }, {} }, // nothing left inside the inset
        { {}, {} },
    };
    for (const Case& c : cases) {
        CanvasController controller(pictureCanvas(), assets.path(), compositor);
        controller.setStageSize(c.stage);
        EXPECT_TRUE(near(controller.fittedFrame(), c.fitted)) << text(controller.fittedFrame());
        EXPECT_TRUE(near(controller.displayFrame(), c.fitted));
    }
}

TEST_F(CanvasControllerTest, AHeldInteractionKeepsTheContentWhereItIs)
{
    CanvasController controller(pictureCanvas(), assets.path(), compositor);
    controller.setStageSize({ 1200, 800 });
    controller.hold(QStringLiteral("image"));
    const QPointF corner = controller.stagePoint({ 0, 0 });

    // A picture dragged out to the left grows the canvas by 100 px there: the frame extends to the left only.
    ScreenshotCanvas grown = controller.canvas();
    CanvasImage second = grown.images[0];
    // The copy carries the first picture's id, so it gets its own to be a second picture.
    second.id = QUuid::createUuid();
    second.frame = { -100, 0, 100, 100 };
    grown.images.push_back(second);
    controller.setCanvas(grown);
    controller.rebuild();
    // The 100 new pixels take 100 × 0.715 = 71.5 points at the held scale. Fitting again would
    // shrink the scale to 1144 / 1700 and move the corner, which is what the release below brings
    // about.
    EXPECT_TRUE(near(controller.displayFrame(), { 28 - 71.5, 42.5, 1144 + 71.5, 715 }))
        << text(controller.displayFrame());
    EXPECT_EQ(controller.stagePoint({ 0, 0 }), corner);

    // Released, the stage fits the grown canvas again.
    controller.release(QStringLiteral("image"));
    EXPECT_FALSE(controller.lock());
    EXPECT_TRUE(near(controller.displayFrame(), controller.fittedFrame()));
    EXPECT_NE(controller.stagePoint({ 0, 0 }), corner);
}

TEST_F(CanvasControllerTest, TheLockLastsWhileAnyKeyIsHeld)
{
    using Step = std::function<void(CanvasController&)>;
    const auto hold = [](const char* key) { return Step([key](CanvasController& c) { c.hold(key); }); };
    const auto release = [](const char* key) { return Step([key](CanvasController& c) { c.release(key); }); };
    const Step load = [this](CanvasController& c) { c.load(pictureCanvas(), assets.path()); };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        bool locked;
        int lockSignals;
    };
    // Keys count as held or not, however often they were held, so one release undoes two holds of
    // the same key. The signal comes only when the lock appears or goes: two overlapping holds
    // give one signal at the first hold and one at the last release. Loading a canvas drops the
    // lock without any release.
    const std::vector<Case> cases {
        { "one key held twice, released once", { hold("drag"), hold("drag"), release("drag") }, false, 2 },
        { "two keys, one released", { hold("drag"), hold("image"), release("drag") }, true, 1 },
        { "a key never held", { release("crop") }, false, 0 },
        { "a canvas loaded mid-drag", { hold("drag"), load }, false, 2 },
        { "overlapping holds", { hold("image"), hold("crop"), release("image"), release("crop") }, false, 2 },
    };
    for (const Case& c : cases) {
        CanvasController controller(pictureCanvas(), assets.path(), compositor);
        controller.setStageSize({ 1200, 800 });
        // Counting starts after the stage size is set, so only the steps can add to it.
        const SignalCount lockSignals(&controller, &CanvasController::lockChanged);
        for (const Step& step : c.steps)
            step(controller);
        EXPECT_EQ(controller.lock().has_value(), c.locked) << c.label;
        EXPECT_EQ(lockSignals.count(), c.lockSignals) << c.label;
        if (c.locked) {
            EXPECT_NEAR(controller.lock()->scale, 0.715, 1e-12) << c.label;
            EXPECT_NEAR(controller.lock()->stageOrigin.x(), 28, 1e-9) << c.label;
            EXPECT_NEAR(controller.lock()->stageOrigin.y(), 42.5, 1e-9) << c.label;
            EXPECT_EQ(controller.lock()->canvasOrigin, QPointF(0, 0)) << c.label;
        }
    }
    // The interaction of the annotation overlay is the "drag" key.
    CanvasController controller(pictureCanvas(), assets.path(), compositor);
    controller.beginInteraction();
    // Holding the same key again adds nothing, so the single end of the interaction must free the
    // lock. Were the overlay's key a different one, this hold would outlive it.
    controller.hold(QStringLiteral("drag"));
    controller.endInteraction();
    EXPECT_FALSE(controller.lock());
}

TEST_F(CanvasControllerTest, RebuildsOnlyWhenSomethingDrawnChanged)
{
    ScreenshotCanvas canvas = pictureCanvas();
    Annotation caption;
    caption.kind = AnnotationKind::text;
    caption.text = QStringLiteral("Click here");
    // The span takes in time 1, which the controller reports as its current time.
    caption.start = 0;
    caption.end = 1000000;
    caption.from = { 0.5, 0.5 };
    caption.placedFreely = true;
    canvas.annotations = { caption };
    CanvasController controller(canvas, assets.path(), compositor);
    controller.setStageSize({ 1200, 800 });
    const SignalCount builds(&controller, &CanvasController::sceneChanged);
    EXPECT_FALSE(controller.captionUnitRect(caption.id)) << "nothing is laid out before a drawable size";

    ScreenshotCanvas moved = canvas;
    moved.annotations[0].from = { 0.45, 0.5 };
    controller.setCanvas(moved);
    EXPECT_EQ(builds.count(), 0) << "a new canvas alone does not rebuild";
    // The original canvas goes back in, because the checks at the end look for the caption at its
    // first point.
    controller.setCanvas(canvas);

    struct Step {
        const char* label;
        std::function<void()> act;
        int builds;
    };
    const QUuid picture = canvas.images[0].id;
    // The steps share one controller and run in order, and each number is the running total of
    // builds, not the step's own. A step that repeats the total expects no build, so adding or
    // moving one shifts the totals after it.
    const std::vector<Step> steps {
        { "a drawable size", [&] { controller.setOutputSize({ 1144, 715 }); }, 1 },
        { "the same size", [&] { controller.setOutputSize({ 1144, 715 }); }, 1 },
        { "a size of one pixel", [&] { controller.setOutputSize({ 1, 715 }); }, 1 },
        { "a caption edited in place", [&] { controller.setEditingCaption(caption.id); }, 2 },
        { "the same caption", [&] { controller.setEditingCaption(caption.id); }, 2 },
        { "the caption done", [&] { controller.setEditingCaption(std::nullopt); }, 3 },
        { "a picture cropped", [&] { controller.setUncroppedImage(picture); }, 4 },
        { "the same picture", [&] { controller.setUncroppedImage(picture); }, 4 },
        { "an explicit rebuild", [&] { controller.rebuild(); }, 5 },
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(builds.count(), step.builds) << step.label;
    }

    // The caption drawn is where the overlay will look for it: around its point, on the stage.
    controller.setUncroppedImage(std::nullopt);
    const std::optional<QRectF> drawn = controller.captionUnitRect(caption.id);
    ASSERT_TRUE(drawn);
    const QPointF point = controller.outputUnit(caption.from, 1);
    EXPECT_TRUE(drawn->contains(point)) << text(*drawn);
    EXPECT_NEAR(drawn->center().x(), point.x(), 1e-3);
    EXPECT_FALSE(controller.captionUnitRect(QUuid::createUuid()));
    controller.setEditingCaption(caption.id);
    EXPECT_FALSE(controller.captionUnitRect(caption.id)) << "the caption typed in place is not drawn";
}

TEST_F(CanvasControllerTest, UnitCoordinatesRoundTrip)
{
    CanvasController controller(pictureCanvas(), assets.path(), compositor);
    controller.setStageSize({ 1200, 800 });
    // The second round goes on with the same controller, now held and with a picture reaching 300
    // pixels further left and 50 further up, so the mapping back must use the same frozen origin
    // and scale as the mapping out.
    for (const bool locked : { false, true }) {
        if (locked) {
            controller.hold(QStringLiteral("crop"));
            ScreenshotCanvas grown = controller.canvas();
            grown.images[0].frame = { -300, -50, 1900, 1200 };
            controller.setCanvas(grown);
            controller.rebuild();
        }
        // The last point lies outside the unit square, so neither direction may clamp.
        for (const QPointF content : { QPointF(0, 0), QPointF(0.25, 0.75), QPointF(1, 1), QPointF(-0.5, 2) }) {
            const QPointF back = controller.contentUnit(controller.outputUnit(content, 1), 1);
            EXPECT_NEAR(back.x(), content.x(), 1e-12) << locked;
            EXPECT_NEAR(back.y(), content.y(), 1e-12) << locked;
        }
        const QPointF corner = controller.canvasPoint(controller.stagePoint({ 123, 456 }));
        EXPECT_NEAR(corner.x(), 123, 1e-9);
        EXPECT_NEAR(corner.y(), 456, 1e-9);
    }
}

TEST_F(CanvasControllerTest, IsAStillSurfaceForTheAnnotationOverlay)
{
    CanvasController controller(pictureCanvas(), assets.path(), compositor);
    controller.setStageSize({ 1200, 800 });
    // Neither playing nor seeking has any effect: the time stays at 1, the middle of the two
    // seconds.
    controller.togglePlayback();
    controller.seek(0.25);
    EXPECT_EQ(controller.currentTime(), 1);
    EXPECT_EQ(controller.duration(), 2);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_TRUE(controller.placesCaptionsFreely());
    EXPECT_EQ(controller.subtitleStyle(), controller.canvas().render.subtitles);
    // One fifth of the 3200-pixel annotation space at 0.715 points a pixel, over the stage's height.
    EXPECT_DOUBLE_EQ(controller.annotationSizeScale(), 640 * 0.715 / 800);
    // The wrap width is 0.82 of the fitted frame's 1144 points, given as a fraction of the stage's
    // 1200: about 0.782.
    EXPECT_DOUBLE_EQ(controller.captionWrapFraction(), 0.82 * 1144 / 1200);
    // The annotation space's centre is the picture's centre, the middle of the fitted frame.
    const QPointF centre = controller.outputUnit({ 0.5, 0.5 }, 1);
    EXPECT_NEAR(centre.x(), 0.5, 1e-12);
    // Output units are fractions of the whole stage, not of the fitted frame: the frame's top at
    // 42.5 plus half its height, 357.5, is 400 of 800.
    EXPECT_NEAR(centre.y(), (42.5 + 357.5) / 800, 1e-12);
}
