/*
 * Exercises the stage logic of the screenshot editor: how the chosen tool decides what can be
 * drawn, what a new annotation looks like and which writes reach the open canvas. Apart from the
 * raw-value test, the tests build an EditorWorld, act on its model and then read the result back
 * from the model or from the workspace's canvas. A SignalCount counts canvasChanged from the
 * moment it is made, so setup that must not be counted comes before it. One test also joins a real
 * overlay to the model, with signals carrying tool changes both ways.
 */
#include "EditorWorld.h"

#include "Annotations/AnnotationOverlayModel.h"
#include "Screenshots/CanvasController.h"
#include "TestSupport/SignalCount.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Tool = std::optional<ScreenshotTool>;
using Kind = std::optional<AnnotationKind>;

// No tool, then the eight tools, kept by hand. A new tool has to be added here too; the count of 8
// asserted in the raw-value test is what draws attention to it.
const Tool kAllTools[] = { std::nullopt, ScreenshotTool::rectangle, ScreenshotTool::ellipse, ScreenshotTool::arrow,
    ScreenshotTool::freehand, ScreenshotTool::highlight, ScreenshotTool::blur, ScreenshotTool::steps,
    ScreenshotTool::crop };

QString nameOf(const Tool& tool)
{
    return tool ? toString(*tool) : QStringLiteral("none");
}

} // namespace

TEST(ScreenshotTool, MadeOnlyFromTheExactRawValues)
{
    // Matching is case-sensitive: a capital first letter is enough to give no tool.
    EXPECT_EQ(screenshotTool(QStringLiteral("Rectangle")), std::nullopt);
    EXPECT_EQ(screenshotTool(QStringLiteral("ellipse")), ScreenshotTool::ellipse);
    EXPECT_EQ(screenshotTool(QString()), std::nullopt);
    const auto cases = screenshotToolValues.cases();
    ASSERT_EQ(cases.size(), 8u);
    // Round trip: the string made from a tool has to give back that same tool.
    for (const ScreenshotTool tool : cases)
        EXPECT_EQ(screenshotTool(toString(tool)), tool) << toString(tool).toStdString();
    EXPECT_EQ(toString(ScreenshotTool::crop), QStringLiteral("crop"));
}

