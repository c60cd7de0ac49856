#include "EditorWorld.h"

#include "Screenshots/CanvasController.h"
#include "TestSupport/SignalCount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::test;

namespace {

bool cropHeld(const EditorWorld& world)
{
    return world.model->controller().lock().has_value();
}

} // namespace

// The reactions run after the action, from the event loop, not inside the setter; a set to the value already held
// and a change undone within one action get none, and neither do a snapshot's starting values.
TEST(ScreenshotEditorReactions, RunAfterTheActionOnlyForRealChanges)
{
    EditorWorld world;
    const QUuid picture = world.addImage(QStringLiteral("one"));
    world.model->setSelectedImage(picture);
    world.settle();

    const Annotation box = shape();
    world.addAnnotation(box);
    world.model->setSelection(TimelineSelection::annotation(box.id));
    EXPECT_EQ(world.model->selectedImage(), picture) << "the reaction ran inside the setter";
    QCoreApplication::processEvents();
    EXPECT_FALSE(world.model->selectedImage()) << "the queued pass did not run";

    // Crop mode on; the hold is then taken away behind the model's back, so a reaction would show by taking it
    // again.
    world.model->setSelectedImage(picture);
    world.model->setTool(ScreenshotTool::crop);
    world.settle();
    ASSERT_TRUE(cropHeld(world));
    world.model->controller().release(QStringLiteral("crop"));
    world.model->setTool(ScreenshotTool::crop);
    world.settle();
    EXPECT_FALSE(cropHeld(world)) << "setting the same tool reacted";
    world.model->setTool(std::nullopt);
    world.model->setTool(ScreenshotTool::crop);
    world.settle();
    EXPECT_FALSE(cropHeld(world)) << "a tool changed and changed back within one action reacted";

    // A snapshot's image and tool are starting values: the editor starts with them and is not put into crop
    // mode; the selection is untouched.
    EditorWorld frozen(ScreenshotSnapshot { QImage(4, 4, QImage::Format_ARGB32), picture, ScreenshotTool::crop });
    frozen.settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(frozen.model->selectedImage(), picture);
    EXPECT_EQ(frozen.model->tool(), ScreenshotTool::crop);
    EXPECT_FALSE(cropHeld(frozen));
    EXPECT_FALSE(frozen.model->controller().uncroppedImage());
    EditorWorld plain;
    EXPECT_FALSE(plain.model->selectedImage());
    EXPECT_FALSE(plain.model->tool());
}

