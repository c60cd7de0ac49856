// Which of Tavrin's windows a window manager keeps in front, on an X server of this program's own with openbox.
#include "App/Desktop/AppInProcess.h"
#include "App/LaunchRequest.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "MenuPanel/MenuBarPanel.h"
#include "MenuPanel/PanelRow.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Shell/FileMenu.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenshotWindows.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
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
    QWidget* icon = nullptr;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->inherits("QSystemTrayIconSys") && window->isVisible())
                    icon = window;
            return icon != nullptr;
        },
        20))
        << "the tray holds the icon";
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"),
        QString::number(icon->winId()), QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"),
        QStringLiteral("1") }));
    MenuBarPanel* panel = nullptr;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<MenuBarPanel*>(window); shown && shown->isVisible())
                    panel = shown;
            return panel != nullptr;
        },
        20))
        << "the tray panel opens";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 20000));
    PanelRow* import = panel->row(QStringLiteral("Import file…"));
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