// What the annotation overlay draws with each tool, what the stage's top capsule says and whether the overlay
// can end the tool.
TEST(ScreenshotStage, ToolTable)
{
    struct Row {
        Tool tool;
        // None where the overlay draws nothing, as with steps and crop.
        Kind draws;
        // None means that no hint is shown, which is not the same as an empty text.
        std::optional<QString> hint;
        bool overlayEndsIt;
    };
    // Highlight and blur both draw plain rectangles, so the drawn kind alone cannot tell which
    // tool is on. That is why a kind reported by the overlay must not be turned back into a tool.
    const Row rows[] = {
        { std::nullopt, std::nullopt, std::nullopt, false },
        { ScreenshotTool::rectangle, AnnotationKind::rectangle, std::nullopt, true },
        { ScreenshotTool::ellipse, AnnotationKind::ellipse, std::nullopt, true },
        { ScreenshotTool::arrow, AnnotationKind::arrow, std::nullopt, true },
        { ScreenshotTool::freehand, AnnotationKind::freehand, std::nullopt, true },
        { ScreenshotTool::highlight, AnnotationKind::rectangle,
            QStringLiteral("Drag over what matters to highlight it \u00B7 Esc to cancel"), true },
        { ScreenshotTool::blur, AnnotationKind::rectangle,
            QStringLiteral("Drag over anything private to blur it \u00B7 Esc to cancel"), true },
        { ScreenshotTool::steps, std::nullopt,
            QStringLiteral("Click to place numbered steps, in order \u00B7 Esc when done"), false },
        { ScreenshotTool::crop, std::nullopt, std::nullopt, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(nameOf(row.tool).toStdString());
        // A new world for each row, so that no tool or hint carries over from the row before.
        EditorWorld world;
        world.model->setTool(row.tool);
        world.settle();
        EXPECT_EQ(world.model->drawingTool(), row.draws);
        EXPECT_EQ(world.model->hintText(), row.hint);

        // The overlay cannot choose a tool.
        world.model->setDrawingTool(AnnotationKind::ellipse);
        EXPECT_EQ(world.model->tool(), row.tool);
        world.model->setDrawingTool(std::nullopt);
        // A report of "none" ends a tool only if the overlay was drawing for it. Rectangle goes to
        // no tool, but steps stays steps: its drawing kind is none all along, so "none" says
        // nothing about it being finished.
        EXPECT_EQ(world.model->tool(), row.overlayEndsIt ? Tool() : row.tool);
    }
}

// What a new annotation becomes under each tool, and how many canvas changes that takes.
TEST(ScreenshotStage, NewAnnotationsTakeTheToolsDefaults)
{
    const OrvelColor drawn { 0.2, 0.4, 0.6, 1 };
    // Amber at 42% opacity: 213/255 is about 0.835 and 74/255 about 0.29.
    const OrvelColor highlight { 1.0, 213.0 / 255.0, 74.0 / 255.0, 0.42 };
    for (const Tool& tool : kAllTools) {
        SCOPED_TRACE(nameOf(tool).toStdString());
        EditorWorld world;
        world.model->setTool(tool);
        world.settle();
        // Made after the tool is set and settled, so only what configureNew does is counted.
        const SignalCount changes(world.workspace.get(), &ScreenshotWorkspace::canvasChanged);
        Annotation made = shape();
        // Start, end, colour and fill begin with values that differ from the defaults, so the
        // checks below pass only if configureNew really writes them.
        made.start = 4;
        made.end = 7;
        made.color = drawn;
        made.filled = false;

        // Changes the annotation in place. The test never adds it to the canvas, so under blur its
        // id is listed as a region before the canvas holds the annotation itself.
        world.model->configureNew(made);
        EXPECT_EQ(made.start, 0);
        EXPECT_EQ(made.end, 1'000'000);
        const bool blur = tool == ScreenshotTool::blur;
        const bool marks = tool == ScreenshotTool::highlight;
        EXPECT_EQ(made.filled, blur || marks);
        // A blur region is a filled rectangle of fully transparent white, and a highlight has its
        // fixed colour; under the other tools the colour it came with stays.
        const OrvelColor expected = blur ? OrvelColor { 1, 1, 1, 0 } : marks ? highlight : drawn;
        EXPECT_EQ(made.color, expected);
        EXPECT_EQ(world.workspace->canvas().blurRegions.contains(made.id), blur);
        // The single change under blur is the listing of the id; the other tools leave the canvas
        // alone.
        EXPECT_EQ(changes.count(), blur ? 1 : 0);
    }
}

// Drags through the real annotation overlay on the model's host: under the blur tool a listed blur region is
// drawn and the finished rectangle ends the tool; freehand strokes go on until Escape.
TEST(ScreenshotStage, DrawingThroughTheAnnotationOverlay)
{
    EditorWorld world;
    world.addImage(QStringLiteral("one"), { 800, 600 });
    world.model->setTool(ScreenshotTool::blur);
    world.settle();
    CanvasController& controller = world.model->controller();
    controller.setStageSize({ 900, 700 });

    AnnotationOverlayModel overlay(world.model->annotationHost(), controller, {});
    overlay.setSize({ 900, 700 });
    overlay.onCreate = [&](Annotation& annotation) { world.model->configureNew(annotation); };
    // The two connections keep the tools in step: the overlay reports when its drawing ends, and
    // the model tells the overlay what to draw when its tool changes.
    QObject::connect(&overlay, &AnnotationOverlayModel::drawingToolChanged,
        [&] { world.model->setDrawingTool(overlay.drawingTool()); });
    QObject::connect(world.model.get(), &ScreenshotEditorModel::toolChanged,
        [&] { overlay.setDrawingTool(world.model->drawingTool()); });
    // The connections carry changes only, and blur was chosen before they existed, so the overlay
    // is given its first tool by hand.
    overlay.setDrawingTool(world.model->drawingTool());
    const auto drag = [&](QPointF from) {
        EXPECT_TRUE(overlay.press(from, false));
        overlay.move(from + QPointF(40, 30));
        overlay.move(from + QPointF(120, 80));
        overlay.release(from + QPointF(120, 80));
        world.settle();
    };

    drag(controller.displayFrame().center());
    const ScreenshotCanvas& canvas = world.workspace->canvas();
    ASSERT_EQ(canvas.annotations.size(), 1u);
    // Refers into the canvas's vector, so it is read only before the next drag adds to that
    // vector.
    const Annotation& region = canvas.annotations.front();
    EXPECT_EQ(region.kind, AnnotationKind::rectangle);
    EXPECT_TRUE(region.filled);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(region.color, (OrvelColor { 1, 1, 1, 0 }));
    EXPECT_EQ(region.end, 1'000'000);
    EXPECT_EQ(canvas.blurRegions, std::set<QUuid> { region.id });
    // The overlay drops its drawing tool on release, drawingToolChanged passes "none" to the
    // model, and the model ends blur.
    EXPECT_FALSE(world.model->tool()) << "a finished rectangle ends the tool";

    world.model->setTool(ScreenshotTool::freehand);
    world.settle();
    drag(controller.displayFrame().topLeft() + QPointF(20, 20));
    drag(controller.displayFrame().topLeft() + QPointF(60, 120));
    // One blur region and two strokes.
    EXPECT_EQ(world.workspace->canvas().annotations.size(), 3u);
    EXPECT_EQ(world.model->tool(), ScreenshotTool::freehand);
    // Freehand strokes pass through configureNew as well but are not listed as blur regions.
    EXPECT_EQ(world.workspace->canvas().blurRegions.size(), 1u);
    EXPECT_TRUE(overlay.escape());
    EXPECT_FALSE(world.model->tool());
}

// Each host write is one assignment of the open canvas; the selection is the model's.
TEST(ScreenshotStage, TheOverlayHostWritesTheOpenCanvas)
{
    EditorWorld world;
    const AnnotationOverlayHost host = world.model->annotationHost();
    const SignalCount changes(world.workspace.get(), &ScreenshotWorkspace::canvasChanged);
    const Annotation box = shape();
    host.setAnnotations({ box }, QStringLiteral("Add Annotation"), host.newGestureKey());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(host.annotations(), std::vector<Annotation> { box });
    EXPECT_EQ(world.workspace->canvas().annotations, std::vector<Annotation> { box });
    // Two calls never share a key, so separate gestures can be told apart.
    EXPECT_NE(host.newGestureKey(), host.newGestureKey());

    host.setSelection(TimelineSelection::annotation(box.id));
    EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(box.id));
    EXPECT_EQ(host.selection(), world.model->selection());
    ASSERT_TRUE(world.model->selectedAnnotation());
    Annotation edited = *world.model->selectedAnnotation();
    edited.color = { 0, 0, 1, 1 };
    world.model->setSelectedAnnotation(edited);
    // One change from the host's write and one from this edit; selecting the box in between added
    // none.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(world.workspace->canvas().annotations.front().color, (OrvelColor { 0, 0, 1, 1 }));

    // Two selected, or the one selected gone: no selected annotation, and a write changes nothing.
    world.model->setSelection(TimelineSelection::annotations({ box.id, QUuid::createUuid() }));
    EXPECT_FALSE(world.model->selectedAnnotation());
    world.model->setSelection(TimelineSelection::annotation(QUuid::createUuid()));
    EXPECT_FALSE(world.model->selectedAnnotation());
    world.model->setSelectedAnnotation(edited);
    EXPECT_EQ(changes.count(), 2);
}

