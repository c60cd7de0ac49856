/*
 * Runs the editor in real windows over temporary projects and checks what a dropped file, a
 * deleted recording and a notice do to the document. The fixture writes an indexed project and
 * presents it, and the drop helpers send drag events straight to the preview area. A movie or
 * image file then goes through a question dialog, or directly into the edit on the timeline or the
 * empty placeholder. Imports finish on later event turns, so the tests wait for the document to
 * change before they read it. The last tests also exercise the deletion texts and the notice view
 * on their own.
 */
#include "Editor/EditorDrops.h"
#include "EditorTestKit.h"

#include "Controls/Icons.h"
#include "DropDialogs/DropChoiceDialog.h"
#include "Editor/DeleteRecordingSheet.h"
#include "Editor/EditorAutomation.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorNotices.h"
#include "Editor/EditorNoticeView.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Project/ProjectDocument.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WholeWords.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelineView.h"
#include "ToolStrip/ToolButton.h"
#include "ToolStrip/ToolStrip.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoCommand>
#include <QUndoStack>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Answers each request with "nothing chosen" before the call returns, so a test that opens a
// prompt by accident carries on instead of waiting for a user.
class SilentPrompter : public Prompter {
public:
    void alert(QWidget*, const Alert&, std::function<void(int)> answer) override { answer(-1); }
    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        answer(std::nullopt);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
};

// Each test gets a fresh folder, preferences file and controller. The prompter is installed as a
// plain pointer to a member, so it has to be taken out again before the fixture dies.
class EditorDropsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        Icons::install();
        // Installed before the controller exists, so an editor never runs here without a prompter
        // that answers by itself.
        Prompter::install(&m_prompter);
        m_preferences = std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Tavrin.conf")));
        EditorServices services(*m_preferences, documentServicesIn(m_folder));
        // Replaces the opener for images with one that notes the path and reports failure, so a
        // test can see what was handed over without a screenshot window opening.
        services.dropOpeners.openImage = [this](const QString& path) {
            m_openedImages << path;
            return false;
        };
        // The services are moved away here, so the openers have to be set before this line. The
        // lambda captures the fixture, which outlives the controller.
        m_controller = std::make_unique<EditorWindowController>(std::move(services));
    }
    void TearDown() override
    {
        // The controller goes first, while the prompter is still installed and the preferences it
        // was given still exist. Only then is the pointer to the prompter cleared.
        m_controller.reset();
        Prompter::install(nullptr);
    }

    // An open editor over "<name>.tavrin", 12 s at 10 fps, 64 × 48, its preview ready.
    EditorWindow* open(const QString& name, const std::function<void(RecordingProject&)>& change = {})
    {
        RecordingProject project
            = indexedProject(m_folder.filePath(name + QStringLiteral(".tavrin")), { .frameCount = 120, .fps = 10 });
        project.render = RenderSettings::plain();
        // The change runs before the manifest is saved and the project presented, so the file on
        // disk and the open document both start from the changed project.
        if (change)
            change(project);
        project.saveManifest();
        ProjectDocument* document = m_controller->present(project);
        // present() gives back the document and not its window, so the window is found by
        // comparing document pointers.
        for (EditorWindow* window : m_controller->windows())
            if (window->document() == document) {
                // ASSERT macros return without a value and cannot stand in a function that returns
                // a pointer. These are EXPECTs, so a window that was slow to appear is reported
                // and still returned; null means only that no window holds the document.
                EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
                EXPECT_TRUE(waitTurningEvents([&] { return !window->model()->isPreparing(); }, 30));
                return window;
            }
        return nullptr;
    }

    // Writes a movie into the test's folder at 10 fps, so the length in seconds is frames / 10: 42
    // frames make 4.2 s.
    QString movie(const QString& name, int frames)
    {
        const QString path = m_folder.filePath(name);
        writeMovie(path, { .frameCount = frames, .fps = 10 });
        return path;
    }

    // Drops the files on the centre of the window's preview, as a drag from a file manager would.
    static void dropOnPreview(EditorWindow* window, const QList<QUrl>& files)
    {
        QMimeData data;
        data.setUrls(files);
        dropOnPreview(window, data);
    }
    // Takes the data itself, so a test can also drop bytes or an image object that has no URL.
    // sendEvent returns only after the handler has run, so data on the caller's stack lives long
    // enough for both events.
    static void dropOnPreview(EditorWindow* window, QMimeData& data)
    {
        EditorStage& stage = *window->view()->stage();
        // With no recording the preview rectangle is empty and its centre would mean nothing, so
        // the drop is aimed at the middle of the placeholder instead.
        const QRectF target
            = stage.previewRect().isEmpty() ? QRectF(stage.emptyProjectView()->geometry()) : stage.previewRect();
        // The enter event comes first, as in a real drag, where a widget has to accept the drag
        // before it is given the drop.
        QDragEnterEvent enter(target.center().toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(stage.previewArea(), &enter);
        QDropEvent drop(target.center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(stage.previewArea(), &drop);
    }

    // Waits until the dialog is there and visible, since it does not have to appear within the
    // drop event. The outcome of the wait is not checked here: the result may be null, so callers
    // assert on it.
    static DropChoiceDialog* dialogOf(EditorWindow* window)
    {
        waitTurningEvents([&] { return window->drops()->dialog() && window->drops()->dialog()->isVisible(); });
        return window->drops()->dialog();
    }

    // Declared first and so destroyed last: the folder is removed only after the members whose
    // files lie in it are gone.
    QTemporaryDir m_folder;
    SilentPrompter m_prompter;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<EditorWindowController> m_controller;
    QStringList m_openedImages;
};

} // namespace

