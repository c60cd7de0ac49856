// Which of Tavrin's windows a window manager keeps in front, on an X server of this program's own with openbox.
#include "App/Desktop/AppInProcess.h"
#include "App/LaunchRequest.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarView.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorNoticeView.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "MenuPanel/MenuBarPanel.h"
#include "MenuPanel/PanelRow.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Shell/FileMenu.h"
#include "Shell/ScreenshotWindows.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/QuestionWatch.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();
const bool kTrayHost = kServer->startTrayHost();

// Where the window manager stacks the window: 0 in front; -1 while it does not list it.
int stackedAt(const QList<WindowInfo>& frontToBack, const QWidget* window)
{
    for (int i = 0; i < frontToBack.size(); ++i)
        if (frontToBack[i].id == uint32_t(window->winId()))
            return i;
    return -1;
}

// The icon in the tray host's panel, clicked: the tray panel opens; answers its row of that title, or null when a step
// failed.
PanelRow* trayPanelRow(const QString& title)
{
    QWidget* icon = nullptr;
    const bool inTray = waitTurningEvents(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->inherits("QSystemTrayIconSys") && window->isVisible())
                    icon = window;
            return icon != nullptr;
        },
        20);
    EXPECT_TRUE(inTray) << "the tray holds the icon";
    if (!inTray
        || !kServer->xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(icon->winId()),
            QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1") }))
        return nullptr;
    MenuBarPanel* panel = nullptr;
    const bool opened = waitTurningEvents(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<MenuBarPanel*>(window); shown && shown->isVisible())
                    panel = shown;
            return panel != nullptr;
        },
        20);
    EXPECT_TRUE(opened) << "the tray panel opens";
    return opened && QTest::qWaitForWindowExposed(panel, 20000) ? panel->row(title) : nullptr;
}

// Tavrin's application in this process, with the tray host's panel on the desktop.
class ImportRefusalStacking : public AppInProcess {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kServer->running() && kManaged && kTrayHost);
        AppInProcess::SetUp();
    }
};

} // namespace

// File ▸ Import… with no editor open, a movie chosen with pictures that cannot be read: the movie's editor opens, and
// the "Cannot Import" alert of the pictures shows over it, in front, where the user looks, not hidden behind it.
TEST_F(ImportRefusalStacking, TheRefusalOfPicturesShowsInFrontOfTheMoviesEditor)
{

    const QString movie = m_home.filePath(QStringLiteral("Talk.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    prompter.chosen = QStringList { movie } + writeRefusedPictures(m_home.path());
    ASSERT_TRUE(app->editors().windows().empty());

    QMenu menu;
    attachFileMenu(&menu, app->fileMenuHooks());
    QAction* import = nullptr;
    for (QAction* action : menu.actions())
        if (action->data() == int(FileCommand::importFiles))
            import = action;
    ASSERT_TRUE(import);
    import->trigger();

    ASSERT_TRUE(waitTurningEvents([&] { return !app->editors().windows().empty(); }, 120))
        << "the movie's editor opens";
    EditorWindow* editor = app->editors().windows().front();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitTurningEvents([&] { return (alert = ShownAlert::showingNow()) != nullptr; }, 60))
        << "the refusal is said";
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Cannot Import"));
    EXPECT_FALSE(ScreenshotWindows::current() && ScreenshotWindows::current()->window()
        && ScreenshotWindows::current()->window()->isVisible())
        << "no picture to show";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 20000));

    // Once the window manager lists both, the alert is in front of the editor, and stays so after the editor's first
    // frames come in.
    const Desktop desktop;
    ASSERT_TRUE(desktop.listsStacking());
    const auto alertInFront = [&] {
        const QList<WindowInfo> stacked = desktop.windowsFrontToBack();
        const int alertAt = stackedAt(stacked, alert);
        const int editorAt = stackedAt(stacked, editor);
        return alertAt >= 0 && editorAt >= 0 && alertAt < editorAt;
    };
    EXPECT_TRUE(waitTurningEvents(alertInFront, 20)) << "the alert is in front of the editor";
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    EXPECT_TRUE(alertInFront()) << "and stays in front";
    if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
        keepGrab(frame->image, QStringLiteral("import-refusal-over-the-movies-editor.png"));
    alert->done(0);
}

