// The screenshot inspector as the editor makes it, over the open canvas of a real workspace and the editor's model:
// which sections it shows for the selection, the picture rows and what they do, the arrangement kept up to date
// however it changes, and the look's reset.
#include "EditorWorld.h"

#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Controls/LibraryThumbnail.h"
#include "LookPanels/AnnotationSection.h"
#include "LookPanels/SegmentedPicker.h"
#include "ScreenshotWindow/CanvasImageOverlay.h"
#include "ScreenshotWindow/ImageLayerRow.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/ScreenshotInspector.h"
#include "TestSupport/Artefacts.h"

#include <QAction>
#include <QDir>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::test;

namespace {

struct InspectorWorld {
    InspectorWorld()
        : inspector(ScreenshotEditorView::makeInspector(world.model.get(), &window))
    {
        window.resize(ScreenshotInspector::kWidth, 900);
    }

    // A picture added to the canvas under that name; its id.
    QUuid add(const QString& name, QSize size = { 400, 300 })
    {
        const QUuid id = world.addImage(name, size);
        setCanvas([&](ScreenshotCanvas& canvas) {
            for (CanvasImage& image : canvas.images)
                if (image.id == id)
                    image.name = name;
        });
        return id;
    }

    // The pictures' names as the rows list them, top first.
    QStringList rowNames() const
    {
        QStringList names;
        for (const ImageLayerRow* row : inspector->rows())
            names << row->image().name;
        return names;
    }
    // The pictures' names in drawing order.
    QStringList canvasNames() const
    {
        QStringList names;
        for (const CanvasImage& image : world.workspace->canvas().images)
            names << image.name;
        return names;
    }
    ImageLayerRow* row(const QString& name) const
    {
        for (ImageLayerRow* row : inspector->rows())
            if (row->image().name == name)
                return row;
        return nullptr;
    }
    // Runs an entry of a row's context menu.
    void menu(const QString& name, const QString& entry)
    {
        ImageLayerRow* target = row(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        std::unique_ptr<QMenu> menu(target->makeMenu(nullptr));
        for (QAction* action : menu->actions())
            if (action->text() == entry)
                action->trigger();
        world.settle();
    }
    void setCanvas(const std::function<void(ScreenshotCanvas&)>& change)
    {
        ScreenshotCanvas canvas = world.workspace->canvas();
        change(canvas);
        world.workspace->setCanvas(canvas);
        world.settle();
    }
    std::vector<QRectF> frames() const
    {
        std::vector<QRectF> frames;
        for (const CanvasImage& image : world.workspace->canvas().images)
            frames.push_back(image.frame);
        return frames;
    }
    // The frames the canvas would have if it were arranged now.
    std::vector<QRectF> arranged() const
    {
        ScreenshotCanvas canvas = world.workspace->canvas();
        canvas.applyArrangement();
        std::vector<QRectF> frames;
        for (const CanvasImage& image : canvas.images)
            frames.push_back(image.frame);
        return frames;
    }
    // Moves every picture off its arranged place, as a drag would.
    void scatter()
    {
        setCanvas([](ScreenshotCanvas& canvas) {
            double x = 13;
            for (CanvasImage& image : canvas.images) {
                image.frame.moveTopLeft({ x, 2 * x });
                x += 71;
            }
        });
    }

    EditorWorld world;
    QWidget window;
    ScreenshotInspector* inspector;
};

// The pixels of a grab that differ from its corner's: what is drawn on the button's ground.
int inkOf(const QImage& grab)
{
    const QImage image = grab.convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != image.pixel(0, 0);
    return ink;
}

} // namespace

// The first section follows the selection: the multi-selection section from two annotations on (even with one of
// them also given as the single one), a blur region before a step, a step by its number, any other annotation in
// the annotation section without the anchor toggle; nothing selected starts with Images.
TEST(ScreenshotInspector, TheFirstSectionFollowsTheSelection)
{
    InspectorWorld w;
    const Annotation box = shape();
    const Annotation both = shape();
    const Annotation step = shape(AnnotationKind::image);
    w.world.addAnnotation(box);
    w.world.addAnnotation(both);
    w.world.addAnnotation(step);
    w.setCanvas([&](ScreenshotCanvas& canvas) {
        canvas.blurRegions.insert(both.id);
        canvas.steps[both.id] = 3;
        canvas.steps[step.id] = 4;
    });
    EXPECT_EQ(w.inspector->sectionTitles().value(0), QStringLiteral("Images")) << "nothing selected";

    struct Case {
        const char* what;
        TimelineSelection selection;
        QString first;
    };
    const Case cases[] = {
        { "two annotations", TimelineSelection::annotations({ box.id, step.id }),
            QStringLiteral("2 annotations selected") },
        { "a blur region that is also a step", TimelineSelection::annotation(both.id), QStringLiteral("Blur") },
        { "a step", TimelineSelection::annotation(step.id), QStringLiteral("Step 4") },
        { "a rectangle", TimelineSelection::annotation(box.id), AnnotationSection::titleFor(box) },
        { "nothing", TimelineSelection::none(), QStringLiteral("Images") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.world.model->setSelection(c.selection);
        w.world.settle();
        EXPECT_EQ(w.inspector->sectionTitles().value(0), c.first);
    }
    w.world.model->setSelection(TimelineSelection::annotation(box.id));
    w.world.settle();
    auto* section = w.inspector->selectionSection()->findChild<AnnotationSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->stickToggle()->isHidden()) << "no anchor toggle on a screenshot";

    // Two selected while the host still names one of them as the single annotation: the multi-selection section.
    ScreenshotInspectorHost host = ScreenshotEditorView::inspectorHost(w.world.model.get(), &w.window);
    host.selectedAnnotation = [box] { return std::optional<Annotation>(box); };
    host.selectedCount = [] { return 2; };
    ScreenshotInspector both2(std::move(host));
    EXPECT_EQ(both2.sectionTitles().value(0), QStringLiteral("2 annotations selected"));
}

// Rows list the picture on top first with its size and source, or the hint when there is none; a hidden picture's
// row shows it faded, the crossed eye and how to show it again. The eye is drawn, open and crossed out.
TEST(ScreenshotInspector, RowsListThePicturesTopFirst)
{
    Icons::install(); // as the application does at its start
    InspectorWorld w;
    EXPECT_FALSE(w.inspector->imagesHint()->isHidden());
    EXPECT_TRUE(w.inspector->rows().empty());

    w.add(QStringLiteral("A"));
    w.add(QStringLiteral("B"));
    const QUuid c = w.add(QStringLiteral("C"));
    w.world.settle();
    EXPECT_TRUE(w.inspector->imagesHint()->isHidden());
    EXPECT_EQ(w.rowNames(), (QStringList { "C", "B", "A" }));
    EXPECT_EQ(w.row("C")->eyeSymbol(), QStringLiteral("eye"));
    EXPECT_EQ(w.row("C")->eyeButton()->toolTip(), QStringLiteral("Hide from the canvas"));
    const QImage open = w.row("C")->eyeButton()->grab().toImage();
    EXPECT_GT(inkOf(open), 20) << "the open eye is drawn";
    EXPECT_EQ(w.row("C")->thumbnailOpacity(), 1.0);
    const LibraryThumbnail* thumbnail = w.row("C")->thumbnail();
    EXPECT_EQ(thumbnail->size(), QSize(44, 32));
    EXPECT_EQ(thumbnail->contentMode(), LibraryThumbnail::ContentMode::fill);
    EXPECT_EQ(const_cast<LibraryThumbnail*>(thumbnail)->slot().path(),
        QDir(w.world.model->assetsDirectory()).filePath(w.world.image(c)->asset));

    QTest::mouseClick(w.row("C")->eyeButton(), Qt::LeftButton);
    w.world.settle();
    ASSERT_TRUE(w.world.image(c)->isHidden);
    EXPECT_EQ(w.row("C")->thumbnailOpacity(), 0.4);
    const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w.row("C")->thumbnail()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.4);
    EXPECT_EQ(w.row("C")->eyeSymbol(), QStringLiteral("eye.slash"));
    EXPECT_EQ(w.row("C")->eyeButton()->toolTip(), QStringLiteral("Show on the canvas"));
    const QImage crossed = w.row("C")->eyeButton()->grab().toImage();
    EXPECT_GT(inkOf(crossed), 20) << "the crossed eye is drawn";
    EXPECT_NE(crossed, open);
    w.window.show();
    w.world.settle();
    keepGrab(w.window.grab().toImage(), QStringLiteral("inspector-image-rows.png"));