// A movie dropped on the preview asks first; Return adds it at the end as one step "Add Clip".
TEST_F(EditorDropsTest, AMovieChosenForAddBecomesTheLastClip)
{
    EditorWindow* window = open(QStringLiteral("Add"));
    ASSERT_TRUE(window);
    const QString clip = movie(QStringLiteral("Talk.mov"), 42);
    dropOnPreview(window, { QUrl::fromLocalFile(clip) });
    DropChoiceDialog* dialog = dialogOf(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), window);
    EXPECT_EQ(dialog->drop().summary.name, QStringLiteral("Talk.mov"));
    // The location is a fraction of the preview and not a pixel position, so a drop on the centre
    // reads as about 0.5.
    EXPECT_NEAR(dialog->drop().location.x(), 0.5, 0.02);
    keepGrab(dialog->grab().toImage(), QStringLiteral("editor-drop-choice.png"));
    QTest::keyClick(dialog, Qt::Key_Return);
    // The drop stops being pending as soon as it is answered, while the import itself still runs;
    // the second segment appears only after further event turns.
    EXPECT_FALSE(window->drops()->pending());
    ProjectDocument& document = *window->document();
    ASSERT_TRUE(waitTurningEvents([&] { return document.project().edits.cuts.segments.size() == 2; }, 60));
    const ClipSegment& added = document.project().edits.cuts.segments.back();
    EXPECT_TRUE(added.source);
    // 42 frames at 10 fps are 4.2 s, and with the 12 s recording that makes 16.2 s. The tolerance
    // of 0.11 allows for one frame of 0.1 s.
    EXPECT_NEAR(added.outputLength(), 4.2, 0.11);
    EXPECT_NEAR(document.project().outputDuration(), 16.2, 0.11);
    EXPECT_EQ(document.undoStack()->undoText(), QStringLiteral("Add Clip"));
    EXPECT_TRUE(waitTurningEvents([&] { return !window->model()->notices().notice(); }))
        << "the progress notice goes with the job";

    // The timeline does not ask: the movie goes in where it is dropped.
    TimelineLanes* lanes = window->view()->stage()->timelineView()->lanes();
    // These events go to the lanes directly, because dropOnPreview always aims at the preview
    // area.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(clip) });
    QDragEnterEvent enter(lanes->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lanes, &enter);
    QDropEvent drop(lanes->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lanes, &drop);
    EXPECT_FALSE(window->drops()->dialog());
    // At least three segments are asked for, not exactly three, so the check does not depend on
    // how the clips are divided around the insertion point. The total pins the result: 12 + 4.2 +
    // 4.2 = 20.4 s, with room for a frame from each of the two imported movies.
    ASSERT_TRUE(waitTurningEvents([&] { return document.project().edits.cuts.segments.size() >= 3; }, 60));
    EXPECT_NEAR(document.project().outputDuration(), 20.4, 0.21);
    EXPECT_EQ(document.undoStack()->undoText(), QStringLiteral("Add Clip"));
}

