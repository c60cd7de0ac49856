/*
 * Checks copying, pasting and duplicating annotations in real editor windows, with the system
 * clipboard in between. A test opens one or two generated projects, selects annotations or puts a
 * payload on the clipboard, runs the command by key or by call, and reads the outcome from the
 * document's list, the selection, the notice and the undo stack. Clipboard changes are noticed
 * through the event loop, so after copying or writing a test waits for the commands to catch up; a
 * paste sent earlier could act on the former contents.
 */
#include "EditorTestKit.h"

#include "Annotations/AnnotationClipboard.h"
#include "Annotations/AnnotationClipboardCommands.h"
#include "Controls/Icons.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Playback/PreviewController.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineModel.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The box starts at x = 0.5, the base from which the tests measure the nudge of a copy. No id is
// set here, yet shapes are later looked up by id, so the tests rely on a default-made Annotation
// having one of its own.
Annotation shape(double start, double end, AnnotationKind kind = AnnotationKind::rectangle)
{
    Annotation annotation;
    annotation.kind = kind;
    annotation.start = start;
    annotation.end = end;
    annotation.from = { 0.5, 0.5 };
    annotation.to = { 0.7, 0.6 };
    return annotation;
}

// Editors on real windows over 60 s recordings, pasting through the X clipboard.
class AnnotationPasteTest : public testing::Test {
protected:
    // Runs anew for each test. The preferences live in the temporary folder, so a test neither
    // reads nor changes the user's own settings.
    void SetUp() override
    {
        Icons::install();
        m_preferences = std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Tavrin.conf")));
        m_controller
            = std::make_unique<EditorWindowController>(EditorServices(*m_preferences, documentServicesIn(m_folder)));
    }

    // Makes a recording of 600 frames at 10 fps, which is 60 s, and returns the window showing it,
    // or null if no window holds the document. Callers assert on the result before using it.
    EditorWindow* open(const QString& name, const std::vector<Annotation>& annotations = {})
    {
        RecordingProject project
            = indexedProject(m_folder.filePath(name + QStringLiteral(".tavrin")), { .frameCount = 600, .fps = 10 });
        project.edits.annotations = annotations;
        // The annotations are saved to the manifest before the project is presented, so they are
        // part of its starting state and not an edit that could be undone.
        project.saveManifest();
        ProjectDocument* document = m_controller->present(project);
        for (EditorWindow* window : m_controller->windows())
            if (window->document() == document) {
                // The preview controller appears some time after the window does, and seek() uses
                // it without a check.
                EXPECT_TRUE(waitTurningEvents([&] { return window->model()->controller() != nullptr; }, 30));
                return window;
            }
        return nullptr;
    }
    // Reached through QObject parentage: the commands object has to be a child of the window's
    // timeline model.
    static AnnotationClipboardCommands& commands(EditorWindow* window)
    {
        return *window->model()->timeline()->findChild<AnnotationClipboardCommands*>();
    }
    // Returns the document's live list by reference, so a test that needs an earlier state must
    // take a copy before it edits.
    static const std::vector<Annotation>& list(EditorWindow* window)
    {
        return window->document()->project().edits.annotations;
    }
    static QString assets(EditorWindow* window)
    {
        return window->document()->project().path(RecordingProject::assetsFolder);
    }
    // The seek may finish later, so this waits until the preview reports the time asked for; a
    // paste before that would be placed around the old playhead.
    static bool seek(EditorWindow* window, double time)
    {
        PreviewController* preview = window->model()->controller();
        preview->seek(time);
        return waitTurningEvents([&] { return std::abs(preview->currentTime() - time) < 1e-6; });
    }
    // Writes the record to the clipboard and waits until the commands have seen the change.
    static void put(EditorWindow* window, const AnnotationClipboard& payload)
    {
        // The count is read before writing; read afterwards, it might already include the change,
        // and the wait would never see it rise.
        const quint64 before = commands(window).changeCount();
        payload.write(*QGuiApplication::clipboard());
        ASSERT_TRUE(waitTurningEvents([&] { return commands(window).changeCount() > before; }));
    }
    // The one annotation a paste or a duplicate selected.
    static Annotation placed(EditorWindow* window)
    {
        // Without a sole selected annotation the null id matches nothing, and the test gets a
        // reported failure and an empty Annotation instead of reading past the end of the list.
        const std::optional<QUuid> id = window->model()->selection().soleAnnotation();
        const auto found = std::ranges::find(list(window), id.value_or(QUuid()), &Annotation::id);
        EXPECT_NE(found, list(window).end()) << "no one annotation is selected";
        return found == list(window).end() ? Annotation() : *found;
    }
    static QString lastNotice(EditorWindow* window)
    {
        const auto& notice = window->model()->notices().notice();
        return notice ? notice->title : QStringLiteral("(none)");
    }