    CanvasImage pasted;
    pasted.pixelSize = QSizeF(2000, 1000);
    pasted.crop = QRectF(0, 0, 0.5, 1.0 / 3);
    pasted.source = ImageSource::pasted;
    EXPECT_EQ(ImageLayerRow::detailText(pasted), QStringLiteral("1000 \u00D7 333 \u00B7 pasted"));
}

// A cropped picture reads one size on the stage's chip and in its row of the inspector, whatever fraction of a pixel
// the crop leaves: the size there was cut down (550 × 343) where the chip rounds it (550 × 344).
TEST(ScreenshotInspector, ACroppedPictureReadsOneSizeOnTheStageAndInTheRow)
{
    const struct {
        const char* name;
        QRectF crop;
        const char* size;
    } cases[] = {
        { "whole", QRectF(0, 0, 1, 1), "800 × 600" },
        { "just under a half pixel short", QRectF(0.1, 0.2, 0.6875, 0.57333), "550 × 344" },
        { "thirds", QRectF(0, 0, 1.0 / 3, 2.0 / 3), "267 × 400" },
        { "just over a half pixel", QRectF(0.2, 0.1, 0.50075, 0.4), "401 × 240" },
        { "just under a half pixel", QRectF(0.2, 0.1, 0.5006, 0.4), "400 × 240" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CanvasImage image;
        image.name = QStringLiteral("Image 1");
        image.pixelSize = QSizeF(800, 600);
        image.frame = QRectF(40, 30, 800, 600);
        image.source = ImageSource::captured;
        image.setCrop(c.crop);
        const QString chip = CanvasImageOverlay::chipText(image);
        const QString row = ImageLayerRow::detailText(image);
        EXPECT_EQ(chip, QStringLiteral("Image 1 · ") + QString::fromUtf8(c.size));
        EXPECT_EQ(row, QString::fromUtf8(c.size) + QStringLiteral(" \u00B7 captured"));
    }
}

// Hiding the selected picture clears the picture selection, hiding another keeps it, showing one leaves it; a
// click on a row selects its picture.
TEST(ScreenshotInspector, HidingAndShowingKeepTheSelectionRight)
{
    InspectorWorld w;
    const QUuid a = w.add(QStringLiteral("A"));
    const QUuid b = w.add(QStringLiteral("B"));
    w.world.settle();
    QTest::mouseClick(w.row("B"), Qt::LeftButton, {}, QPoint(100, 10));
    w.world.settle();
    ASSERT_EQ(w.world.model->selectedImage(), b);
    EXPECT_TRUE(w.row("B")->isSelected());

    w.inspector->toggleVisibility(a);
    w.world.settle();
    EXPECT_TRUE(w.world.image(a)->isHidden);
    EXPECT_EQ(w.world.model->selectedImage(), b) << "hiding another picture";
    w.inspector->toggleVisibility(a);
    w.world.settle();
    EXPECT_EQ(w.world.model->selectedImage(), b) << "showing one";
    w.inspector->toggleVisibility(b);
    w.world.settle();
    EXPECT_EQ(w.world.model->selectedImage(), std::nullopt) << "hiding the selected one";
    w.inspector->toggleVisibility(b);
    w.world.settle();
    EXPECT_EQ(w.world.model->selectedImage(), std::nullopt) << "showing never selects";

    const ScreenshotCanvas before = w.world.workspace->canvas();
    w.inspector->toggleVisibility(QUuid::createUuid());
    w.inspector->move(QUuid::createUuid(), true);
    EXPECT_EQ(w.world.workspace->canvas(), before) << "an id no picture has";
}

// The stacking order from the rows' menus: Send to Back on C of A, B, C draws C, A, B and lists B, A, C; Bring to
// Front on the top picture keeps the order and still arranges the canvas again.
TEST(ScreenshotInspector, StackingOrderFromTheRowMenus)
{
    InspectorWorld w;
    w.add(QStringLiteral("A"), { 300, 200 });
    w.add(QStringLiteral("B"), { 200, 300 });
    w.add(QStringLiteral("C"), { 250, 250 });
    w.setCanvas([](ScreenshotCanvas& canvas) { canvas.arrangement = CanvasArrangement::row; });

    w.menu(QStringLiteral("C"), QStringLiteral("Send to Back"));
    EXPECT_EQ(w.canvasNames(), (QStringList { "C", "A", "B" }));
    EXPECT_EQ(w.rowNames(), (QStringList { "B", "A", "C" }));

    w.scatter();
    const std::vector<QRectF> scattered = w.frames();
    ASSERT_NE(scattered, w.arranged());
    w.menu(QStringLiteral("B"), QStringLiteral("Bring to Front"));
    EXPECT_EQ(w.canvasNames(), (QStringList { "C", "A", "B" })) << "B was on top already";
    EXPECT_NE(w.frames(), scattered);
    EXPECT_EQ(w.frames(), w.arranged()) << "arranged again all the same";

    w.menu(QStringLiteral("A"), QStringLiteral("Remove from Canvas"));
    EXPECT_EQ(w.canvasNames(), (QStringList { "C", "B" }));
}

// Free turns the Spacing slider off and keeps the value; Row turns it on with the old value and arranges; a change of
// the spacing or the arrangement made anywhere else arranges the canvas too.
TEST(ScreenshotInspector, TheArrangementStaysAppliedWhateverChangesIt)
{
    InspectorWorld w;
    w.add(QStringLiteral("A"), { 300, 200 });
    w.add(QStringLiteral("B"), { 200, 300 });
    w.setCanvas([](ScreenshotCanvas& canvas) { canvas.spacing = 0.1; });
    w.window.show();
    SegmentedPicker* arrange = w.inspector->arrangePicker();
    ASSERT_EQ(arrange->count(), 4);

    QTest::mouseClick(arrange->segment(0), Qt::LeftButton);
    w.world.settle();
    EXPECT_EQ(w.world.workspace->canvas().arrangement, CanvasArrangement::free);
    EXPECT_FALSE(w.inspector->spacingSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(w.world.workspace->canvas().spacing, 0.1);
    EXPECT_DOUBLE_EQ(w.inspector->spacingSlider()->value(), 0.1);

    w.scatter();
    QTest::mouseClick(arrange->segment(1), Qt::LeftButton);
    w.world.settle();
    EXPECT_EQ(w.world.workspace->canvas().arrangement, CanvasArrangement::row);
    EXPECT_TRUE(w.inspector->spacingSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(w.inspector->spacingSlider()->value(), 0.1);
    EXPECT_EQ(w.frames(), w.arranged());
    EXPECT_GE(w.frames()[1].left(), w.frames()[0].right()) << "side by side";

    // From elsewhere: the spacing, then the arrangement, each written straight into the workspace.
    w.setCanvas([](ScreenshotCanvas& canvas) { canvas.spacing = 0.02; });
    EXPECT_EQ(w.frames(), w.arranged());
    const double gap = w.frames()[1].left() - w.frames()[0].right();
    EXPECT_NEAR(gap, w.world.workspace->canvas().spacingPixels(), 1e-6);
    w.setCanvas([](ScreenshotCanvas& canvas) { canvas.arrangement = CanvasArrangement::column; });
    EXPECT_GE(w.frames()[1].top(), w.frames()[0].bottom()) << "one under the other";

    // The canvas size alone does not arrange.
    w.scatter();
    const std::vector<QRectF> scattered = w.frames();
    w.setCanvas([](ScreenshotCanvas& canvas) { canvas.sizePreset = CanvasSizePreset::square; });
    EXPECT_EQ(w.frames(), scattered);
}

// "No background or padding" clears the background, padding, corners and the whole shadow; the Shadow slider then
// stands at 0 and moves only the shadow's opacity.
TEST(ScreenshotInspector, ResetLeavesTheShadowSliderOnlyTheOpacity)
{
    InspectorWorld w;
    w.add(QStringLiteral("A"));
    w.inspector->resetButton()->click();
    w.world.settle();
    const RenderSettings& render = w.world.workspace->canvas().render;
    EXPECT_TRUE(std::holds_alternative<BackgroundStyle::None>(render.background.value));
    EXPECT_EQ(render.padding, 0);
    EXPECT_EQ(render.cornerRadius, 0);
    EXPECT_EQ(render.shadow.opacity, 0);
    EXPECT_EQ(render.shadow.radius, 0);
    EXPECT_EQ(render.shadow.offsetY, 0);
    EXPECT_EQ(w.inspector->shadowSlider()->value(), 0);

    QSlider* shadow = w.inspector->shadowSlider()->slider();
    shadow->setValue(shadow->maximum() / 2);
    w.world.settle();
    const RenderSettings& after = w.world.workspace->canvas().render;
    EXPECT_NEAR(after.shadow.opacity, 0.4, 1e-3);
    EXPECT_EQ(after.shadow.radius, 0);
    EXPECT_EQ(after.shadow.offsetY, 0);
}
