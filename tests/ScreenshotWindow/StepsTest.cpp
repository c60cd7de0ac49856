// Placing numbered steps on the open canvas of a real workspace: the numbers, the badge's square in annotation
// units, the file in the canvas's assets folder and the two changes of the canvas, and what happens when the badge
// cannot be stored.
#include "EditorWorld.h"

#include "Screenshots/CanvasController.h"
#include "Screenshots/StepBadge.h"
#include "ScreenshotWindow/StepsLayer.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <limits>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A 1600 × 1000 picture alone on a canvas without padding, so that the canvas rectangle is the picture, on a stage
// of 1000 × 700 points.
struct StepWorld {
    StepWorld()
    {
        ScreenshotCanvas canvas = world.workspace->canvas();
        canvas.render.padding = 0;
        world.workspace->setCanvas(canvas);
        world.addImage(QStringLiteral("wide"), { 1600, 1000 });
        canvas = world.workspace->canvas();
        canvas.annotationSpace = QRectF(-1600, -1000, 4800, 3000);
        world.workspace->setCanvas(canvas);
        world.settle();
        world.model->controller().setStageSize({ 1000, 700 });
        world.model->controller().rebuild();
    }

    void setSteps(std::map<QUuid, int> steps)
    {
        ScreenshotCanvas canvas = world.workspace->canvas();
        canvas.steps = std::move(steps);
        world.workspace->setCanvas(canvas);
    }

    // Places a step where the canvas point lies, on a layer the size of the stage.
    void placeAt(QPointF canvasPoint)
    {
        const CanvasController& controller = world.model->controller();
        StepsLayer::placeStep(*world.model, controller.stagePoint(canvasPoint), controller.stageSize());
    }

    const Annotation& last() const { return world.workspace->canvas().annotations.back(); }
    int numberOf(const QUuid& id) const
    {
        const auto& steps = world.workspace->canvas().steps;
        const auto found = steps.find(id);
        return found == steps.end() ? 0 : found->second;
    }

    EditorWorld world;
};

} // namespace

// Numbers go on from the largest on the canvas, never filling a gap; the badge is an image annotation of the step
// colour spanning the whole canvas time, its picture a 256-pixel PNG in the canvas's own assets folder.
TEST(ScreenshotSteps, NumbersGoOnFromTheLargestAndEachBadgeIsAFileOfItsOwn)
{
    StepWorld steps;
    const QString assets = steps.world.model->assetsDirectory();

    steps.placeAt({ 400, 300 });
    ASSERT_EQ(steps.world.workspace->canvas().steps.size(), 1u);
    EXPECT_EQ(steps.numberOf(steps.last().id), 1) << "the first step of a canvas";

    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    steps.setSteps({ { a, 1 }, { b, 2 }, { c, 5 } });
    steps.placeAt({ 500, 300 });
    EXPECT_EQ(steps.numberOf(steps.last().id), 6);
    steps.placeAt({ 600, 300 });
    EXPECT_EQ(steps.numberOf(steps.last().id), 7);

    const Annotation& badge = steps.last();
    EXPECT_EQ(badge.kind, AnnotationKind::image);
    EXPECT_EQ(badge.start, 0);
    EXPECT_EQ(badge.end, 1'000'000);
    EXPECT_EQ(badge.color, StepBadge::color);
    EXPECT_EQ(badge.imageAspect, 1);
    EXPECT_TRUE(badge.anchoredToContent);
    EXPECT_FALSE(badge.filled);
    ASSERT_TRUE(badge.imageAsset);
    EXPECT_TRUE(badge.imageAsset->startsWith(QStringLiteral("step-")));
    EXPECT_EQ(badge.imageAsset->size(), 5 + 36 + 4);
    EXPECT_TRUE(badge.imageAsset->endsWith(QStringLiteral(".png")));
    EXPECT_EQ(badge.imageAsset->mid(5, 36), badge.imageAsset->mid(5, 36).toUpper()) << "the UUID in upper case";
    EXPECT_FALSE(QUuid::fromString(badge.imageAsset->mid(5, 36)).isNull());

    QImageReader reader(QDir(assets).filePath(*badge.imageAsset), "png");
    EXPECT_EQ(reader.size(), QSize(256, 256));
    EXPECT_FALSE(reader.read().isNull());
    EXPECT_EQ(QDir(assets).entryList({ QStringLiteral("step-*.png") }, QDir::Files).size(), 3);
}