    // Members are destroyed in reverse order: first the controller with its windows, then the
    // preferences it was given, and last the folder that holds their files.
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<EditorWindowController> m_controller;
};

} // namespace

// A paste starts a second before the playhead, keeping its length, inside the output: playhead 10 → [9, 12],
// 0.5 → [0, 3], 59.5 → [57, 60]; longer than the output → all of it; of no length → 0.1 s. Each lands in the list
// by its start, after an annotation starting at the same time, and says so with Undo offered.
TEST_F(AnnotationPasteTest, PlacementAroundThePlayhead)
{
    const Annotation atNine = shape(9, 9.5);
    EditorWindow* window = open(QStringLiteral("Sixty"), { shape(5, 6), atNine, shape(30, 31) });
    ASSERT_TRUE(window);
    // The start is the playhead less 1 s, then moved to fit. At 59.5 it would be 58.5 and end at
    // 61.5, so it moves back to 57; at 0.5 it would be -0.5, so it becomes 0. The 90 s length is
    // cut to the 60 s of output.
    const struct {
        double playhead, length, start, end;
    } cases[] = {
        { 10, 3, 9, 12 },
        { 0.5, 3, 0, 3 },
        { 59.5, 3, 57, 60 },
        { 10, 90, 0, 60 },
        { 10, 0, 9, 9.1 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(seek(window, c.playhead));
        AnnotationClipboard payload;
        // The payload's own start of 20 must not show in the result; only its length counts, so 20
        // to 23 lands at 9 to 12 with the playhead at 10.
        payload.annotations = { shape(20, 20 + c.length) };
        put(window, payload);
        ASSERT_TRUE(commands(window).paste());
        EXPECT_NEAR(placed(window).start, c.start, 1e-9) << c.playhead << " " << c.length;
        EXPECT_NEAR(placed(window).end, c.end, 1e-9) << c.playhead << " " << c.length;
        // The pastes pile up in one list from case to case, so the order is checked against all
        // earlier ones as well.
        EXPECT_TRUE(std::ranges::is_sorted(list(window), {}, &Annotation::start)) << c.playhead << " " << c.length;
        EXPECT_EQ(lastNotice(window), QStringLiteral("Pasted the annotation"));
        EXPECT_TRUE(window->model()->notices().offersUndo());
    }
    // The first paste starts at 9 s too, and comes after the annotation that was there first.
    const auto nine = std::ranges::find(list(window), atNine.id, &Annotation::id);
    // The last case also starts at 9, but it goes behind the first paste, so the neighbour of the
    // original annotation is still the one that ends at 12.
    ASSERT_NE(nine + 1, list(window).end());
    EXPECT_EQ((nine + 1)->start, 9);
    EXPECT_NEAR((nine + 1)->end, 12, 1e-9);
}

// One annotation pasted three times is nudged one, two, three steps; a new copy starts again at one. Duplicate
// nudges one step and leaves the clipboard as another program sees it. One Ctrl+Z takes a whole paste away.
TEST_F(AnnotationPasteTest, PastesFanOutAndDuplicateLeavesTheClipboard)
{
    const Annotation box = shape(1, 4);
    const Annotation other = shape(2, 3, AnnotationKind::ellipse);
    EditorWindow* window = open(QStringLiteral("Fan"), { box, other });
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    EditorModel& model = *window->model();
    model.setSelection(TimelineSelection::annotation(box.id));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitTurningEvents([&] { return commands(window).canPaste(); }));

    // The steps count from the copied box, giving 0.52, 0.54 and 0.56. The clipboard does not
    // change between these pastes, so there is nothing to wait for.
    for (int step = 1; step <= 3; ++step) {
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_NEAR(placed(window).from.x(), 0.5 + 0.02 * step, 1e-9) << step;
    }
    // Each paste selects its own result, so the original has to be selected again; copying the
    // third paste instead would give 0.56 + 0.02 = 0.58.
    model.setSelection(TimelineSelection::annotation(box.id));
    // canPaste() is already true from the first copy and cannot tell when the second has arrived,
    // so the change count is used.
    const quint64 before = commands(window).changeCount();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitTurningEvents([&] { return commands(window).changeCount() > before; }));
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_NEAR(placed(window).from.x(), 0.52, 1e-9) << "a new copy starts again at one step";

    // TARGETS asks the clipboard's owner for the formats it offers. Asking through xclip shows
    // what a separate process gets, not what Qt holds inside this one.
    const QString targets = xclipOutput({ QStringLiteral("-t"), QStringLiteral("TARGETS") });
    EXPECT_TRUE(targets.contains(AnnotationClipboard::mimeType())) << targets.toStdString();
    const QByteArray held = QGuiApplication::clipboard()->mimeData()->data(AnnotationClipboard::mimeType());
    model.setSelection(TimelineSelection::annotation(other.id));
    const size_t count = list(window).size();
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(list(window).size(), count + 1);
    // The clipboard still holds the rectangle, so an ellipse proves that the duplicate was made
    // from the selection.
    EXPECT_EQ(placed(window).kind, AnnotationKind::ellipse);
    EXPECT_NEAR(placed(window).from.x(), 0.52, 1e-9);
    EXPECT_EQ(xclipOutput({ QStringLiteral("-t"), QStringLiteral("TARGETS") }), targets);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(AnnotationClipboard::mimeType()), held);

    model.setSelection(TimelineSelection::annotations({ box.id, other.id }));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitTurningEvents([&] { return commands(window).changeCount() > before + 1; }));
    // A copy, not a reference, since the paste and the undo both change the live list.
    const std::vector<Annotation> beforePaste = list(window);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(list(window).size(), beforePaste.size() + 2);
    EXPECT_EQ(lastNotice(window), QStringLiteral("Pasted 2 annotations"));
    // A single undo must remove both annotations; comparing whole lists also checks that order and
    // contents are restored.
    window->document()->undoStack()->undo();
    EXPECT_EQ(list(window), beforePaste);
}

