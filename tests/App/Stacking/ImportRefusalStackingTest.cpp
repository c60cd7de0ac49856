// Which of Tavrin's windows a window manager keeps in front, on an X server of this program's own with openbox.
#include "App/AppDelegate.h"
#include "App/Desktop/OwnFolders.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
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

// The application's own alerts, shown as a person sees them; the file panel answered with the files the test chose.
class ChoosingWindowPrompter : public WindowPrompter {
public:
    ChoosingWindowPrompter() { Prompter::install(this); }
    ~ChoosingWindowPrompter() override { Prompter::install(nullptr); }

    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        answer(chosen);
    }

    std::optional<QStringList> chosen;
};

// The alert window showing, or none.
QMessageBox* shownAlert()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            return box;
    return nullptr;
}

// Where the window manager stacks the window: 0 in front; -1 while it does not list it.
int stackedAt(const QList<WindowInfo>& frontToBack, const QWidget* window)
{
    for (int i = 0; i < frontToBack.size(); ++i)
        if (frontToBack[i].id == uint32_t(window->winId()))
            return i;
    return -1;
}

} // namespace

// File ▸ Import… with no editor open, a movie chosen with pictures that cannot be read: the movie's editor opens, and
// the "Cannot Import" alert of the pictures shows over it, in front, where the user looks, not hidden behind it.
TEST(ImportRefusalStacking, TheRefusalOfPicturesShowsInFrontOfTheMoviesEditor)
{
    ASSERT_TRUE(kServer->running() && kManaged);
    QTemporaryDir home;
    QTemporaryDir runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    const OwnFolders folders { home };
    SingleInstance instance { QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")) };
    ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
    Preferences preferences { home.filePath(QStringLiteral("settings.ini")) };
    QSettings(preferences.fileName(), QSettings::IniFormat).setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
    ChoosingWindowPrompter prompter;
    AppDelegate app(preferences, instance);

    const QString movie = home.filePath(QStringLiteral("Talk.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    prompter.chosen = QStringList { movie } + writeRefusedPictures(home.path());
    ASSERT_TRUE(app.editors().windows().empty());

    QMenu menu;
    attachFileMenu(&menu, app.fileMenuHooks());
    QAction* import = nullptr;
    for (QAction* action : menu.actions())
        if (action->data() == int(FileCommand::importFiles))
            import = action;
    ASSERT_TRUE(import);
    import->trigger();

    ASSERT_TRUE(waitTurningEvents([&] { return !app.editors().windows().empty(); }, 120)) << "the movie's editor opens";
    EditorWindow* editor = app.editors().windows().front();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitTurningEvents([&] { return (alert = shownAlert()) != nullptr; }, 60)) << "the refusal is said";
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