// The tray panel's Import file… while an editor is open, a movie chosen with a picture that cannot be read: the
// movie's new editor comes in front of the older one, and the "Cannot Import" alert in front of both; the older
// editor is not brought forward with it.
TEST_F(ImportRefusalStacking, TheTrayPanelsImportSaysTheRefusalOverTheNewEditor)
{
    ASSERT_EQ(app->finishLaunching(LaunchRequest {}, {}), std::nullopt);

    const QString older = m_home.filePath(QStringLiteral("Older.mov"));
    writeMovie(older, { .frameCount = 20, .fps = 10 });
    app->openFiles({ older });
    ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == 1; }, 120)) << "the older editor";
    EditorWindow* first = app->editors().windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !first->model()->isPreparing(); }, 60));

    // The icon in the tray host's panel, clicked: the tray panel opens; its Import file… row, clicked, asks for
    // files.
    PanelRow* import = trayPanelRow(QStringLiteral("Import file…"));
    ASSERT_TRUE(import);
    const QString movie = m_home.filePath(QStringLiteral("Talk.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    prompter.chosen = QStringList { movie, writeRefusedPictures(m_home.path()).front() };
    const QPoint at = import->mapToGlobal(import->rect().center());
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") }));

    ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == 2; }, 120)) << "the movie's editor";
    EditorWindow* second = app->editors().windows().back();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitTurningEvents([&] { return (alert = ShownAlert::showingNow()) != nullptr; }, 60))
        << "the refusal is said";
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Cannot Import"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second, 20000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 20000));

    const Desktop desktop;
    ASSERT_TRUE(desktop.listsStacking());
    const auto stackedInOrder = [&] {
        const QList<WindowInfo> stacked = desktop.windowsFrontToBack();
        const int alertAt = stackedAt(stacked, alert);
        const int secondAt = stackedAt(stacked, second);
        const int firstAt = stackedAt(stacked, first);
        return alertAt >= 0 && secondAt >= 0 && firstAt >= 0 && alertAt < secondAt && secondAt < firstAt;
    };
    EXPECT_TRUE(waitTurningEvents(stackedInOrder, 20)) << "the alert, then the new editor, then the older one";
    ASSERT_TRUE(waitTurningEvents([&] { return !second->model()->isPreparing(); }, 60));
    EXPECT_TRUE(stackedInOrder()) << "and they stay so";
    if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
        keepGrab(frame->image, QStringLiteral("tray-import-refusal-over-the-new-editor.png"));
    alert->done(0);
}

// Several files chosen together through each door that opens them, a project that cannot be read among good projects
// and movies: "“Broken” could not be opened." is said once their editors are up, in front of every editor, and stays
// in front while their previews come in; Escape or Return, pressed as a person does, answers it.
TEST_F(ImportRefusalStacking, TheRefusalOfAProjectChosenWithOthersStandsInFrontOfTheirEditors)
{
    ASSERT_EQ(app->finishLaunching(LaunchRequest {}, {}), std::nullopt);
    const QString broken = m_home.filePath(QStringLiteral("Broken.tavrin"));
    ASSERT_TRUE(QDir().mkpath(broken));
    const auto project = [&](const char* name) {
        RecordingProject made = indexedProject(
            m_home.filePath(QString::fromLatin1(name) + QStringLiteral(".tavrin")), { .frameCount = 20, .fps = 10 });
        made.saveManifest();
        return made.url;
    };
    const auto movie = [&](const char* name) {
        const QString path = m_home.filePath(QString::fromLatin1(name) + QStringLiteral(".mov"));
        writeMovie(path, { .frameCount = 20, .fps = 10 });
        return path;
    };
    const auto clickAt = [](const QWidget* widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        return kServer->xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    };
    const Desktop desktop;
    ASSERT_TRUE(desktop.listsStacking());
    CaptureBarController& bar = app->captureBar();
    // The bar on the tab, active, and where the X server has it: a tab of another height moves the bar's window, and a
    // click worked out from its place before the move lands beside it.
    const auto showBar = [&](CaptureTab tab) {
        bar.show(tab, true);
        return bar.view() && QTest::qWaitForWindowActive(bar.view(), 20000)
            && waitTurningEvents(
                [&] { return desktop.windowFrame(uint32_t(bar.view()->winId())) == QRectF(bar.view()->geometry()); },
                20);
    };
    QMenu menu;
    attachFileMenu(&menu, app->fileMenuHooks());

    const struct {
        const char* door;
        std::function<bool()> open; // false when a step of the door failed
        QStringList chosen;
        size_t editors; // the new editors
        const char* answer; // the key that answers the refusal
    } doors[] = {
        { "File ▸ Open…",
            [&] {
                for (QAction* action : menu.actions())
                    if (action->data() == int(FileCommand::open)) {
                        action->trigger();
                        return true;
                    }
                return false;
            },
            { broken, project("First") }, 1, "Escape" },
        { "the capture bar's Import file… button",
            [&] {
                return showBar(CaptureTab::library)
                    && clickAt(
                        bar.view(), bar.view()->partRect({ CaptureBarView::Part::importFile, 0 }).center().toPoint());
            },
            { broken, movie("Talk") }, 1, "Return" },
        { "Ctrl+O on the capture bar",
            [&] {
                return showBar(CaptureTab::recording)
                    && kServer->xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+o") });
            },
            { project("Second"), broken, movie("Demo") }, 2, "Escape" },
        { "the tray panel's Import file… row",
            [&] {
                PanelRow* row = trayPanelRow(QStringLiteral("Import file…"));
                return row && clickAt(row, row->rect().center());
            },
            { broken, movie("Third") }, 1, "Return" },
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.door);
        const size_t before = app->editors().windows().size();
        prompter.chosen = door.chosen;
        ASSERT_TRUE(door.open());
        ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == before + door.editors; }, 120))
            << "the editors of the good files open";
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitTurningEvents([&] { return (alert = ShownAlert::showingNow()) != nullptr; }, 60))
            << "the refusal is said";
        EXPECT_EQ(alert->text(), QStringLiteral("\u201cBroken\u201d could not be opened."));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 20000));
        for (EditorWindow* editor : app->editors().windows())
            ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
        const auto inFrontOfEveryEditor = [&] {
            const QList<WindowInfo> stacked = desktop.windowsFrontToBack();
            const int alertAt = stackedAt(stacked, alert);
            for (EditorWindow* editor : app->editors().windows())
                if (alertAt < 0 || stackedAt(stacked, editor) < alertAt)
                    return false;
            return true;
        };
        EXPECT_TRUE(waitTurningEvents(inFrontOfEveryEditor, 20)) << "the refusal in front of every editor";
        for (EditorWindow* editor : app->editors().windows())
            ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
        EXPECT_TRUE(inFrontOfEveryEditor()) << "and it stays in front";
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(
                frame->image, QStringLiteral("refusal-of-a-project-chosen-with-others-%1.png").arg(&door - doors + 1));
        EXPECT_TRUE(kServer->xdotool({ QStringLiteral("key"), QString::fromLatin1(door.answer) }));
        EXPECT_TRUE(waitTurningEvents([&] { return ShownAlert::showingNow() == nullptr; }, 20))
            << door.answer << " answers it";
        if (QMessageBox* left = ShownAlert::showingNow())
            left->done(0);
        // The keyboard goes back to an editor once the refusal is answered; the next door starts from there.
        EXPECT_TRUE(waitTurningEvents(
            [&] {
                for (EditorWindow* editor : app->editors().windows())
                    if (activeWindowNow() == uint32_t(editor->winId()))
                        return true;
                return false;
            },
            20))
            << "the keyboard is back in an editor";
    }
}