// A tour's request to close the sheets gives up the drop being asked about: the dialog closes, nothing is added.
TEST_F(EditorDropsTest, ATourRequestClosesTheDropDialog)
{
    EditorWindow* window = open(QStringLiteral("Tour"));
    ASSERT_TRUE(window);
    EditorAutomation::Request drop;
    // The request carries only a file and no position; the drop is expected to land at the centre
    // all the same.
    drop.dropFile = QUrl::fromLocalFile(movie(QStringLiteral("onboarding.mov"), 42));
    EditorAutomation::shared().setRequest(drop);
    // A QPointer turns null when the dialog is deleted. The wait below can therefore ask about it
    // after closing, whether the dialog is destroyed or merely hidden.
    QPointer<DropChoiceDialog> dialog = dialogOf(window);
    ASSERT_TRUE(dialog);
    EXPECT_NEAR(dialog->drop().location.x(), 0.5, 0.02);

    EditorAutomation::Request close;
    close.closeSheets = true;
    EditorAutomation::shared().setRequest(close);
    // Checked without turning events: the drop is given up within setRequest, and only the
    // dialog's disappearance may take longer.
    EXPECT_FALSE(window->drops()->pending());
    EXPECT_TRUE(waitTurningEvents([&] { return !dialog || !dialog->isVisible(); })) << "the dialog stays open";
    EXPECT_FALSE(window->document()->isDirty());
    // The automation object is shared and outlives this fixture, so the request is cleared to keep
    // it from reaching windows opened by later tests.
    EditorAutomation::shared().setRequest(std::nullopt);
}