// An image change is one canvas change, hidden images included; an unknown id changes nothing.
TEST(ScreenshotStage, AnImageChangeIsOneCanvasChange)
{
    EditorWorld world;
    const QUuid picture = world.addImage(QStringLiteral("one"));
    world.model->updateImage(picture, [](CanvasImage& image) { image.isHidden = true; });
    const SignalCount changes(world.workspace.get(), &ScreenshotWorkspace::canvasChanged);

    world.model->updateImage(picture, [](CanvasImage& image) { image.name = QStringLiteral("Renamed"); });
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(world.image(picture)->name, QStringLiteral("Renamed"));
    EXPECT_TRUE(world.workspace->canvas().isEdited);

    // A copy, not a reference: a reference would compare the canvas with itself.
    const ScreenshotCanvas before = world.workspace->canvas();
    bool called = false;
    world.model->updateImage(QUuid::createUuid(), [&](CanvasImage&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(world.workspace->canvas(), before);
}

// The crop bar: its label follows the selected image; Reset shows the whole picture at its uncropped frame in one
// canvas change, Done leaves crop mode and keeps the crop.
TEST(ScreenshotStage, CropBarResetAndDone)
{
    EditorWorld world;
    const QUuid picture = world.addImage(QStringLiteral("one"), { 400, 300 });
    // The crop is in fractions of the picture: of 400 by 300 it keeps 100 to 300 across and 30 to
    // 210 down.
    world.model->updateImage(picture, [](CanvasImage& image) { image.setCrop(QRectF(0.25, 0.1, 0.5, 0.6)); });
    world.model->setTool(ScreenshotTool::crop);
    world.model->setSelection(TimelineSelection::none());
    world.settle();
    // Nothing is selected by hand, yet in crop mode the only picture counts as the selected one.
    ASSERT_EQ(world.model->selectedImage(), picture);
    EXPECT_EQ(world.model->cropLabel(), QStringLiteral("Drag the edges to crop \u00B7 Return when done"));
    // Taken while the crop is still on, as the frame that Reset has to restore.
    const QRectF whole = world.image(picture)->uncroppedFrame();

    const SignalCount changes(world.workspace.get(), &ScreenshotWorkspace::canvasChanged);
    world.model->resetCrop();
    EXPECT_EQ(changes.count(), 1);
    // QRectF's own == allows for rounding, so the exact comparison is used.
    EXPECT_TRUE(exactlyEqual(world.image(picture)->crop, QRectF(0, 0, 1, 1)));
    EXPECT_TRUE(exactlyEqual(world.image(picture)->frame, whole));

    // A crop other than the whole picture, so that Done losing it would show.
    world.model->updateImage(picture, [](CanvasImage& image) { image.setCrop(QRectF(0, 0, 0.5, 0.5)); });
    world.model->finishCrop();
    world.settle();
    EXPECT_FALSE(world.model->tool());
    EXPECT_TRUE(exactlyEqual(world.image(picture)->crop, QRectF(0, 0, 0.5, 0.5)));
    EXPECT_FALSE(world.model->controller().lock());

    // Nothing to crop: only Done is offered, and Reset would change nothing.
    EditorWorld empty;
    empty.model->setTool(ScreenshotTool::crop);
    empty.settle();
    EXPECT_EQ(empty.model->cropLabel(), QStringLiteral("Select an image to crop"));
    const SignalCount emptyChanges(empty.workspace.get(), &ScreenshotWorkspace::canvasChanged);
    empty.model->resetCrop();
    EXPECT_EQ(emptyChanges.count(), 0);
}