// With the canvas rectangle 1600 × 1000 and the annotation space (−1600, −1000, 4800, 3000), a step at the canvas
// point (800, 500) is a square of half side 30 around it; a layer of no size divides by 1.
TEST(ScreenshotSteps, TheBadgeSquareIsSixPercentOfTheShorterSideInAnnotationUnits)
{
    StepWorld steps;
    const CanvasController& controller = steps.world.model->controller();
    ASSERT_EQ(controller.canvasRect().size(), QSizeF(1600, 1000));
    ASSERT_EQ(steps.world.workspace->canvas().annotationSpace, QRectF(-1600, -1000, 4800, 3000));

    steps.placeAt({ 800, 500 });
    EXPECT_NEAR(steps.last().from.x(), 0.49375, 1e-9);
    EXPECT_NEAR(steps.last().from.y(), 0.49, 1e-9);
    EXPECT_NEAR(steps.last().to.x(), 0.50625, 1e-9);
    EXPECT_NEAR(steps.last().to.y(), 0.51, 1e-9);

    // A layer of 0 × 0: the point counts in stage points as it is (divided by 1, times the stage's size).
    const QPointF stageCentre(controller.stageSize().width() / 2, controller.stageSize().height() / 2);
    StepsLayer::placeStep(*steps.world.model, { 0.5, 0.5 }, { 0, 0 });
    const QPointF centre = controller.canvasPoint(stageCentre);
    const QRectF& space = steps.world.workspace->canvas().annotationSpace;
    EXPECT_NEAR(steps.last().from.x(), (centre.x() - 30 - space.left()) / space.width(), 1e-9);
    EXPECT_NEAR(steps.last().to.y(), (centre.y() + 30 - space.top()) / space.height(), 1e-9);
}

// A step is two changes of the canvas, the annotation first and then its number; the selection and the tool stay.
// A new canvas's assets folder is made by its first step.
TEST(ScreenshotSteps, AStepIsTheAnnotationThenItsNumberOnANewCanvasToo)
{
    EditorWorld world;
    world.model->controller().setStageSize({ 800, 600 });
    world.model->controller().rebuild();
    const QString assets = world.model->assetsDirectory();
    ASSERT_FALSE(QDir(assets).exists());
    world.model->setTool(ScreenshotTool::steps);
    const Annotation box = shape();
    world.addAnnotation(box);
    world.model->setSelection(TimelineSelection::annotation(box.id));
    world.settle();

    std::vector<ScreenshotCanvas> seen;
    QObject::connect(world.workspace.get(), &ScreenshotWorkspace::canvasChanged,
        [&] { seen.push_back(world.workspace->canvas()); });
    StepsLayer::placeStep(*world.model, { 400, 300 }, { 800, 600 });
    world.settle();

    EXPECT_TRUE(QDir(assets).exists());
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].annotations.size(), 2u);
    EXPECT_TRUE(seen[0].steps.empty()) << "the annotation comes first";
    EXPECT_EQ(seen[1].steps.at(seen[0].annotations.back().id), 1) << "then its number";
    EXPECT_EQ(world.model->tool(), ScreenshotTool::steps);
    EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(box.id));
}

// When the badge cannot be stored, or no next number exists, the canvas stays as it was and the number is not
// used up: the next step that can be stored gets it.
TEST(ScreenshotSteps, NothingChangesWhenTheBadgeCannotBeStoredOrNumbered)
{
    StepWorld steps;
    const QString assets = steps.world.model->assetsDirectory();
    ASSERT_TRUE(QDir(assets).removeRecursively());
    {
        QFile blocker(assets);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("a plain file where the folder belongs");
    }
    const ScreenshotCanvas before = steps.world.workspace->canvas();
    steps.placeAt({ 400, 300 });
    EXPECT_EQ(steps.world.workspace->canvas(), before) << "assets/ blocked by a plain file";

    ASSERT_TRUE(QFile::remove(assets));
    steps.placeAt({ 400, 300 });
    ASSERT_EQ(steps.world.workspace->canvas().steps.size(), 1u);
    EXPECT_EQ(steps.numberOf(steps.last().id), 1) << "the number not used before";

    // A hand-edited canvas already at the largest integer: no step, no overflow, no file.
    steps.setSteps({ { QUuid::createUuid(), std::numeric_limits<int>::max() } });
    const ScreenshotCanvas full = steps.world.workspace->canvas();
    const qsizetype files = QDir(assets).entryList({ QStringLiteral("step-*.png") }, QDir::Files).size();
    steps.placeAt({ 400, 300 });
    EXPECT_EQ(steps.world.workspace->canvas(), full);
    EXPECT_EQ(QDir(assets).entryList({ QStringLiteral("step-*.png") }, QDir::Files).size(), files);
}