// Escape imports nothing; an image added lands centred on the drop point, stored under the URL's extension;
// a file that cannot be read is told; an image the screenshots cannot open leaves nothing behind.
TEST_F(EditorDropsTest, ResolvingImagesFailuresAndCancel)
{
    EditorWindow* window = open(QStringLiteral("Images"));
    ASSERT_TRUE(window);
    ProjectDocument& document = *window->document();
    // The upper-case extension is deliberate input: the stored asset is expected to end in ".png"
    // further down.
    const QString png = m_folder.filePath(QStringLiteral("Shot.PNG"));
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    writeFile(png, encodedPicture(picture, "png"));

    dropOnPreview(window, { QUrl::fromLocalFile(png) });
    DropChoiceDialog* dialog = dialogOf(window);
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(window->drops()->pending());
    EXPECT_FALSE(document.isDirty());

    // Builds the drop by hand and resolves it without a dialog, which allows an exact, off-centre
    // location.
    PendingDrop drop;
    drop.url = QUrl::fromLocalFile(png);
    drop.summary.kind = ClipImport::Kind::image;
    drop.location = QPointF(0.25, 0.6);
    window->drops()->resolve(drop, DropChoice::add);
    ASSERT_TRUE(waitTurningEvents([&] { return !document.project().edits.annotations.empty(); }, 60));
    ASSERT_EQ(document.project().edits.annotations.size(), 1u);
    const Annotation& image = document.project().edits.annotations[0];
    EXPECT_EQ(image.kind, AnnotationKind::image);
    ASSERT_TRUE(image.imageAsset);
    EXPECT_TRUE(image.imageAsset->endsWith(QStringLiteral(".png")));
    // 200 × 100 pixels give an aspect of 2.
    EXPECT_DOUBLE_EQ(image.imageAspect, 2);
    // The annotation is stored as two corners, so the drop point is compared with their midpoint:
    // (from + to) / 2 has to be (0.25, 0.6).
    EXPECT_NEAR((image.from.x() + image.to.x()) / 2, 0.25, 1e-9);
    EXPECT_NEAR((image.from.y() + image.to.y()) / 2, 0.6, 1e-9);
    EXPECT_TRUE(QFile::exists(document.project().url + QStringLiteral("/assets/") + *image.imageAsset));

    // A PDF: the summary fails, no dialog, the notice names the file.
    const QString pdf = m_folder.filePath(QStringLiteral("x.pdf"));
    // The bytes start like a PDF and hold no picture or movie, so reading the summary fails before
    // there is anything to ask about.
    writeFile(pdf, QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n"));
    window->model()->fileDropped(QUrl::fromLocalFile(pdf), QPointF(0.5, 0.5));
    ASSERT_TRUE(waitTurningEvents([&] { return window->model()->notices().notice().has_value(); }));
    // A copy, so the checks below read one and the same notice whatever the editor shows next.
    const EditorNotice notice = *window->model()->notices().notice();
    EXPECT_EQ(notice.style, EditorNotice::Style::error);
    EXPECT_EQ(notice.title, QStringLiteral("Couldn't import “x.pdf”"));
    EXPECT_EQ(notice.detail, QStringLiteral("The file is damaged or uses a codec we can't read."));
    EXPECT_EQ(notice.lifetime, 6);
    EXPECT_FALSE(window->drops()->pending());

    // Opened on its own: handed to the screenshots, which refuse it; nothing else happens.
    const auto steps = document.undoStack()->count();
    // The drop still has the kind image from above, so opening it on its own goes to the image
    // opener even though the URL now names the PDF.
    drop.url = QUrl::fromLocalFile(pdf);
    window->drops()->resolve(drop, DropChoice::openNew);
    EXPECT_EQ(m_openedImages, QStringList { pdf });
    // Compared with the count taken just before, since the image added earlier has already put a
    // step on the stack.
    EXPECT_EQ(document.undoStack()->count(), steps);
    EXPECT_EQ(m_controller->windows().size(), 1u);
}

// Picture data dropped without a file is added as the bytes it came as: an animated GIF stays an animation (shown
// over the frame, not pinned to the zoomed content); a picture offered only as an image object becomes a still PNG.
TEST_F(EditorDropsTest, PictureDataDroppedWithoutAFileKeepsItsFormat)
{
    EditorWindow* window = open(QStringLiteral("Data"));
    ASSERT_TRUE(window);
    ProjectDocument& document = *window->document();
    // The frames are 40 × 20, which gives the aspect 2 expected below; the 30 × 30 image object
    // gives 1. The two cases cannot be mistaken for each other.
    const QByteArray gif = animatedGif({ 40, 20 }, { Qt::red, Qt::green, Qt::blue });
    QImage rendered(30, 30, QImage::Format_RGB32);
    rendered.fill(Qt::darkCyan);
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        const char* extension;
        bool animated;
        double aspect;
    };
    const Case cases[] = {
        { "animated GIF bytes", [&](QMimeData& data) { data.setData(QStringLiteral("image/gif"), gif); }, ".gif",
            true, 2 },
        { "an image object", [&](QMimeData& data) { data.setImageData(rendered); }, ".png", false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        // Both cases use the same document, so the second starts with the annotation of the first.
        // Only the growth by one counts.
        const size_t before = document.project().edits.annotations.size();
        dropOnPreview(window, data);
        ASSERT_TRUE(
            waitTurningEvents([&] { return document.project().edits.annotations.size() == before + 1; }, 30));
        // An added picture becomes the sole selection. The test takes its id from there and does
        // not rely on where in the list it was put.
        const std::optional<QUuid> added = window->model()->selection().soleAnnotation();
        ASSERT_TRUE(added);
        const auto image = std::ranges::find(document.project().edits.annotations, *added, &Annotation::id);
        ASSERT_NE(image, document.project().edits.annotations.end());
        ASSERT_TRUE(image->imageAsset);
        EXPECT_TRUE(image->imageAsset->endsWith(QLatin1String(c.extension))) << image->imageAsset->toStdString();
        EXPECT_EQ(image->anchoredToContent, !c.animated);
        EXPECT_DOUBLE_EQ(image->imageAspect, c.aspect);
        QFile stored(document.project().url + QStringLiteral("/assets/") + *image->imageAsset);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        // Only the GIF has bytes to compare with: the image object is encoded on the way in, so
        // the test holds no original file for it.
        if (c.animated) {
            EXPECT_EQ(stored.readAll(), gif);
        }
    }
}

// The sheet shows also with no dependents; Delete leaves the placeholder and an undo notice; Undo restores
// the edit in one step; Cancel changes nothing; a movie dropped on the placeholder is added at 0 at once.
TEST_F(EditorDropsTest, DeletingTheRecordingAndDroppingOnThePlaceholder)
{
    EditorWindow* window = open(QStringLiteral("Delete"));
    ASSERT_TRUE(window);
    EditorModel& model = *window->model();
    ProjectDocument& document = *window->document();
    // A full copy of the edit. Comparing against it later shows that nothing at all has changed,
    // ids included, not just that the clip is back.
    const EditState before = document.project().edits;
    const QUuid clip = before.cuts.segments[0].id;

    model.askToDelete(clip);
    ASSERT_TRUE(waitTurningEvents([&] { return window->deletionSheet() && window->deletionSheet()->isVisible(); }));
    EXPECT_EQ(window->deletionSheet()->windowModality(), Qt::WindowModal);
    // Escape clears the pending deletion in the model at once, so the same clip can be asked about
    // again below.
    QTest::keyClick(window->deletionSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model.deletion());
    EXPECT_EQ(document.project().edits, before);

    model.askToDelete(clip);
    ASSERT_TRUE(waitTurningEvents([&] { return window->deletionSheet() && window->deletionSheet()->isVisible(); }));
    expectEveryWrappedLineWhole(*window->deletionSheet(), QStringLiteral("delete-recording-sheet.png"));
    QTest::keyClick(window->deletionSheet(), Qt::Key_Return);
    EXPECT_FALSE(model.deletion());
    EXPECT_TRUE(document.project().edits.cuts.segments.empty());
    ASSERT_TRUE(model.notices().notice());
    EXPECT_EQ(model.notices().notice()->title, QStringLiteral("Recording deleted"));
    EditorStage& stage = *window->view()->stage();
    ASSERT_TRUE(waitTurningEvents([&] { return stage.emptyProjectView()->isVisible(); }));
    keepGrab(window->grab().toImage(), QStringLiteral("editor-placeholder.png"));
    QStringList titles;
    for (const QPushButton* button : stage.emptyProjectView()->findChildren<QPushButton*>())
        titles << button->text();
    EXPECT_EQ(titles,
        (QStringList {
            QStringLiteral("New screen recording"), QStringLiteral("New screenshot"), QStringLiteral("Import…") }));
    // The dashed outline: light dashes with gaps along the top edge, inside the placeholder's corners.
    const QImage area = stage.previewArea()->grab().toImage();
    // The grabbed image is in device pixels while widget geometry is in logical ones. At a scale
    // of 2, logical column 100 is read at pixel 200.
    const double scale = area.width() / double(stage.previewArea()->width());
    const QRect outline = stage.emptyProjectView()->geometry();
    int light = 0;
    int dark = 0;
    // Walks along the top edge, leaving out 20 pixels at either end for the corners. The 0.75
    // stays within the first logical row: for top = 10 it reads row 10 at scale 1 and row 21 at
    // scale 2. Each sample counts as light or dark by its lightness.
    for (int x = outline.left() + 20; x < outline.right() - 20; ++x)
        ++(QColor(area.pixel(int(x * scale), int((outline.top() + 0.75) * scale))).lightness() > 40 ? light : dark);
    // Both counts have to pass 10: a missing outline would leave no light samples, and a solid one
    // no dark samples.
    EXPECT_GT(light, 10);
    EXPECT_GT(dark, 10);
    // The undo is done through the notice's own button, and a single click has to bring back the
    // whole edit.
    QTest::mouseClick(stage.noticeView()->button(), Qt::LeftButton);
    EXPECT_EQ(document.project().edits, before);

    // Delete again, then a movie dropped on the placeholder: it is the project's first clip, without asking.
    model.askToDelete(clip);
    ASSERT_TRUE(waitTurningEvents([&] { return window->deletionSheet() && window->deletionSheet()->isVisible(); }));
    // Undo restored the clip under its old id, so the id still names it. This time the sheet is
    // confirmed with its button and not the Return key.
    QTest::mouseClick(window->deletionSheet()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitTurningEvents([&] { return stage.emptyProjectView()->isVisible(); }));
    // 20 frames at 10 fps make the 2 s expected below. The recording is gone, so this clip alone
    // is the length of the project.
    dropOnPreview(window, { QUrl::fromLocalFile(movie(QStringLiteral("First.mov"), 20)) });
    EXPECT_FALSE(window->drops()->dialog());
    ASSERT_TRUE(waitTurningEvents([&] { return document.project().edits.cuts.segments.size() == 1; }, 60));
    EXPECT_TRUE(document.project().edits.cuts.segments[0].source);
    EXPECT_NEAR(document.project().outputDuration(), 2, 0.11);
    EXPECT_FALSE(window->drops()->dialog());
}

// The explanation's phrases, verb and bold runs.
TEST(DeleteRecordingSheet, ExplanationNamesWhatGoesWithTheClip)
{
    // The flag decides whether each item is wrapped in ** for bold; an empty list gives an empty
    // string, never a stray "and".
    EXPECT_EQ(RecordingDeletion::list({}, true), QString());
    EXPECT_EQ(RecordingDeletion::list({ QStringLiteral("a") }, true), QStringLiteral("**a**"));
    EXPECT_EQ(RecordingDeletion::list({ QStringLiteral("a"), QStringLiteral("b") }, false), QStringLiteral("a and b"));
    EXPECT_EQ(RecordingDeletion::list({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, false),
        QStringLiteral("a, b and c"));
    struct Case {
        int zooms, annotations, subtitles;
        const char* clause;
    };
    // The verb follows the whole list: one zoom "is" deleted, while two annotations, or one zoom
    // and one annotation, "are". Subtitles are named without their number, so 3 and 4 read the
    // same. With nothing to name, the clause drops out entirely.
    const Case cases[] = {
        { 0, 0, 0, "" },
        { 1, 0, 0, ", so its **1 zoom** is deleted too" },
        { 1, 1, 0, ", so its **1 zoom** and **1 annotation** are deleted too" },
        { 0, 2, 0, ", so its **2 annotations** are deleted too" },
        { 0, 0, 4, ", so its **subtitles** are deleted too" },
        { 2, 1, 3, ", so its **2 zooms**, **1 annotation** and **subtitles** are deleted too" },
    };
    for (const Case& c : cases) {
        const RecordingDeletion deletion { QUuid::createUuid(), c.zooms, c.annotations, c.subtitles };
        EXPECT_EQ(deletion.explanation(),
            QStringLiteral("It's the base of this project") + QString::fromUtf8(c.clause)
                + QStringLiteral(". You can undo with Ctrl+Z."));
    }
    // This test has no fixture, so it installs the icons itself before it builds the sheet.
    Icons::install();
    const RecordingDeletion deletion { QUuid::createUuid(), 2, 1, 3 };
    DeleteRecordingSheet sheet(deletion);
    keepGrab(sheet.grab().toImage(), QStringLiteral("delete-recording-sheet-dependents.png"));
    // The label holds rich text. Passing it through a document strips the markup, so the wording
    // is compared here and the bold runs separately below.
    QTextDocument shown;
    shown.setHtml(sheet.explanationLabel()->text());
    EXPECT_EQ(shown.toPlainText().trimmed(),
        QStringLiteral("It's the base of this project, so its 2 zooms, 1 annotation and subtitles are deleted too. "
                       "You can undo with Ctrl+Z."));
    EXPECT_TRUE(sheet.explanationLabel()->text().contains(QStringLiteral("font-weight:700")))
        << sheet.explanationLabel()->text().toStdString();
    // The title uses the same phrases as the explanation but without the bold marks.
    EXPECT_EQ(deletion.deletedTitle(), QStringLiteral("Recording deleted, with 2 zooms, 1 annotation and subtitles"));
}

// The notice's control follows its style: Cancel only with a cancel action, OK on an error, the undo button
// alone, nothing on a success.
TEST(EditorNoticeViewStyles, TheControlFollowsTheStyle)
{
    Icons::install();
    QUndoStack stack;
    // The stack takes ownership of the command, and pushing it moves the index from 0 to 1. The
    // click at the end has to bring it back to 0.
    stack.push(new QUndoCommand(QStringLiteral("Delete Recording")));
    EditorNotices notices(&stack, std::make_unique<ManualNoticeClock>());
    QWidget host;
    host.resize(640, 120);
    QPalette dark = host.palette();
    dark.setColor(QPalette::Window, Qt::black);
    host.setPalette(dark);
    host.setAutoFillBackground(true);
    // The view is a local with a parent, so it has to be declared after the host. Locals are
    // destroyed in reverse order, which lets the view leave its parent before the host deletes its
    // remaining children. The notices are likewise declared after the stack they point to.
    EditorNoticeView view(&notices, &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, 20000));
    struct Case {
        EditorNotice::Style style;
        bool cancellable;
        const char* control; // "" for none
    };
    // The undo case has to stay last: its notice is still showing after the loop, and the click
    // below presses that notice's button.
    const Case cases[] = {
        { EditorNotice::Style::info, false, "" },
        { EditorNotice::Style::info, true, "Cancel" },
        { EditorNotice::Style::success, false, "" },
        { EditorNotice::Style::error, false, "OK" },
        { EditorNotice::Style::undo, false, "Undo Ctrl+Z" },
    };
    for (const Case& c : cases) {
        EditorNotice notice;
        notice.style = c.style;
        notice.title = QStringLiteral("Recording deleted");
        // An empty function is enough: what makes the notice cancellable is that an action is set,
        // not what it does.
        if (c.cancellable)
            notice.onCancel = [] {};
        notices.show(notice);
        // isHidden reads the button's own flag, so the check holds right after show(), even while
        // the notice is still appearing.
        EXPECT_EQ(view.button()->isHidden(), QString::fromUtf8(c.control).isEmpty()) << c.control;
        if (!view.button()->isHidden()) {
            EXPECT_EQ(view.button()->text(), QString::fromUtf8(c.control));
        }
    }
    // The notice comes in gradually. Waiting for full presence puts a finished notice in the
    // picture and under the click.
    ASSERT_TRUE(waitTurningEvents([&] { return view.presence() == 1; }));
    keepGrab(host.grab().toImage(), QStringLiteral("notice-undo.png"));
    QTest::mouseClick(view.button(), Qt::LeftButton);
    EXPECT_EQ(stack.index(), 0) << "Undo undid the one step";
    EXPECT_FALSE(notices.notice());
}

// A picture cut in half reads as a picture by its header alone but decodes with its lower part blank. Dropped on the
// preview and added, or chosen with the strip's Image button, it is refused with the damaged notice naming it and
// nothing is stored or added; the whole file is added through either door.
TEST_F(EditorDropsTest, APictureCutShortIsRefusedByEveryImageDoor)
{
    EditorWindow* window = open(QStringLiteral("Cut"));
    ASSERT_TRUE(window);
    ProjectDocument& document = *window->document();
    EditorNotices& notices = window->model()->notices();
    const QString assets = document.project().url + QStringLiteral("/assets");
    // Counts the files in the asset folder afresh at each call; a folder that does not exist yet
    // counts as 0.
    const auto storedCount = [&] { return QDir(assets).entryList(QDir::Files).size(); };
    QImage picture(160, 80, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor::fromHsv((x * 7 + y * 13) % 360, 200, 60 + (x ^ y) % 190));
    struct Format {
        const char* extension;
        QByteArray whole;
    };
    const Format formats[] = {
        { "gif", animatedGif({ 160, 80 }, { Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray, Qt::white }) },
        { "png", encodedPicture(picture, "png") },
        { "jpg", encodedPicture(picture, "jpeg") },
    };
    RecordingPrompter prompter;
    ToolButton* imageButton = window->view()->toolStrip()->button(u'i');
    ASSERT_TRUE(imageButton);
    // Two ways to bring in the same file. Each only starts the import, and the loop below waits
    // for the outcome.
    const std::function<void(const QString&)> doors[] = {
        [&](const QString& path) {
            // A picture whose first frame does not read at all is refused before the dialog asks.
            dropOnPreview(window, { QUrl::fromLocalFile(path) });
            // Either a dialog or a notice ends the wait, since a cut file may be refused before or
            // after the question. An ASSERT in here leaves only the lambda, not the test.
            ASSERT_TRUE(waitTurningEvents([&] { return window->drops()->dialog() || notices.notice(); }, 30));
            if (DropChoiceDialog* dialog = window->drops()->dialog())
                QTest::keyClick(dialog, Qt::Key_Return);
        },
        [&](const QString& path) {
            // The answer has to be in place before the click that asks for a file.
            prompter.files = QStringList { path };
            QTest::mouseClick(imageButton, Qt::LeftButton);
        },
    };
    const char* doorNames[] = { "dropped and added", "chosen with the Image button" };
    for (const Format& format : formats) {
        for (int door = 0; door < 2; ++door) {
            SCOPED_TRACE(std::string(format.extension) + ", " + doorNames[door]);
            // Each round has its own names, such as "gif-0-cut.gif" and "gif-0.gif", so no round
            // meets a file left by another and the notice's title identifies the round.
            const QString name = QStringLiteral("%1-%2").arg(QLatin1String(format.extension)).arg(door);
            const QString cut = m_folder.filePath(name + QStringLiteral("-cut.") + QLatin1String(format.extension));
            writeFile(cut, format.whole.left(format.whole.size() / 2));
            // Taken afresh in each round, because every whole file accepted before has added one
            // annotation and one stored file.
            const size_t annotations = document.project().edits.annotations.size();
            const qsizetype stored = storedCount();
            // Clears the notice of the previous round. Otherwise the waits for a notice would be
            // met at once by the old one, and its title would be checked against the new file.
            notices.dismiss();
            doors[door](cut);
            ASSERT_TRUE(waitTurningEvents([&] { return notices.notice().has_value(); }, 30));
            EXPECT_EQ(notices.notice()->style, EditorNotice::Style::error);
            EXPECT_EQ(notices.notice()->title,
                QStringLiteral("Couldn't import \u201c%1\u201d").arg(QFileInfo(cut).fileName()));
            EXPECT_EQ(notices.notice()->detail, QStringLiteral("The file is damaged or uses a codec we can't read."));
            EXPECT_EQ(document.project().edits.annotations.size(), annotations);
            // A refused picture must not leave its file behind either, even though no annotation
            // would point to it.
            EXPECT_EQ(storedCount(), stored);

            const QString whole = m_folder.filePath(name + QLatin1Char('.') + QLatin1String(format.extension));
            writeFile(whole, format.whole);
            // Removes the error from the cut file, so that an error found at the end of the round
            // can only come from the whole one.
            notices.dismiss();
            doors[door](whole);
            ASSERT_TRUE(waitTurningEvents(
                [&] { return document.project().edits.annotations.size() == annotations + 1; }, 30));
            EXPECT_EQ(storedCount(), stored + 1);
            // Another notice, such as one about progress, may still be showing; only an error
            // counts against the whole file.
            EXPECT_FALSE(notices.notice() && notices.notice()->style == EditorNotice::Style::error);
        }
    }
}
