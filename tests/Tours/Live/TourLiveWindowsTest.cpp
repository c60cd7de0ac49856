/*
 * Runs the tour's window stage against a real application on a private X server and checks the
 * pictures and log lines it leaves. The fixture builds the application over temporary folders and
 * stages a project with one arrow and two clips. The stage receives a wait function from the test,
 * and that is the test's way in: it is called between the stage's steps, so it can note what the
 * editor shows or disturb a window. Afterwards the notes, found by the number of the wait, say
 * where in each picture to look. Failures arrive as thrown errors whose messages are compared word
 * for word.
 */
#include "Tours/TourLiveWindows.h"

#include "Annotations/AnnotationOverlay.h"
#include "Annotations/AnnotationOverlayModel.h"
#include "Annotations/CaptionEditor.h"
#include "App/AppDelegate.h"
#include "App/Desktop/OwnFolders.h"
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "DropDialogs/DropChoiceDialog.h"
#include "Editor/DeleteRecordingSheet.h"
#include "Editor/EditorAutomation.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Project/ProjectDocument.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/SingleInstance.h"
#include "Support/Error.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/EditFixtures.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"
#include "Tours/TourCamera.h"
#include "Tours/TourLog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Both constants are set while the program starts, in the order written here, so the server exists
// before anything is started on it. The compositing manager is not tried when the window manager
// fails.
PrivateXServer* const kServer = serverForTheApplication();
const bool kDesktop = kServer->startWindowManager() && kServer->startCompositingManager();

// Answers every alert with its default and asks nothing.
class QuietPrompter : public Prompter {
public:
    // Registers itself for as long as it lives. As a fixture member declared ahead of the
    // application, it is in place before the application is made.
    QuietPrompter() { Prompter::install(this); }
    ~QuietPrompter() override { Prompter::install(nullptr); }
    void alert(QWidget*, const Alert&, std::function<void(int)> answer) override { answer(-1); }
    // The answer is given before the call returns, with nothing chosen, so no test is left waiting
    // on a file panel.
    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        answer(std::nullopt);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
};

// What the editor showed at the end of each wait, for the probes of the pictures.
struct Seen {
    QList<QPoint> handles; // the selected shape's handles, global points
    QRect editor;          // the editor's frame
    QRect sheet;           // the delete-recording sheet's frame, when it showed
    QRect placeholder;     // the empty project's placeholder, global, when it showed
    bool dropDialog = false; // the drop dialog showed
};