// File ▸ Import… in an editor, a picture, a JPEG cut short and a movie chosen together: once the panel has closed and
// the other two are added, "Couldn't import “cut.jpg”" shows at the bottom of the preview with its OK, and is still
// there long after any lifetime, until OK is clicked.
TEST_F(ImportRefusalStacking, TheEditorsImportRefusalStaysUntilItsOK)
{
    const QString talk = m_home.filePath(QStringLiteral("Talk.mov"));
    writeMovie(talk, { .frameCount = 20, .fps = 10 });
    app->openFiles({ talk });
    ASSERT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == 1; }, 120)) << "the editor opens";
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    const size_t clips = editor->document()->project().edits.cuts.segments.size();

    QImage still(160, 120, QImage::Format_RGB32);
    still.fill(QColor(40, 120, 200));
    const QString picture = m_home.filePath(QStringLiteral("Diagram.png"));
    ASSERT_TRUE(still.save(picture));
    const QString cut = writeRefusedPictures(m_home.path())[3];
    ASSERT_TRUE(cut.endsWith(QStringLiteral("/cut.jpg")));
    const QString movie = m_home.filePath(QStringLiteral("Second.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    prompter.chosen = QStringList { picture, cut, movie };
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+i") }));

    EditorNotices& notices = editor->model()->notices();
    const auto refusalShown = [&] {
        return notices.notice() && notices.notice()->title == QStringLiteral("Couldn't import \u201ccut.jpg\u201d");
    };
    ASSERT_TRUE(waitTurningEvents(refusalShown, 120)) << "the refusal is said";
    EXPECT_EQ(editor->document()->project().edits.cuts.segments.size(), clips + 2) << "the picture and the movie";
    EditorNoticeView* view = editor->view()->stage()->noticeView();
    QTest::qWait(7000);
    EXPECT_TRUE(refusalShown()) << "still said after its lifetime";
    EXPECT_TRUE(view->isVisible() && view->presence() == 1 && view->button()->text() == QStringLiteral("OK"));
    if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
        keepGrab(frame->image, QStringLiteral("editor-import-refusal-after-7-s.png"));

    const QPoint ok = view->button()->mapToGlobal(view->button()->rect().center());
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QString::number(ok.x()), QString::number(ok.y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(waitTurningEvents([&] { return !notices.notice() && !view->isVisible(); }, 10)) << "OK answers it";
}