// Annotations and an image are never selected together: whichever was chosen last wins.
TEST(ScreenshotEditorReactions, AnnotationsAndAnImageAreNeverSelectedTogether)
{
    struct Case {
        const char* name;
        bool imageBefore;
        bool annotationBefore;
        bool selectImage; // else the annotation is selected
        bool imageAfter;
        bool annotationAfter;
    };
    const Case cases[] = {
        { "an annotation over a selected image", true, false, false, false, true },
        { "an image over selected annotations", false, true, true, true, false },
        { "an image with nothing selected", false, false, true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        const QUuid picture = world.addImage(QStringLiteral("one"));
        const Annotation box = shape();
        world.addAnnotation(box);
        world.settle();
        if (c.imageBefore)
            world.model->setSelectedImage(picture);
        if (c.annotationBefore)
            world.model->setSelection(TimelineSelection::annotation(box.id));
        world.settle();
        const SignalCount selectionChanges(world.model.get(), &ScreenshotEditorModel::selectionChanged);

        if (c.selectImage)
            world.model->setSelectedImage(picture);
        else
            world.model->setSelection(TimelineSelection::annotation(box.id));
        world.settle();
        EXPECT_EQ(world.model->selectedImage().has_value(), c.imageAfter);
        EXPECT_EQ(world.model->selection().holdsAnnotation(box.id), c.annotationAfter);
        if (!c.imageBefore && !c.annotationBefore) {
            EXPECT_EQ(selectionChanges.count(), 0) << "the selection was touched";
        }
    }
}

// The crop tool takes the topmost visible picture when none is selected and shows it whole with the stage held;
// a canvas without a visible picture gives nothing to crop.
TEST(ScreenshotEditorReactions, CropTakesTheTopmostVisiblePicture)
{
    EditorWorld world;
    world.addImage(QStringLiteral("bottom"));
    const QUuid middle = world.addImage(QStringLiteral("middle"));
    const QUuid top = world.addImage(QStringLiteral("top"));
    world.model->updateImage(top, [](CanvasImage& image) { image.isHidden = true; });
    world.settle();

    world.model->setTool(ScreenshotTool::crop);
    world.settle();
    EXPECT_EQ(world.model->selectedImage(), middle);
    EXPECT_TRUE(cropHeld(world));
    EXPECT_EQ(world.model->controller().uncroppedImage(), middle);

    EditorWorld hidden;
    const QUuid only = hidden.addImage(QStringLiteral("only"));
    hidden.model->updateImage(only, [](CanvasImage& image) { image.isHidden = true; });
    hidden.model->setTool(ScreenshotTool::crop);
    hidden.settle();
    EXPECT_FALSE(hidden.model->selectedImage());
    EXPECT_FALSE(cropHeld(hidden));
    EXPECT_FALSE(hidden.model->controller().uncroppedImage());
}

// Leaving the crop tool, or deselecting the picture while it stays, ends crop mode.
TEST(ScreenshotEditorReactions, LeavingCropReleasesTheStage)
{
    struct Case {
        const char* name;
        std::function<void(ScreenshotEditorModel&)> leave;
    };
    const Case cases[] = {
        { "no tool", [](ScreenshotEditorModel& m) { m.setTool(std::nullopt); } },
        { "another tool", [](ScreenshotEditorModel& m) { m.setTool(ScreenshotTool::arrow); } },
        { "Done", [](ScreenshotEditorModel& m) { m.finishCrop(); } },
        { "the picture deselected", [](ScreenshotEditorModel& m) { m.setSelectedImage(std::nullopt); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        const QUuid picture = world.addImage(QStringLiteral("one"));
        world.model->setSelectedImage(picture);
        world.model->setTool(ScreenshotTool::crop);
        world.settle();
        ASSERT_TRUE(cropHeld(world));
        ASSERT_EQ(world.model->controller().uncroppedImage(), picture);

        c.leave(*world.model);
        world.settle();
        EXPECT_FALSE(cropHeld(world));
        EXPECT_FALSE(world.model->controller().uncroppedImage());
    }
}

// The Text button adds "Text" at the centre of the canvas, selected alone and being typed, and clears the tool.
TEST(ScreenshotEditorCaptions, TheTextButtonAddsACaptionBeingTyped)
{
    EditorWorld world;
    world.addImage(QStringLiteral("one"), { 800, 400 });
    world.model->setTool(ScreenshotTool::rectangle);
    world.settle();
    const QRectF canvasRect = world.model->controller().canvasRect();
    ASSERT_FALSE(canvasRect.isEmpty());

    world.model->addCaption();
    world.settle();
    const ScreenshotCanvas& canvas = world.workspace->canvas();
    ASSERT_EQ(canvas.annotations.size(), 1u);
    const Annotation& caption = canvas.annotations.front();
    EXPECT_EQ(caption.kind, AnnotationKind::text);
    EXPECT_EQ(caption.text, QStringLiteral("Text"));
    EXPECT_EQ(caption.start, 0);
    EXPECT_EQ(caption.end, 1'000'000);
    EXPECT_EQ(caption.backdrop, (OrvelColor { 0, 0, 0, 0.62 }));
    // The canvas rectangle's centre in unit coordinates of the annotation space.
    const QRectF space = canvas.annotationSpace;
    const QPointF centre((canvasRect.center().x() - space.left()) / space.width(),
        (canvasRect.center().y() - space.top()) / space.height());
    EXPECT_NEAR(caption.from.x(), centre.x(), 1e-9);
    EXPECT_NEAR(caption.from.y(), centre.y(), 1e-9);
    EXPECT_EQ(caption.to, caption.from);

    EXPECT_FALSE(world.model->tool());
    EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(caption.id));
    EXPECT_EQ(world.model->editingCaption(), caption.id);
    EXPECT_TRUE(world.model->isTyping());
    EXPECT_EQ(world.model->controller().editingCaption(), caption.id) << "the caption is still in the scene";
}

// Typing ends when the selection leaves the caption or a tool is chosen; a caption left blank then goes.
TEST(ScreenshotEditorCaptions, ABlankCaptionGoesWhenTypingEnds)
{
    struct Case {
        const char* name;
        QString text;
        bool pickTool; // else a click on the empty stage (selection none)
        bool kept;
    };
    const Case cases[] = {
        { "untouched, stage clicked", QStringLiteral("Text"), false, true },
        { "erased, stage clicked", QString(), false, false },
        { "spaces and line breaks, stage clicked", QStringLiteral("  \n\t \r\n "), false, false },
        { "spaces, drawing tool chosen", QStringLiteral("   "), true, false },
        { "written, drawing tool chosen", QStringLiteral(" Hi "), true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        world.addImage(QStringLiteral("one"));
        world.model->addCaption();
        world.settle();
        const QUuid id = *world.model->editingCaption();
        Annotation typed = *world.model->selectedAnnotation();
        typed.text = c.text;
        world.model->setSelectedAnnotation(typed);
        world.settle();
        ASSERT_EQ(world.model->editingCaption(), id);

        if (c.pickTool)
            world.model->setTool(ScreenshotTool::rectangle);
        else
            world.model->setSelection(TimelineSelection::none());
        world.settle();
        EXPECT_FALSE(world.model->editingCaption());
        EXPECT_FALSE(world.model->isTyping());
        EXPECT_FALSE(world.model->controller().editingCaption());
        EXPECT_EQ(world.annotation(id) != nullptr, c.kept);
        if (c.pickTool) {
            EXPECT_EQ(world.model->tool(), ScreenshotTool::rectangle);
        }
        if (!c.kept) {
            EXPECT_FALSE(world.model->selection().holdsAnnotation(id));
        }
    }
}

// Removing an annotation takes its picture file, its blur region and its step number with it; the other steps
// keep theirs.
TEST(ScreenshotEditorCaptions, RemovingAnAnnotationTakesItsFileAndEntries)
{
    EditorWorld world;
    world.addImage(QStringLiteral("one"));
    Annotation badge = shape(AnnotationKind::image);
    badge.imageAsset = QStringLiteral("badge.png");
    const Annotation other = shape();
    ASSERT_TRUE(QDir().mkpath(world.model->assetsDirectory()));
    const QString badgeFile = world.model->assetsDirectory() + QStringLiteral("/badge.png");
    QFile file(badgeFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ScreenshotCanvas canvas = world.workspace->canvas();
    canvas.annotations = { badge, other };
    canvas.blurRegions = { badge.id };
    canvas.steps = { { badge.id, 1 }, { other.id, 2 } };
    world.workspace->setCanvas(canvas);
    world.model->setSelection(TimelineSelection::annotations({ badge.id, other.id }));
    world.settle();
    const SignalCount writes(world.workspace.get(), &ScreenshotWorkspace::canvasChanged);

    world.model->removeAnnotation(badge.id);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(QFile::exists(badgeFile));
    EXPECT_EQ(world.workspace->canvas().annotations, std::vector<Annotation> { other });
    EXPECT_TRUE(world.workspace->canvas().blurRegions.empty());
    EXPECT_EQ(world.workspace->canvas().steps, (std::map<QUuid, int> { { other.id, 2 } }));
    EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(other.id));
}

// Of the files chosen, those the library takes go on the canvas and the last one added is selected.
TEST(ScreenshotEditorImages, ChosenImagesGoOnTheCanvasAndTheLastIsSelected)
{
    enum class Expect { third, unchanged };
    struct Case {
        const char* name;
        std::vector<bool> pictures; // per file: a picture, or a file that is none
        bool cancel;
        int added;
        Expect selected;
    };
    const Case cases[] = {
        { "three pictures", { true, true, true }, false, 3, Expect::third },
        { "the second no picture", { true, false, true }, false, 2, Expect::third },
        { "none a picture", { false, false }, false, 0, Expect::unchanged },
        { "the panel cancelled", { true }, true, 0, Expect::unchanged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        const QUuid before = world.addImage(QStringLiteral("before"));
        world.model->setSelectedImage(before);
        world.settle();
        const size_t raw = world.library->raw().size();
        const size_t images = world.workspace->canvas().images.size();

        RecordingPrompter prompter;
        QStringList paths;
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            const QString name = QStringLiteral("file%1").arg(i + 1);
            paths << (c.pictures[i] ? world.picture(name) : world.notAPicture(name));
        }
        if (!c.cancel)
            prompter.files = paths;
        world.model->chooseImages(nullptr);
        world.settle();

        ASSERT_EQ(prompter.panels.size(), 1u);
        EXPECT_EQ(prompter.panels[0].title, QStringLiteral("Add Images"));
        EXPECT_EQ(prompter.panels[0].message, QStringLiteral("Choose images to add to the canvas."));
        EXPECT_TRUE(prompter.panels[0].multiple);
        EXPECT_TRUE(prompter.panels[0].filters.join(QString()).contains(QStringLiteral("*.png")));
        EXPECT_EQ(world.library->raw().size(), raw + c.added);
        ASSERT_EQ(world.workspace->canvas().images.size(), images + c.added);
        if (c.selected == Expect::third) {
            const CanvasImage& last = world.workspace->canvas().images.back();
            // The raw item imported from the third file is the newest.
            EXPECT_EQ(world.library->raw().front().name, QStringLiteral("file3"));
            EXPECT_EQ(last.libraryItem, world.library->raw().front().id);
            EXPECT_EQ(world.model->selectedImage(), last.id);
        } else {
            EXPECT_EQ(world.model->selectedImage(), before);
        }
    }
}

// The panel offers a picture under any name the system gives its format, and choosing it adds it: a JPEG named
// ".jpe" or ".JPEG", a TIFF named ".tif"; a text file stays out of the filter.
TEST(ScreenshotEditorImages, ThePanelOffersEveryNameOfTheFormatsTheLibraryReads)
{
    struct Case {
        const char* name;
        const char* format; // none: a text file
        bool offered;
    };
    const Case cases[] = {
        { "photo.jpe", "jpeg", true },
        { "photo.JPEG", "jpeg", true },
        { "scan.tif", "tiff", true },
        { "shot.png", "png", true },
        { "notes.txt", nullptr, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWorld world;
        QTemporaryDir folder;
        const QString path = folder.filePath(QLatin1String(c.name));
        if (c.format) {
            QImage picture(QSize(40, 30), QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(path, c.format));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("a list");
        }
        RecordingPrompter prompter;
        prompter.files = QStringList { path };
        world.model->chooseImages(nullptr);
        world.settle();

        ASSERT_EQ(prompter.panels.size(), 1u);
        ASSERT_EQ(prompter.panels[0].filters.size(), 1);
        // As the file panel reads its filter: the patterns between the brackets, in any case.
        const QString filter = prompter.panels[0].filters[0];
        const QStringList patterns
            = filter.mid(filter.indexOf(u'(') + 1).chopped(1).split(u' ', Qt::SkipEmptyParts);
        const bool offered = std::any_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                QRegularExpression::CaseInsensitiveOption)
                .match(QLatin1String(c.name))
                .hasMatch();
        });
        EXPECT_EQ(offered, c.offered) << filter.toStdString();
        EXPECT_EQ(world.workspace->canvas().images.size(), c.offered ? 1u : 0u);
    }
}

// Capture Area drops the tool before the area is picked and selects the picture the capture puts on the canvas;
// without a way to capture it does nothing.
TEST(ScreenshotEditorImages, CaptureAreaSelectsThePictureItAdds)
{
    EditorWorld world;
    world.model->setTool(ScreenshotTool::arrow);
    world.settle();
    world.model->captureArea(nullptr);
    world.settle();
    EXPECT_EQ(world.model->tool(), ScreenshotTool::arrow);

    std::optional<ScreenshotTool> toolDuringPick = ScreenshotTool::crop;
    std::function<void(QUuid)> finish;
    world.model->areaCapture = [&](QWidget*, std::function<void(QUuid)> added) {
        toolDuringPick = world.model->tool();
        finish = std::move(added);
    };
    world.model->captureArea(nullptr);
    world.settle();
    EXPECT_EQ(toolDuringPick, std::nullopt);
    ASSERT_TRUE(finish);
    EXPECT_EQ(world.model->selectedImage(), std::nullopt);

    const QUuid shot = world.addImage(QStringLiteral("shot"));
    finish(shot);
    world.settle();
    EXPECT_EQ(world.model->selectedImage(), shot);
}

// Another canvas in place (a new generation) starts with nothing selected, no tool and no caption being typed,
// even when a tool was chosen in the same action, and the controller shows it from its own assets folder.
TEST(ScreenshotEditorReactions, ANewCanvasClearsTheEditingState)
{
    EditorWorld world;
    world.addImage(QStringLiteral("one"));
    world.model->addCaption();
    world.settle();
    ASSERT_TRUE(world.model->editingCaption());
    ASSERT_TRUE(world.workspace->isWorthKeeping());
    const QUuid oldCanvas = world.workspace->canvas().id;
    const int generation = world.workspace->generation();

    const std::vector<ScreenshotItem> items = world.library->importFiles({ world.picture(QStringLiteral("next")) });
    ASSERT_EQ(items.size(), 1u);
    world.model->setTool(ScreenshotTool::crop);
    ASSERT_TRUE(world.workspace->open(items.front()));
    ASSERT_EQ(world.workspace->generation(), generation + 1);
    world.settle();

    const ScreenshotCanvas& canvas = world.workspace->canvas();
    ASSERT_NE(canvas.id, oldCanvas);
    ASSERT_EQ(canvas.visibleImages().size(), 1u);
    EXPECT_TRUE(world.model->selection().isNone());
    EXPECT_FALSE(world.model->selectedImage()) << "the crop tool chosen with the swap took the new picture";
    EXPECT_FALSE(world.model->tool());
    EXPECT_FALSE(world.model->editingCaption());
    const CanvasController& controller = world.model->controller();
    EXPECT_EQ(controller.canvas(), canvas);
    EXPECT_FALSE(controller.lock());
    EXPECT_FALSE(controller.uncroppedImage());
    EXPECT_FALSE(controller.editingCaption());
    EXPECT_EQ(world.model->assetsDirectory(), world.library->canvasDirectory(canvas.id) + QStringLiteral("/assets"));
    EXPECT_TRUE(QFile::exists(world.model->assetsDirectory() + QStringLiteral("/") + canvas.images[0].asset));
}

// Every canvas change reaches the controller, which rebuilds it.
TEST(ScreenshotEditorReactions, TheControllerFollowsTheCanvas)
{
    EditorWorld world;
    world.addImage(QStringLiteral("one"), { 400, 300 });
    world.settle();
    EXPECT_EQ(world.model->controller().canvas(), world.workspace->canvas());
    const QRectF before = world.model->controller().canvasRect();
    world.addImage(QStringLiteral("two"), { 400, 300 });
    world.settle();
    EXPECT_EQ(world.model->controller().canvas(), world.workspace->canvas());
    EXPECT_GT(world.model->controller().canvasRect().width(), before.width()) << "not rebuilt";
}

// The library switch is the preferences' "workspace.showsLibrary": off when absent, stored when toggled.
TEST(ScreenshotEditorState, ShowsLibraryIsStoredInThePreferences)
{
    EditorWorld world;
    EXPECT_FALSE(world.model->showsLibrary());
    const SignalCount changes(world.model.get(), &ScreenshotEditorModel::showsLibraryChanged);
    world.model->setShowsLibrary(true);
    world.model->setShowsLibrary(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(world.model->showsLibrary());
    EXPECT_TRUE(Preferences(world.preferencesFile()).showsLibrary());
    // A change made elsewhere (the recordings editor's switch) reaches the model too.
    world.preferences->setShowsLibrary(false);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(world.model->showsLibrary());
}

// Text is typed while the caption editor or the library search holds the focus, or a caption is being typed.
TEST(ScreenshotEditorState, IsTypingTable)
{
    struct Case {
        bool editingText;
        bool searching;
        bool caption;
        bool typing;
    };
    const Case cases[] = {
        { false, false, false, false },
        { true, false, false, true },
        { false, true, false, true },
        { false, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.editingText << c.searching << c.caption);
        EditorWorld world;
        world.model->setEditingText(c.editingText);
        world.model->setSearchingLibrary(c.searching);
        if (c.caption)
            world.model->setEditingCaption(QUuid::createUuid());
        EXPECT_EQ(world.model->isTyping(), c.typing);
    }
}

// A canvas worth keeping that cannot be saved before another replaces it stays open, and the editor says so by
// name with the system's reason.
TEST(ScreenshotEditorState, AFailedSaveIsAnAlertNamingTheCanvas)
{
    EditorWorld world;
    RecordingPrompter prompter;
    world.addImage(QStringLiteral("one"));
    world.model->addCaption();
    world.settle();
    ScreenshotCanvas named = world.workspace->canvas();
    named.title = QStringLiteral("Release notes");
    world.workspace->setCanvas(named);
    world.base.blockFolder(named.id);

    const std::vector<ScreenshotItem> items = world.library->importFiles({ world.picture(QStringLiteral("next")) });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(world.workspace->open(items.front()));
    EXPECT_EQ(world.workspace->canvas().id, named.id);
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_EQ(prompter.alerts[0].text, QStringLiteral("\u201CRelease notes\u201D could not be saved."));
    EXPECT_FALSE(prompter.alerts[0].detail.isEmpty());
    EXPECT_EQ(prompter.alerts[0].severity, Prompter::Severity::warning);
}