// The running application in folders of the test's own, a staged project with an arrow, and the stage over them.
class TourLiveWindowsTest : public testing::Test {
protected:
    // A fatal failure here skips the test body but still runs `TearDown`, which copes with an
    // `app` that was never made.
    void SetUp() override
    {
        ASSERT_TRUE(kDesktop) << "openbox and xcompmgr";
        // The look the application starts with, as the tour's pictures show it.
        static const bool looked = (Icons::install(), applyApplicationLook(), true);
        (void)looked;
        ASSERT_TRUE(home.isValid() && runtime.isValid() && output.isValid() && scratch.isValid());
        // The claim comes before the application is made, because `AppDelegate` is handed the
        // instance; any other role ends the test here.
        ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
        // The temporary QSettings writes its file when it is destroyed at the end of this
        // statement, so the value is on disk before the application starts.
        QSettings(preferences.fileName(), QSettings::IniFormat)
            .setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
        app = std::make_unique<AppDelegate>(preferences, instance);

        // 120 frames at 10 a second make 12 s, the span given to the arrow and the end of the
        // second clip.
        staged = indexedProject(home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 120, .fps = 10 });
        Annotation pointer = annotation(0, 12);
        pointer.kind = AnnotationKind::arrow;
        pointer.color = { 1, 0, 0, 1 }; // red: the handles' white stands out
        pointer.from = { 0.3, 0.3 };
        pointer.to = { 0.6, 0.6 };
        arrow = pointer.id;
        staged.edits.annotations = { pointer };
        // The clips meet at 6.8 s, so no footage is cut out between them. The second plays its 5.2
        // s at double speed, in 2.6 s.
        ClipSegment first, second;
        first.end = 6.8;
        second.start = 6.8;
        second.end = 12;
        second.speed = 2;
        staged.edits.cuts.segments = { first, second };
        // Comes last so that the manifest written has the arrow and both clips in it.
        staged.saveManifest();
    }
    void TearDown() override
    {
        // The automation object is shared and outlives the fixture, so a request left by a stage
        // that threw would otherwise reach the next test's editor.
        EditorAutomation::shared().setRequest(std::nullopt);
        // Ends the application while the preferences, instance, prompter and folders it was built
        // on still exist.
        app.reset();
    }

    // Works on the running application's own model and windows, not on copies made for the test.
    // Pictures and log go to `output`, while `scratch` takes the stage's working files.
    TourLiveWindows stage(std::function<void(double)> wait)
    {
        return TourLiveWindows({ app->model(), app->editors(), app->screenshotWindow(), {} }, camera, log,
            scratch.path(), std::move(wait));
    }
    // Waits as the stage asks, turning the events, then notes what the editor shows.
    void settle(double seconds)
    {
        QTest::qWait(int(seconds * 1000));
        // The newest editor is the last in the list. With none open yet the note stays blank but
        // is still added, which keeps `seen[i]` the note of wait i.
        EditorWindow* editor = app->editors().windows().empty() ? nullptr : app->editors().windows().back();
        Seen now;
        if (editor) {
            now.editor = editor->frameGeometry();
            // With the overlay missing or hidden the list stays empty, which the full pass reads
            // as nothing being selected.
            if (auto* overlay = editor->findChild<AnnotationOverlay*>(); overlay && overlay->isVisible()) {
                // Only the two ends of an arrow are taken, so one selected arrow gives two points.
                // They are turned into global points because the pictures are placed by the
                // editor's global frame.
                for (const OverlayTarget& target : overlay->model()->targets())
                    if (target.kind == OverlayTarget::Kind::headHandle || target.kind == OverlayTarget::Kind::tailHandle)
                        now.handles << overlay->mapToGlobal(target.rect.center().toPoint());
            }
            // Left as an empty rectangle when the sheet is not visible; the test takes `isEmpty`
            // to mean that it never showed.
            if (DeleteRecordingSheet* sheet = editor->deletionSheet(); sheet && sheet->isVisible())
                now.sheet = sheet->frameGeometry();
            if (const auto* dialog = editor->findChild<DropChoiceDialog*>())
                now.dropDialog = dialog->isVisible();
            if (QWidget* empty = editor->view()->stage()->emptyProjectView(); empty && empty->isVisible())
                now.placeholder = QRect(empty->mapToGlobal(QPoint()), empty->size());
        }
        seen.push_back(now);
    }
    // A missing file gives a null image, so the caller's `isNull` check doubles as a check that
    // the picture was written.
    QImage picture(const QString& name) const { return QImage(output.filePath(name + QStringLiteral(".png"))); }
    QStringList logLines() const
    {
        // A log that cannot be opened reads as no lines, which then fails the comparison with the
        // expected ones.
        QFile file(output.filePath(QStringLiteral("tour.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The order of these members matters: folders, instance and preferences are built from the
    // temporary directories above them, and the camera from the log. They are destroyed in
    // reverse, so the directories go last.
    QTemporaryDir home;
    QTemporaryDir runtime;
    QTemporaryDir output;
    QTemporaryDir scratch;
    const OwnFolders folders { home };
    SingleInstance instance { QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")) };
    Preferences preferences { home.filePath(QStringLiteral("settings.ini")) };
    QuietPrompter prompter;
    std::unique_ptr<AppDelegate> app;
    TourLog log { output.filePath(QStringLiteral("tour.log")) };
    TourCamera camera { output.path(), log };
    RecordingProject staged;
    QUuid arrow;
    std::vector<Seen> seen;
};

// Gives the message of the error thrown, or a null string when the action finishes. Exceptions of
// other types pass through and fail the test.
QString failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

// PNG keeps pixels unchanged, so exact white can be asked for. A point outside the picture counts
// as no handle.
bool isHandle(const QImage& picture, QPoint centre)
{
    // The handle's white disc, over the red arrow's end.
    return picture.valid(centre) && picture.pixel(centre) == qRgb(255, 255, 255);
}

} // namespace

// A complete pass: the 15 pictures in order with the stage's two lines, each picture showing its state.
TEST_F(TourLiveWindowsTest, DrivesTheEditorAndPhotographsEveryWindow)
{
    const QString error = failure([&] { stage([&](double s) { settle(s); }).run(staged, arrow); });
    ASSERT_EQ(error, QString());
    const QStringList files { "window-editor", "window-drawing", "window-watermark", "window-logo", "window-gif",
        "window-export", "window-screenshots-mode", "window-back-to-recordings", "window-drop-dialog",
        "window-delete-confirm", "window-empty", "recorder-bar", "quick-export", "recovery-banner", "settings" };
    // The expected log is built from the pictures: each size comes from the file itself, so a line
    // has to agree with what was saved. The two extra lines follow the pictures that complete
    // their steps, making 17 in all.
    QStringList expected;
    for (const QString& name : files) {
        const QImage shot = picture(name);
        ASSERT_FALSE(shot.isNull()) << name.toStdString();
        keepGrab(shot, QStringLiteral("tour-live-") + name + QStringLiteral(".png"));
        expected << QStringLiteral("  ✓ %1.png  %2x%3").arg(name).arg(shot.width()).arg(shot.height());
        if (name == QStringLiteral("window-back-to-recordings"))
            expected << QStringLiteral("  ✓ Recordings → Screenshots → Recordings, title bar in both");
        if (name == QStringLiteral("window-empty"))
            expected << QStringLiteral("  ✓ delete recording → empty project → undo brings it back");
    }
    EXPECT_EQ(logLines(), expected);
    EXPECT_TRUE(QFileInfo::exists(QDir(scratch.path()).filePath(QStringLiteral("onboarding.mov"))));

    // The waits: 2.5 s to settle, then one after each request (R1 is the second).
    ASSERT_EQ(seen.size(), 20u);
    // The pictures hold the editor's frame with a margin of 36 around it. With a frame at (240,
    // 90) the picture starts at (204, 54), and global point (300, 200) is pixel (96, 146).
    const QPoint editorOrigin = seen[1].editor.topLeft() - QPoint(36, 36);
    ASSERT_EQ(seen[1].handles.size(), 2) << "the arrow is selected";
    // The same spots are probed in both pictures: white where the arrow is selected, not white in
    // the drawing picture, where the selection is gone.
    for (const QPoint handle : seen[1].handles) {
        EXPECT_TRUE(isHandle(picture(QStringLiteral("window-editor")), handle - editorOrigin));
        EXPECT_FALSE(isHandle(picture(QStringLiteral("window-drawing")), handle - editorOrigin));
    }
    EXPECT_TRUE(seen[2].handles.isEmpty());

    // The drop dialog shows for its picture and is gone, closed, before the next ones.
    EXPECT_TRUE(seen[10].dropDialog);
    for (const size_t after : { 11u, 13u, 14u })
        EXPECT_FALSE(seen[after].dropDialog) << after;

    // The sheet and the placeholder: both shots are of the editor's frame with its margin.
    const QRect sheet = seen[13].sheet;
    ASSERT_FALSE(sheet.isEmpty()) << "the delete-recording sheet showed";
    const QImage confirm = picture(QStringLiteral("window-delete-confirm"));
    const QImage empty = picture(QStringLiteral("window-empty"));
    const QImage back = picture(QStringLiteral("window-back-to-recordings"));
    // One point is about to be looked up in both pictures, which only makes sense when they are
    // equally large.
    ASSERT_EQ(confirm.size(), empty.size());
    const QPoint inSheet = sheet.center() - editorOrigin;
    EXPECT_NE(confirm.pixel(inSheet), empty.pixel(inSheet)) << "the sheet is in the picture";
    const QRect placeholder = seen[14].placeholder;
    ASSERT_FALSE(placeholder.isEmpty()) << "the project has no clip left";
    int differing = 0;
    // Samples every seventh point, 10 in from the edges, and counts those that differ from the
    // earlier picture of the editor with its clips. Asking for more than 10 keeps a few stray
    // pixels from passing as the placeholder.
    for (int x = placeholder.left() + 10; x < placeholder.right() - 10; x += 7)
        for (int y = placeholder.top() + 10; y < placeholder.bottom() - 10; y += 7)
            differing += empty.pixel(QPoint(x, y) - editorOrigin) != back.pixel(QPoint(x, y) - editorOrigin);
    EXPECT_GT(differing, 10) << "the placeholder, not the preview";
}

// The screenshots window put 10 points off the editor's place ends the stage with both places in the message.
TEST_F(TourLiveWindowsTest, AScreenshotsWindowOffTheEditorsPlaceFails)
{
    bool moved = false;
    QRect editorPlace;
    const QString error = failure([&] {
        stage([&](double s) {
            QTest::qWait(int(s * 1000));
            QWidget* screenshots = app->screenshotWindow().window();
            // Acts at the first wait that finds the screenshots window visible, which is before
            // the stage compares the two places.
            if (!moved && screenshots && screenshots->isVisible()) {
                // Taken now, while the editor still has the place that the message is expected to
                // quote.
                editorPlace = app->editors().windows().back()->geometry();
                const QPoint place = screenshots->pos() + QPoint(10, 0);
                screenshots->move(place);
                // The window manager has a part in the move, so the new position is waited for. If
                // it is not reached in time `moved` stays false, and the assertion after the run
                // reports that instead of a puzzling message.
                moved = waitTurningEvents([&] { return screenshots->pos() == place; });
            }
        }).run(staged, arrow);
    });
    ASSERT_TRUE(moved);
    const QRect off = editorPlace.translated(10, 0);
    // Width and height are the same for both windows, so %3 and %4 each stand twice and one `arg`
    // call fills both. An editor at (240, 90) would give 250.0 first and 240.0 after "vs".
    EXPECT_EQ(error,
        QStringLiteral("Screenshots did not take the editor's place ((%1.0, %2.0, %3.0, %4.0) vs (%5.0, %6.0, "
                       "%3.0, %4.0), alpha 1.0, editor visible false)")
            .arg(off.x())
            .arg(off.y())
            .arg(off.width())
            .arg(off.height())
            .arg(editorPlace.x())
            .arg(editorPlace.y()));
    // The places are compared before the picture is taken, so a misplaced window leaves no file.
    EXPECT_FALSE(QFileInfo::exists(output.filePath(QStringLiteral("window-screenshots-mode.png"))));
}

// An editor already open on the bundle is brought forward instead; the stage writes nothing.
TEST_F(TourLiveWindowsTest, AnEditorAlreadyOpenOnTheBundleFails)
{
    // Opens the bundle first, so that the stage's own attempt finds it taken and gets no new
    // window.
    ASSERT_TRUE(app->editors().present(staged));
    EXPECT_EQ(failure([&] { stage([](double s) { QTest::qWait(int(s * 1000)); }).run(staged, arrow); }),
        QStringLiteral("the editor did not open"));
    EXPECT_TRUE(QDir(output.path()).entryList({ QStringLiteral("*.png") }, QDir::Files).isEmpty());
}

// Numbers and frames as the failures print them.
TEST(TourLiveWindowsText, NumbersReadBackWithAFraction)
{
    // Whole numbers gain ".0" and fractions keep their short form. `frameText` puts x, y, width
    // and height through the same form, which is why the message expected above writes ".0" after
    // its whole numbers.
    EXPECT_EQ(TourLiveWindows::numberText(1440), QStringLiteral("1440.0"));
    EXPECT_EQ(TourLiveWindows::numberText(0.35), QStringLiteral("0.35"));
    EXPECT_EQ(TourLiveWindows::numberText(-12), QStringLiteral("-12.0"));
    EXPECT_EQ(TourLiveWindows::frameText(240, 90, 1440, 927.5), QStringLiteral("(240.0, 90.0, 1440.0, 927.5)"));
}