// Subtitles come back as plain text annotations; an image pasted into another project brings its file under a
// new name, or is not placed when its file cannot be written; a canvas's payload and one naming a file outside
// the assets folder place and write nothing.
TEST_F(AnnotationPasteTest, WhatAPasteBringsAndRefuses)
{
    Annotation caption = shape(1, 3, AnnotationKind::text);
    caption.isSubtitle = true;
    caption.text = QStringLiteral("open the settings");
    Annotation picture = shape(1, 3, AnnotationKind::image);
    picture.imageAsset = QStringLiteral("a.png");
    EditorWindow* source = open(QStringLiteral("Source"), { caption, picture });
    ASSERT_TRUE(source);
    QDir().mkpath(assets(source));
    QFile file(QDir(assets(source)).filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PNGBYTES");
    // Closed before copying, so that the bytes are on disk when the asset is read.
    file.close();
    EditorWindow* target = open(QStringLiteral("Target"));
    ASSERT_TRUE(target);

    source->model()->setSelection(TimelineSelection::annotations({ caption.id, picture.id }));
    ASSERT_TRUE(commands(source).copy());
    // The copy was made in the other window; the target's commands have to notice it through the
    // shared clipboard.
    ASSERT_TRUE(waitTurningEvents([&] { return commands(target).canPaste(); }));
    ASSERT_TRUE(commands(target).paste());
    ASSERT_EQ(list(target).size(), 2u);
    // Both annotations start at 1 s in the source, and their order survives the paste: the caption
    // first, then the picture.
    EXPECT_FALSE(list(target)[0].isSubtitle);
    EXPECT_EQ(list(target)[0].kind, AnnotationKind::text);
    EXPECT_EQ(list(target)[0].text, caption.text);
    ASSERT_TRUE(list(target)[1].imageAsset);
    EXPECT_NE(*list(target)[1].imageAsset, QStringLiteral("a.png"));
    QFile copy(QDir(assets(target)).filePath(*list(target)[1].imageAsset));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("PNGBYTES"));

    // A file where the assets folder should be: the image cannot be written, so it is not placed.
    ASSERT_TRUE(QDir(assets(target)).removeRecursively());
    // A plain file now has the folder's path, so the folder cannot be created nor a file written
    // inside it.
    QFile blocker(assets(target));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The paste still succeeds because the text half can be placed: two annotations from before
    // plus one make three.
    ASSERT_TRUE(commands(target).paste());
    ASSERT_EQ(list(target).size(), 3u);
    EXPECT_EQ(list(target)[2].kind, AnnotationKind::text);
    EXPECT_EQ(lastNotice(target), QStringLiteral("Could not paste the image"));
    EXPECT_FALSE(target->model()->notices().notice()->detail.isEmpty());

    AnnotationClipboard canvas;
    canvas.space = AnnotationClipboard::Space::canvas;
    canvas.annotations = { shape(1, 2) };
    put(target, canvas);
    // True although nothing is placed: the command has dealt with the clipboard by showing a
    // notice.
    EXPECT_TRUE(commands(target).paste());
    EXPECT_EQ(list(target).size(), 3u);
    EXPECT_EQ(lastNotice(target), QStringLiteral("Copied from a screenshot"));

    AnnotationClipboard escaping;
    Annotation outside = shape(1, 2, AnnotationKind::image);
    // Followed from the assets folder, this name climbs one level above it and ends at a file
    // called x.
    outside.imageAsset = QStringLiteral("a.png/../../x");
    escaping.annotations = { outside };
    // The bytes travel under the same name, so accepting the payload would leave a file that the
    // checks below can find.
    escaping.assets = { { QStringLiteral("a.png/../../x"), QByteArray("OUTSIDE") } };
    put(source, escaping);
    const QStringList before = QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_FALSE(commands(source).paste());
    EXPECT_EQ(list(source).size(), 2u);
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // The listing above covers only the top level; this walk looks through every subfolder for a
    // file named x.
    for (QDirIterator it(m_folder.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        EXPECT_NE(it.next().section(u'/', -1), QStringLiteral("x"));
}

// Without annotations on the clipboard, Ctrl+V adds the picture it holds at the centre of the frame.
TEST_F(AnnotationPasteTest, APictureOnTheClipboardIsAddedAtTheCentre)
{
    EditorWindow* window = open(QStringLiteral("Picture"));
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    // Plain text first empties the paste key, whatever an earlier test left on the clipboard, so
    // the later wait can only end because of the picture.
    QGuiApplication::clipboard()->setText(QStringLiteral("words only"));
    ASSERT_TRUE(waitTurningEvents([&] { return window->view()->pasteKey().isEmpty(); }));

    // 40 by 20 pixels gives the aspect of 2.0 expected below.
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(waitTurningEvents([&] { return !window->view()->pasteKey().isEmpty(); }));
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitTurningEvents([&] { return !list(window).empty(); }, 60)) << "the picture is decoded, then added";
    ASSERT_EQ(list(window).size(), 1u);
    const Annotation& added = list(window).front();
    EXPECT_EQ(added.kind, AnnotationKind::image);
    // The middle of the two corners is compared, so the check holds whatever width the image is
    // given.
    EXPECT_NEAR((added.from.x() + added.to.x()) / 2, 0.5, 1e-9);
    EXPECT_NEAR(added.imageAspect, 2.0, 1e-9);
    ASSERT_TRUE(added.imageAsset);
    EXPECT_TRUE(QFileInfo::exists(QDir(assets(window)).filePath(*added.imageAsset)));
    EXPECT_EQ(window->document()->undoStack()->undoText(), QStringLiteral("Add Image"));
}
