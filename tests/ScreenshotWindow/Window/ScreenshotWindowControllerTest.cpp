#include "ScreenshotWindow/ScreenshotWindowController.h"

#include "Controls/ApplicationLook.h"
#include "Controls/DocumentTitle.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ModeSwitch.h"
#include "Controls/Toast.h"
#include "Overlays/SelectionOverlay.h"
#include "Overlays/SelectionStageView.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ShellHints.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/CanvasPreviewView.h"
#include "ScreenshotWindow/CanvasStage.h"
#include "ScreenshotWindow/LibraryGrid.h"
#include "ScreenshotWindow/LibrarySidebar.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/ScreenshotToolbar.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/AppActivation.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenshotWindows.h"
#include "TestSupport/AlertRecorder.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ManualTimer.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/QuestionWatch.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/ScrollBarBand.h"
#include "TestSupport/ShortcutPresses.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/TitleBarReach.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <set>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The window manager answers placements on its own time, so geometry is waited for, never read at once.
// The windows live on an X server of this program's own with openbox, so stacking and activation are decided
// here alone. A test that wants the fade starts xcompmgr; the ones without it come first in this file, since a
// run of the whole program keeps the compositing manager once started.
PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

// A recordings window as far as the switch is concerned: a real top-level window whose title bar leads with the
// mode switch, wired as the editors wire theirs.
class EditorStandIn : public QMainWindow {
public:
    EditorStandIn(const QString& title, std::function<std::unique_ptr<OneShotTimer>()> makeTimer)
    {
        setWindowTitle(title);
        auto* bar = new QToolBar(this);
        modes = new ModeSwitch(WorkspaceMode::recordings, true,
            [this](WorkspaceMode mode) {
                if (mode == WorkspaceMode::screenshots && ScreenshotWindows::current())
                    ScreenshotWindows::current()->show(this);
            },
            bar, std::move(makeTimer));
        bar->addWidget(modes);
        addToolBar(bar);
        setCentralWidget(new QWidget(this));
    }
    ModeSwitch* modes;
};

// The controller over a real workspace in a temporary folder and the shared compositor; its editors, recents and
// capture bar are the test's. Timers made for mode switches are listed in the order they were made.
struct World {
    // The library in base (a SmallDisk's folder) when given, else in the world's temporary folder.
    explicit World(const QString& base = {})
        : library(QDir(base.isEmpty() ? folder.path() : base).filePath(QStringLiteral("Library/Screenshots")))
    {
        // The application's one dark look, as the grabs should show it.
        static const bool looked = (applyApplicationLook(), true);
        (void)looked;
        Icons::install();
        hooks.frontmostEditor = [this]() -> QMainWindow* {
            QMainWindow* front = nullptr;
            for (const auto& editor : editors)
                if (editor->isVisible() && (!front || editor.get() == QApplication::activeWindow()))
                    front = editor.get();
            return front ? front : (editors.empty() ? nullptr : editors.back().get());
        };
        hooks.recentProjects = [this] { return recents; };
        hooks.openProject = [this](const QString& bundle) {
            opened << bundle;
            open(bundle, QRect(50, 60, 700, 500));
        };
        hooks.showCaptureBar = [this] { ++captureBars; };
        hooks.clearActiveDocument = [this] { ++clearedDocuments; };
        hooks.makeTimer = timerMaker();
        remake();
    }
    // A new controller with the hooks as they are now.
    void remake()
    {
        controller = std::make_unique<ScreenshotWindowController>(
            [this]() -> ScreenshotWorkspace& { return workspace; }, preferences, settingsFile(), hooks);
        ScreenshotWindows::install(controller.get());
    }
    ~World()
    {
        ScreenshotWindows::install(nullptr);
        controller.reset();
        editors.clear();
        // A closed window goes on the next turn; then whatever its canvas preview queued on the render thread
        // ends before the test does (llvmpipe aborts when the process exits in the middle of compiling).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (const std::shared_ptr<Compositor> compositor = RenderEngine::shared())
            compositor->device().run([] { });
    }

    std::function<std::unique_ptr<OneShotTimer>()> timerMaker()
    {
        return [this] {
            timers.push_back(std::make_shared<TimerLog>());
            return std::make_unique<ManualTimer>(timers.back());
        };
    }
    QString settingsFile() const { return folder.filePath(QStringLiteral("Tavrin.conf")); }

    EditorStandIn* open(const QString& title, QRect frame)
    {
        editors.push_back(std::make_unique<EditorStandIn>(title, timerMaker()));
        EditorStandIn* editor = editors.back().get();
        editor->setGeometry(frame);
        editor->show();
        editor->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor, 20000)) << title.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->geometry() == frame; }, 20000)) << title.toStdString();
        return editor;
    }
    QMainWindow* window() const { return qobject_cast<QMainWindow*>(controller->window()); }
    // The top-level windows titled "Screenshots" that are on screen.
    int screenshotWindowsShown() const
    {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowTitle() == QLatin1String("Screenshots"))
                ++shown;
        return shown;
    }

    QTemporaryDir folder;
    ScreenshotLibrary library;
    Preferences preferences { settingsFile() };
    // The workspace's save and preview timers, fired by hand.
    std::shared_ptr<TimerLog> saveTimer = std::make_shared<TimerLog>();
    std::shared_ptr<TimerLog> previewTimer = std::make_shared<TimerLog>();
    ScreenshotWorkspace workspace { library, RenderEngine::shared(),
        [this, made = 0]() mutable { return std::make_unique<ManualTimer>(made++ == 0 ? saveTimer : previewTimer); } };
    AlertRecorder prompter;
    std::vector<std::unique_ptr<EditorStandIn>> editors;
    std::vector<std::shared_ptr<TimerLog>> timers;
    QStringList recents;
    QStringList opened;
    int captureBars = 0;
    int clearedDocuments = 0;
    ScreenshotWindowHooks hooks;
    std::unique_ptr<ScreenshotWindowController> controller;
};

bool waitUntil(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

bool withCompositingManager()
{
    return compositingManagerRuns() || kServer->startCompositingManager();
}

} // namespace

// The window is made once, 1360 × 820 and centred the first time, active while the recordings lose their document;
// a second "Screenshots" only brings it forward. Closed, it keeps its place under "TavrinScreenshots" and the next
// one opens there.
TEST(ScreenshotWindow, OneWindowWhoseGeometryIsKept)
{
    ASSERT_TRUE(kManaged);
    World world;
    ASSERT_TRUE(RenderEngine::shared()) << "needs the GPU (llvmpipe)";
    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    EXPECT_EQ(window->size(), QSize(1360, 820));
    // Centred as a frame: the title bar the window manager adds pushes the content down by its height.
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(std::abs(window->geometry().center().x() - centre.x()), 1);
    EXPECT_GE(window->geometry().center().y(), centre.y() - 1);
    EXPECT_LE(window->geometry().center().y(), centre.y() + window->frameGeometry().height() - window->height());
    EXPECT_GE(world.clearedDocuments, 1);
    keepGrab(window->grab().toImage(), QStringLiteral("screenshots-window.png"));

    EditorStandIn* editor = world.open(QStringLiteral("Other"), QRect(10, 10, 500, 400));
    world.controller->show();
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_EQ(world.window(), window);
    EXPECT_EQ(world.screenshotWindowsShown(), 1);
    EXPECT_TRUE(editor->isVisible()) << "the File menu replaces nothing";

    const QRect placed(200, 150, 1200, 800);
    window->setGeometry(placed);
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == placed; }));
    window->close();
    EXPECT_FALSE(world.window());
    EXPECT_TRUE(QSettings(world.settingsFile(), QSettings::IniFormat).contains(QStringLiteral("TavrinScreenshots")));
    world.controller->show();
    ASSERT_TRUE(world.window());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(world.window(), 20000));
    EXPECT_TRUE(waitUntil([&] { return world.window()->geometry() == placed; }));
}

// However it is closed (its button through the window manager, Ctrl+W, a close as the application's quit sends),
// the window's X window is withdrawn, not destroyed, and the next showing maps that same X window again; the close
// counts as done, so a quit that closes every window goes on.
TEST(ScreenshotWindow, EachWayOfClosingKeepsTheXWindowForTheNextShowing)
{
    ASSERT_TRUE(kManaged);
    World world;
    ASSERT_TRUE(RenderEngine::shared()) << "needs the GPU (llvmpipe)";
    const struct {
        const char* name;
        std::function<bool(QMainWindow&)> close;
    } ways[] = {
        { "the close button", [](QMainWindow& window) {
             return kServer->xdotool({ QStringLiteral("key"), QStringLiteral("--window"), QString::number(window.winId()),
                 QStringLiteral("alt+F4") });
         } },
        { "Ctrl+W", [](QMainWindow&) { return pressShortcuts(QStringLiteral("ctrl+w"), 1); } },
        { "the quit's close", [](QMainWindow& window) { return window.windowHandle()->close(); } },
    };
    std::optional<WId> first;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        world.controller->show();
        QMainWindow* window = world.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
        const WId id = window->winId();
        if (!first)
            first = id;
        EXPECT_EQ(id, *first) << "the same X window each time";
        ASSERT_TRUE(way.close(*window));
        ASSERT_TRUE(waitUntil([&] { return !world.window() && !window->isVisible(); }));
        EXPECT_TRUE(kServer->xdotool({ QStringLiteral("getwindowname"), QString::number(id) }))
            << "the X window still exists";
        EXPECT_EQ(window->winId(), id);
    }
}

// Without a compositor no window is made and the standard error dialog says why.
TEST(ScreenshotWindow, WithoutAGpuTheSentenceAndNoWindow)
{
    World world;
    world.hooks.compositor = [] { return std::shared_ptr<Compositor>(); };
    world.remake();
    world.controller->show();
    EXPECT_EQ(world.prompter.texts, QStringList { QStringLiteral("No GPU device is available on this computer.") });
    EXPECT_FALSE(world.window());
    EXPECT_EQ(world.screenshotWindowsShown(), 0);
}

// An editor asked to step aside twice is remembered once; one that is not on screen is not remembered at all and
// does not come back.
TEST(ScreenshotWindow, EditorsStepAsideOnceAndOnlyWhenShown)
{
    ASSERT_TRUE(kManaged);
    World world;
    EditorStandIn* shown = world.open(QStringLiteral("Shown"), QRect(40, 40, 800, 600));
    EditorStandIn* hidden = world.open(QStringLiteral("Hidden"), QRect(60, 60, 800, 600));
    hidden->hide();
    world.controller->show(shown);
    world.controller->show(shown);
    world.controller->show(hidden);
    EXPECT_EQ(world.controller->hiddenEditors(), std::vector<QWidget*> { shown });
    EXPECT_TRUE(waitUntil([&] { return !shown->isVisible(); }));
    world.window()->close();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
}

// Closing the window with its close button brings every editor that stepped aside back at its frame, the last one
// in front, and saves the open canvas.
TEST(ScreenshotWindow, ClosingBringsBackTheHiddenEditorsAtItsFrame)
{
    ASSERT_TRUE(kManaged);
    World world;
    EditorStandIn* first = world.open(QStringLiteral("First"), QRect(40, 40, 800, 600));
    world.controller->show(first);
    EditorStandIn* second = world.open(QStringLiteral("Second"), QRect(300, 200, 700, 500));
    world.controller->show(second);
    EXPECT_EQ(world.controller->hiddenEditors(), (std::vector<QWidget*> { first, second }));
    QMainWindow* window = world.window();
    ASSERT_TRUE(waitUntil([&] { return !first->isVisible() && !second->isVisible(); }));
    const QRect frame(120, 90, 1240, 780);
    window->setGeometry(frame);
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == frame; }));

    // Alt+F4 is the window manager's key: it closes the window it made active, which it does on its own time after
    // the swap. Typed before that, xdotool would hand the key to the window itself, past the window manager.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") }));
    ASSERT_TRUE(waitUntil([&] { return !world.window(); }));
    for (QWidget* editor : { static_cast<QWidget*>(first), static_cast<QWidget*>(second) }) {
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(waitUntil([&] { return editor->geometry() == frame; })) << editor->windowTitle().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == second; }));
    EXPECT_TRUE(world.controller->hiddenEditors().empty());
}

// Back to the recordings with no editor: without recents the capture bar shows and the window stays; with one the
// project opens at the window's frame and the window closes.
TEST(ScreenshotWindow, BackToRecordingsWithoutAnEditor)
{
    ASSERT_TRUE(kManaged);
    struct Case {
        const char* name;
        QStringList recents;
        int captureBars;
        bool windowStays;
    };
    const Case cases[] = {
        { "no recents", {}, 1, true },
        { "a recent project", { QStringLiteral("/projects/Newest.tavrin"), QStringLiteral("/projects/Older.tavrin") },
            0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.recents = c.recents;
        world.controller->show();
        QMainWindow* window = world.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
        const QRect frame(150, 100, 1200, 800);
        window->setGeometry(frame);
        ASSERT_TRUE(waitUntil([&] { return window->geometry() == frame; }));
        world.controller->switchToRecordings();
        EXPECT_EQ(world.captureBars, c.captureBars);
        EXPECT_EQ(bool(world.window()), c.windowStays);
        if (c.windowStays) {
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(world.opened.isEmpty());
        } else {
            EXPECT_EQ(world.opened, QStringList { c.recents.first() });
            ASSERT_EQ(world.editors.size(), 1u);
            EXPECT_TRUE(waitUntil([&] { return world.editors.front()->geometry() == frame; }));
        }
    }
}

namespace {

ScreenshotCanvas titled(ScreenshotCanvas canvas, const QString& title)
{
    canvas.title = title;
    return canvas;
}

// The canvas file of a canvas titled "Damaged" whose second picture does not read, saved in the library.
QUuid saveDamagedCanvas(ScreenshotLibrary& library)
{
    ScreenshotCanvas canvas;
    canvas.title = QStringLiteral("Damaged");
    canvas.isEdited = true;
    for (int i = 0; i < 2; ++i) {
        CanvasImage image;
        image.asset = QStringLiteral("picture.png");
        image.pixelSize = QSizeF(8, 6);
        image.frame = QRectF(10.0 * i, 0, 8, 6);
        canvas.images.push_back(image);
    }
    QJsonObject object = canvas.toJson().toObject();
    QJsonArray images = object[QStringLiteral("images")].toArray();
    images.insert(1, QJsonObject { { QStringLiteral("kind"), 5 } });
    object[QStringLiteral("images")] = images;
    const QString folder = library.canvasDirectory(canvas.id);
    CanvasStore::makeFolders(folder);
    writeFile(QDir(folder).filePath(QStringLiteral("canvas.json")), json::toBytes(object));
    return canvas.id;
}

} // namespace

// Ctrl+W closes the window as its close button does: the editor that stepped aside comes back and takes the next
// key (its Ctrl+2 brings the window back). Ctrl+Q asks the application to quit, as the tray's Quit, and leaves the
// window to that question: while the application runs on, the window takes the next key (Ctrl+Q asks again,
// Ctrl+W closes it).
TEST(ScreenshotWindow, CtrlWClosesTheWindowAndCtrlQAsksToQuit)
{
    ASSERT_TRUE(kManaged);
    World world;
    int quits = 0;
    world.hooks.quit = [&quits] { ++quits; };
    world.remake();
    EditorStandIn* editor = world.open(QStringLiteral("Demo"), QRect(80, 70, 1400, 860));
    const std::shared_ptr<TimerLog> switchTimer = world.timers.at(0);
    world.controller->show(editor);
    QPointer<QMainWindow> window = world.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return !editor->isVisible() && QApplication::activeWindow() == window; }));

    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+q"), 1));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(window->isVisible()) << "the quit is the application's to do";
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+q"), 1));
    EXPECT_EQ(quits, 2);

    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+w"), 1));
    EXPECT_TRUE(waitUntil([&] { return !(window && window->isVisible()); }));
    EXPECT_TRUE(QSettings(world.settingsFile(), QSettings::IniFormat).contains(QStringLiteral("TavrinScreenshots")))
        << "closed the close button's way";
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && QApplication::activeWindow() == editor; }));
    EXPECT_EQ(quits, 2);

    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+2"), 1));
    ASSERT_TRUE(switchTimer->fire());
    window = world.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && QApplication::activeWindow() == window; }));
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+q"), 1));
    EXPECT_EQ(quits, 3);
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+w"), 1));
    EXPECT_TRUE(waitUntil([&] { return !(window && window->isVisible()); }));
}

// On a real full disk the automatic save fails: the window says so once, however many saves fail after it. The quit
// then asks about the canvas as the editors ask about theirs: Cancel keeps it (the file on the disk as it was),
// Save tries again and tells a failure (the quit waits), and Don't Save quits without it. A canvas whose saves
// succeed, or that saves at the quit once there is room again, asks nothing.
TEST(ScreenshotWindow, AFailedSaveIsSaidOnceAndTheQuitAsks)
{
    ASSERT_TRUE(kManaged);
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
    World world(disk.path());
    RecordingPrompter prompter;
    world.controller->show();
    ASSERT_TRUE(world.window());
    ScreenshotWorkspace& workspace = world.workspace;
    const QString document
        = QDir(world.library.canvasDirectory(workspace.canvas().id)).filePath(QStringLiteral("canvas.json"));
    const auto edit = [&](const char* title) {
        workspace.setCanvas(titled(workspace.canvas(), QString::fromLatin1(title)));
        return world.saveTimer->fire();
    };
    const auto quitAnswer = [&] {
        std::optional<bool> answered;
        world.controller->resolveUnsavedCanvas(workspace, [&](bool quits) { answered = quits; });
        return answered;
    };
    ASSERT_TRUE(edit("Notes"));
    EXPECT_EQ(quitAnswer(), true);
    EXPECT_TRUE(prompter.alerts.empty());

    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(edit("Full"));
    ASSERT_TRUE(edit("Fuller"));
    ASSERT_EQ(prompter.alertTexts(), QStringList { QStringLiteral("\u201CFull\u201D could not be saved.") });
    // With the system's reason, as the export's alert gives it.
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_EQ(prompter.alerts[0].detail,
        QStringLiteral(
            "Could not save \u201Ccanvas.json\u201D. %1. Your changes stay open here. Tavrin tries again with "
            "your next change and asks before it quits without them.")
            .arg(full));
    ShownAlert::show(prompter.alerts[0], QStringLiteral("canvas-autosave-failed-alert.png"));

    const QString question = QStringLiteral("Do you want to save the changes you made to \u201CFuller\u201D?");
    prompter.alerts.clear();
    prompter.answers = { 1 }; // Cancel
    EXPECT_EQ(quitAnswer(), false);
    ASSERT_EQ(prompter.alertTexts(), QStringList { question });
    EXPECT_EQ(prompter.alerts[0].buttons,
        (QStringList { QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don\u2019t Save") }));
    EXPECT_EQ(prompter.alerts[0].detail,
        QStringLiteral("They could not be saved: Could not save \u201Ccanvas.json\u201D. %1. Your changes will be lost "
                       "if you don\u2019t save them.")
            .arg(full));
    ShownAlert::show(prompter.alerts[0], QStringLiteral("canvas-quit-question-after-a-failed-save.png"));
    EXPECT_EQ(QJsonDocument::fromJson(readFile(document))[QStringLiteral("title")].toString(), QStringLiteral("Notes"));

    prompter.alerts.clear();
    prompter.answers = { 0 }; // Save, on the full disk
    EXPECT_EQ(quitAnswer(), false);
    EXPECT_EQ(prompter.alertTexts(), (QStringList { question, QStringLiteral("\u201CFuller\u201D could not be saved.") }));

    // With room again, the quit saves the canvas without a question.
    prompter.alerts.clear();
    disk.free();
    EXPECT_EQ(quitAnswer(), true);
    EXPECT_TRUE(prompter.alerts.empty());
    EXPECT_EQ(
        QJsonDocument::fromJson(readFile(document))[QStringLiteral("title")].toString(), QStringLiteral("Fuller"));
    EXPECT_FALSE(workspace.hasUnsavedChanges());

    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(edit("Lost"));
    prompter.alerts.clear();
    prompter.answers = { 2 }; // Don't Save
    EXPECT_EQ(quitAnswer(), true);
    EXPECT_EQ(prompter.alertTexts(),
        QStringList { QStringLiteral("Do you want to save the changes you made to \u201CLost\u201D?") })
        << "the automatic save was said before, the question is the one alert";
    EXPECT_EQ(
        QJsonDocument::fromJson(readFile(document))[QStringLiteral("title")].toString(), QStringLiteral("Fuller"));
}

// A canvas read with a picture left out says so in the window, whether it opens while the window shows or before the
// window is made: once, naming what was left out and where its file as it was is kept.
TEST(ScreenshotWindow, ACanvasWithPartsLeftOutSaysSo)
{
    ASSERT_TRUE(kManaged);
    const QString said
        = QStringLiteral("1 picture could not be read. The file as it was is kept in the canvas folder as "
                         "\u201Ccanvas.original.json\u201D.");
    for (const bool shown : { true, false }) {
        SCOPED_TRACE(shown ? "opened in the window" : "opened before the window");
        World world;
        RecordingPrompter prompter;
        const QUuid damaged = saveDamagedCanvas(world.library);
        if (shown) {
            world.controller->show();
            ASSERT_TRUE(world.window());
        }
        ASSERT_TRUE(world.workspace.open(damaged));
        if (!shown)
            world.controller->show();
        ASSERT_TRUE(waitUntil([&] { return !prompter.alerts.empty(); }));
        QTest::qWait(50); // nothing more comes
        ASSERT_EQ(prompter.alertTexts(), QStringList { QStringLiteral("Part of \u201CDamaged\u201D was left out.") });
        EXPECT_EQ(prompter.alerts[0].detail, said);
        EXPECT_EQ(world.workspace.canvas().images.size(), 2u);
    }
}

// A canvas read with a picture left out and replaced by a new screenshot before the window showed is told once the
// window shows the new one: the alert, as a person sees it over the window, names the canvas that was saved over.
TEST(ScreenshotWindow, ACanvasSavedOverBeforeTheWindowShowedIsToldWhenItShows)
{
    ASSERT_TRUE(kManaged);
    World world;
    Prompter::install(nullptr); // the real dialogs
    ASSERT_TRUE(world.workspace.open(saveDamagedCanvas(world.library)));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    const std::optional<ScreenshotItem> item
        = world.library.addRaw(encodedPicture(picture, "png"), QStringLiteral("png"), ImageSource::captured);
    ASSERT_TRUE(item);
    ASSERT_TRUE(world.workspace.open(*item));
    ASSERT_EQ(world.workspace.canvas().images.size(), 1u) << "the new screenshot took the damaged canvas's place";

    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && QTest::qWaitForWindowExposed(box, 1);
    }));
    QTest::qWait(100);
    keepGrab(box->grab().toImage(), QStringLiteral("screenshots-left-out-saved-over.png"));
    QImage whole(window->size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::black);
    {
        QPainter painter(&whole);
        painter.drawImage(0, 0, window->grab().toImage());
        painter.drawImage(box->geometry().topLeft() - window->geometry().topLeft(), box->grab().toImage());
    }
    keepGrab(whole, QStringLiteral("screenshots-left-out-saved-over-window.png"));
    EXPECT_EQ(box->text(), QStringLiteral("Part of \u201CDamaged\u201D was left out."));
    EXPECT_EQ(box->informativeText(),
        QStringLiteral("1 picture could not be read. The file as it was is kept in the canvas folder as "
                       "\u201Ccanvas.original.json\u201D."));
    box->accept();
    QTest::qWait(100);
    EXPECT_FALSE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) << "told once";
}

// The alerts as a person sees them over the window: the failed automatic save, the quit's question and what was left
// out of a canvas.
TEST(ScreenshotWindow, TheSaveAlertsAsSeen)
{
    ASSERT_TRUE(kManaged);
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
    World world(disk.path());
    Prompter::install(nullptr); // the real dialogs
    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    const auto grabAlert = [&](const QString& name) {
        QMessageBox* box = nullptr;
        const bool shows = waitUntil([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible() && QTest::qWaitForWindowExposed(box, 1);
        });
        if (!shows)
            return QString();
        QTest::qWait(100);
        keepGrab(box->grab().toImage(), name);
        const QString text = box->text() + QLatin1Char('\n') + box->informativeText();
        box->reject();
        return text;
    };

    ASSERT_TRUE(disk.fill());
    world.workspace.setCanvas(titled(world.workspace.canvas(), QStringLiteral("Trip notes")));
    ASSERT_TRUE(world.saveTimer->fire());
    EXPECT_TRUE(grabAlert(QStringLiteral("screenshots-autosave-failed.png")).startsWith(QStringLiteral("\u201CTrip")));

    std::optional<bool> answered;
    world.controller->resolveUnsavedCanvas(world.workspace, [&](bool quits) { answered = quits; });
    EXPECT_TRUE(grabAlert(QStringLiteral("screenshots-quit-question.png")).startsWith(QStringLiteral("Do you want")));
    EXPECT_TRUE(waitUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(answered, false) << "closed without an answer: the quit stops";

    disk.free();
    ASSERT_TRUE(world.workspace.open(saveDamagedCanvas(world.library)));
    EXPECT_TRUE(grabAlert(QStringLiteral("screenshots-left-out.png")).startsWith(QStringLiteral("Part of")));

    // Eleven pictures a million pixels wide put in a row: the notice on the stage, the canvas as it was.
    ASSERT_TRUE(world.workspace.replace(ScreenshotCanvas()));
    QImage wide(1'000'000, 1, QImage::Format_RGB32);
    wide.fill(QColor(40, 120, 200));
    const std::optional<ScreenshotItem> item
        = world.library.addRaw(encodedPicture(wide, "png"), QStringLiteral("png"), ImageSource::captured);
    ASSERT_TRUE(item);
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(world.workspace.add(*item)) << i;
    auto* view = qobject_cast<ScreenshotEditorView*>(window->centralWidget());
    ASSERT_TRUE(view);
    view->model()->settle(); // the pictures' arrival reacted to, as before a person's next click
    ScreenshotCanvas row = world.workspace.canvas();
    row.arrangement = CanvasArrangement::row;
    row.applyArrangement();
    world.workspace.setCanvas(row);
    EXPECT_EQ(world.workspace.canvas().arrangement, CanvasArrangement::free);
    EXPECT_EQ(view->model()->notice(), QString::fromLatin1(ScreenshotWorkspace::fullNotice));
    QTest::qWait(400); // the notice fades in
    keepGrab(window->grab().toImage(), QStringLiteral("screenshots-full-arrangement.png"));
}

namespace {

// Ctrl+2 in an editor: the highlight moves at once, the screenshots window comes 0.144 s later on the editor's frame,
// fades in when a compositing manager makes opacity mean something (else shows at once), and the editor steps
// aside; the highlight lets go 0.3 s after the swap began. A second Ctrl+2 meanwhile starts nothing.
void switchWithTheShortcut(bool fades)
{
    World world;
    // Larger than the screenshots window's least size, so it can take exactly this frame.
    EditorStandIn* editor = world.open(QStringLiteral("Demo"), QRect(80, 70, 1400, 860));
    const QRect frame = editor->geometry();
    const std::shared_ptr<TimerLog> switchTimer = world.timers.at(0);
    const std::shared_ptr<TimerLog> clearTimer = world.timers.at(1);
    EXPECT_EQ(editor->modes->segment(WorkspaceMode::screenshots)->toolTip(),
        QStringLiteral("Switch to Screenshots (Ctrl+2)"));

    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+2 ctrl+2"), 2));
    EXPECT_EQ(editor->modes->highlighted(), WorkspaceMode::screenshots);
    EXPECT_EQ(editor->modes->shownMode(), WorkspaceMode::screenshots);
    EXPECT_EQ(switchTimer->starts, 1) << "the second press starts nothing";
    EXPECT_EQ(switchTimer->delay, std::chrono::milliseconds(144));
    EXPECT_FALSE(world.window()) << "nothing happens before the delay";

    ASSERT_TRUE(switchTimer->fire());
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(clearTimer->delay, std::chrono::milliseconds(300));
    EXPECT_TRUE(clearTimer->pending);
    EXPECT_TRUE(waitUntil([&] { return window->geometry() == frame; }));
    if (fades) {
        EXPECT_LT(window->windowOpacity(), 1.0) << "the window fades in";
        EXPECT_TRUE(editor->isVisible()) << "the editor stays beneath while the window fades in";
    }
    ASSERT_TRUE(waitUntil([&] { return !editor->isVisible(); }));
    EXPECT_EQ(window->windowOpacity(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    keepGrab(window->grab().toImage(), fades ? QStringLiteral("switched-fading.png") : QStringLiteral("switched-at-once.png"));
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+2"), 1));
    EXPECT_EQ(switchTimer->starts, 1) << "the screenshots window's own mode";

    EXPECT_TRUE(clearTimer->fire());
    EXPECT_FALSE(editor->modes->highlighted());
    EXPECT_EQ(world.controller->hiddenEditors(), std::vector<QWidget*> { editor });

    // Ctrl+1 in the screenshots window gives the editor back on the window's frame and closes the window.
    const QRect moved(100, 90, 1500, 920);
    window->setGeometry(moved);
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == moved; }));
    const std::shared_ptr<TimerLog> backTimer = world.timers.at(2);
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+1"), 1));
    ASSERT_TRUE(backTimer->fire());
    ASSERT_TRUE(waitUntil([&] { return !world.window(); }));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(waitUntil([&] { return editor->geometry() == moved; }));
    EXPECT_EQ(editor->windowOpacity(), 1.0);
    EXPECT_TRUE(world.controller->hiddenEditors().empty());
}

} // namespace

TEST(ScreenshotWindow, ShortcutSwitchesWithoutCompositingManager)
{
    ASSERT_TRUE(kManaged);
    ASSERT_FALSE(compositingManagerRuns()) << "runs before the tests that start xcompmgr";
    switchWithTheShortcut(false);
}

TEST(ScreenshotWindow, ShortcutSwitchesWithAFade)
{
    ASSERT_TRUE(kManaged);
    ASSERT_TRUE(withCompositingManager());
    switchWithTheShortcut(true);
}

// A swap from a minimised window happens at once, with no fade: a minimised editor is put away straight away, and
// back to the recordings from the minimised screenshots window the editor shows and the window closes at once.
TEST(ScreenshotWindow, MinimisedEditorSwapsWithoutAFade)
{
    ASSERT_TRUE(kManaged);
    ASSERT_TRUE(withCompositingManager());
    World world;
    EditorStandIn* editor = world.open(QStringLiteral("Small"), QRect(80, 70, 900, 600));
    editor->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return editor->isMinimized(); }));
    world.controller->show(editor);
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowOpacity(), 1.0);
    EXPECT_FALSE(editor->isVisible()) << "finished at once";
    EXPECT_EQ(world.controller->hiddenEditors(), std::vector<QWidget*> { editor });

    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }));
    world.controller->switchToRecordings();
    EXPECT_FALSE(world.window()) << "closed at once";
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowOpacity(), 1.0);
}

// The toolbar a person sees: the mode switch, the canvas's name, New, Copy and Close and the accent Export, in that
// order. On a canvas without a picture Copy and Close and Export are off and Ctrl+Shift+E does nothing; with one,
// Ctrl+Shift+E asks where to export and Copy and Close copies the finished picture and closes the window.
TEST(ScreenshotWindow, ToolbarItemsAndTheirShortcut)
{
    ASSERT_TRUE(kManaged);
    World world;
    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    ScreenshotToolbar* bar = world.controller->toolbar();
    ASSERT_TRUE(bar);

    QStringList items;
    QToolButton* exportButton = nullptr;
    for (QAction* action : bar->actions()) {
        QWidget* item = bar->widgetForAction(action);
        if (!item || !item->isVisible() || QLatin1String(item->metaObject()->className()) == QLatin1String("QWidget"))
            continue; // the gaps between the items
        auto* button = qobject_cast<QToolButton*>(item);
        const bool plain = button && !qobject_cast<DocumentTitle*>(item);
        items << (plain ? button->text() : QString::fromLatin1(item->metaObject()->className()));
        if (button && button->text() == QLatin1String("Export"))
            exportButton = button;
    }
    EXPECT_EQ(items,
        (QStringList { QStringLiteral("tavrin::ModeSwitch"), QStringLiteral("tavrin::DocumentTitle"),
            QStringLiteral("tavrin::NewMenuButton"), QStringLiteral("Copy and Close"), QStringLiteral("Export") }));
    EXPECT_EQ(bar->title()->name(), world.workspace.canvas().name());
    EXPECT_EQ(bar->modeSwitch(), world.controller->modeSwitch());

    RecordingPrompter panels;
    EXPECT_FALSE(bar->copyAndCloseAction()->isEnabled());
    EXPECT_FALSE(bar->exportAction()->isEnabled());
    keepGrab(bar->grab().toImage(), QStringLiteral("screenshots-toolbar-empty.png"));
    // Ctrl+2 (the window's own mode, which does nothing) comes after, so Ctrl+Shift+E has been handled by then.
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+shift+e ctrl+2"), 1));
    EXPECT_TRUE(panels.panels.empty()) << "Ctrl+Shift+E works without a picture";

    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    const std::optional<ScreenshotItem> item = world.library.addRaw(
        encodedPicture(picture, "png"), QStringLiteral("png"), ImageSource::captured, QStringLiteral("Blue"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(world.workspace.add(*item));
    ScreenshotCanvas titled = world.workspace.canvas();
    titled.title = QStringLiteral("Release notes");
    world.workspace.setCanvas(titled);
    EXPECT_TRUE(bar->copyAndCloseAction()->isEnabled());
    EXPECT_TRUE(bar->exportAction()->isEnabled());
    EXPECT_EQ(bar->title()->name(), QStringLiteral("Release notes"));
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+shift+e"), 1));
    ASSERT_EQ(panels.panels.size(), 1u);
    EXPECT_TRUE(panels.panels[0].save);

    // The export button is filled with the accent colour.
    ASSERT_TRUE(exportButton);
    const QImage exportGrab = exportButton->grab().toImage();
    const QColor fill = exportGrab.pixelColor(4, exportGrab.height() / 2);
    const QColor accent = Palette::current().accent;
    EXPECT_LE(std::abs(fill.red() - accent.red()) + std::abs(fill.green() - accent.green())
            + std::abs(fill.blue() - accent.blue()),
        12)
        << fill.name().toStdString();
    keepGrab(bar->grab().toImage(), QStringLiteral("screenshots-toolbar.png"));

    // Copy and Close puts the finished picture on the clipboard, says so and closes the window.
    bar->copyAndCloseAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !world.window(); }));
    EXPECT_TRUE(panels.alerts.empty());
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    const QImage png = QImage::fromData(copied->data(QStringLiteral("image/png")));
    ASSERT_FALSE(png.isNull());
    const QColor middle = png.pixelColor(png.width() / 2, png.height() / 2);
    EXPECT_LE(std::abs(middle.red() - 40) + std::abs(middle.green() - 120) + std::abs(middle.blue() - 200), 12)
        << "the canvas's picture is in the middle: " << middle.name().toStdString();
    ASSERT_TRUE(Toast::current());
    EXPECT_EQ(Toast::current()->accessibleName(), QStringLiteral("Copied to clipboard"));
    ASSERT_TRUE(world.workspace.canvas().exportInfo);
    EXPECT_TRUE(world.workspace.canvas().exportInfo->copied);
}

// The capture bar goes and a picker comes at once over the screenshots window: without a compositing manager the
// picker shows the screen as it was, and there the window's stage is whole again, not the bar's last picture.
TEST(ScreenshotWindow, APickerShowsTheWindowWithoutTheBarThatJustWent)
{
    if (compositingManagerRuns())
        GTEST_SKIP() << "an earlier test in this process started the compositing manager, which stays";
    DesktopBackground::followHiddenWindows();
    World world;
    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    window->setGeometry(100, 100, 1360, 820);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    QTest::qWait(300);
    const QPoint stage = window->centralWidget()->mapToGlobal(QPoint(300, 700));
    const QColor before = QGuiApplication::primaryScreen()->grabWindow(0, stage.x(), stage.y(), 1, 1).toImage().pixelColor(0, 0);

    QWidget bar;
    bar.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    bar.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(204, 51, 51));
    bar.setPalette(palette);
    bar.setGeometry(QRect(stage - QPoint(100, 50), QSize(300, 100)));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, 20000));
    ASSERT_TRUE(waitUntil([&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, stage.x(), stage.y(), 1, 1).toImage().pixelColor(0, 0)
            == QColor(204, 51, 51);
    }));

    bar.hide();
    SelectionOverlay::shared().pickRegion(SelectionAction::record, [](uint32_t, const QRectF&) { }, [] { });
    const QList<SelectionStageView*> views = SelectionOverlay::shared().views();
    ASSERT_FALSE(views.isEmpty());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(views.front(), 20000));
    const QImage backdrop = views.front()->backdrop().toImage();
    keepGrab(backdrop, QStringLiteral("picker-backdrop-over-the-screenshots-window.png"));
    ASSERT_FALSE(backdrop.isNull());
    EXPECT_EQ(backdrop.pixelColor(stage), before);
    SelectionOverlay::shared().dismiss();
}

namespace {

// A picture of one colour, taken into the library as a shot is.
ScreenshotItem shotOf(World& world, QColor colour, const QString& name)
{
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(colour);
    const std::optional<ScreenshotItem> item
        = world.library.addRaw(encodedPicture(picture, "png"), QStringLiteral("png"), ImageSource::captured, name);
    EXPECT_TRUE(item);
    return item.value_or(ScreenshotItem());
}

// How many pixels of the image are near the colour.
int pixelsNear(const QImage& image, QColor colour)
{
    int near = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 24)
                ++near;
        }
    return near;
}

} // namespace

// Closed, the window is kept hidden and comes back for the next shot as a new window would: nothing selected, no
// tool, no caption or search being typed, no picture of the last canvas, and the canvas the workspace opened and
// changed while it was away drawn; it counts as open only while shown.
TEST(ScreenshotWindow, TheKeptWindowComesBackWithoutTheLastShot)
{
    ASSERT_TRUE(kManaged);
    ASSERT_TRUE(RenderEngine::shared()) << "needs the GPU (llvmpipe)";
    const QColor red(210, 40, 40);
    const QColor blue(40, 90, 210);
    struct Case {
        const char* name;
        // Leaves the window as a person might at the close.
        std::function<void(ScreenshotEditorModel&, LibrarySidebar&)> leave;
    };
    const Case cases[] = {
        { "the picture selected and a tool chosen",
            [](ScreenshotEditorModel& model, LibrarySidebar&) {
                model.setSelectedImage(model.workspace().canvas().images.front().id);
                model.setTool(ScreenshotTool::rectangle);
                model.settle();
                ASSERT_TRUE(model.selectedImage() && model.tool());
            } },
        { "a caption and a search being typed",
            [](ScreenshotEditorModel& model, LibrarySidebar& sidebar) {
                model.addCaption();
                model.settle();
                std::optional<Annotation> caption = model.selectedAnnotation();
                ASSERT_TRUE(caption && model.editingCaption());
                caption->text = QStringLiteral("Typed before the close");
                model.setSelectedAnnotation(*caption);
                model.setShowsLibrary(true);
                sidebar.model().setSearching(true);
                sidebar.model().setQuery(QStringLiteral("Red"));
                QApplication::processEvents();
                ASSERT_EQ(sidebar.searchField()->text(), QStringLiteral("Red"));
                ASSERT_TRUE(model.isTyping());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        ASSERT_TRUE(world.workspace.open(shotOf(world, red, QStringLiteral("Red"))));
        const int openBefore = AppActivation::shared().openWindows();
        world.controller->show();
        QPointer<QMainWindow> window = world.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
        auto* view = window->findChild<ScreenshotEditorView*>();
        auto* preview = window->findChild<CanvasPreviewView*>();
        ASSERT_TRUE(view && preview);
        ScreenshotEditorModel* model = view->model();
        ASSERT_TRUE(waitUntil([&] { return pixelsNear(preview->frame(), red) > 1000; }));
        c.leave(*model, *view->librarySidebar());

        window->close();
        EXPECT_FALSE(world.window()) << "closed";
        ASSERT_TRUE(window) << "kept";
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(AppActivation::shared().openWindows(), openBefore);
        EXPECT_TRUE(preview->frame().isNull()) << "the last canvas's frame is let go";

        // While it is away the next shot opens on a new canvas, which is then changed.
        ASSERT_TRUE(world.workspace.open(shotOf(world, blue, QStringLiteral("Blue"))));
        ScreenshotCanvas titled = world.workspace.canvas();
        titled.title = QStringLiteral("While away");
        world.workspace.setCanvas(titled);
        QApplication::processEvents();

        world.controller->show();
        ASSERT_EQ(world.window(), window.data()) << "the kept window is shown again";
        EXPECT_EQ(AppActivation::shared().openWindows(), openBefore + 1);
        EXPECT_TRUE(preview->frame().isNull()) << "nothing is painted before the open canvas's frame";
        EXPECT_TRUE(model->selection().isNone());
        EXPECT_FALSE(model->selectedImage());
        EXPECT_FALSE(model->tool());
        EXPECT_FALSE(model->editingCaption());
        EXPECT_FALSE(model->isTyping());
        LibrarySidebar* sidebar = view->librarySidebar();
        EXPECT_FALSE(sidebar->model().searching());
        EXPECT_TRUE(sidebar->searchField()->text().isEmpty());
        EXPECT_FALSE(sidebar->searchField()->isVisible());
        EXPECT_EQ(world.controller->toolbar()->title()->name(), QStringLiteral("While away"));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
        ASSERT_TRUE(waitUntil([&] { return pixelsNear(preview->frame(), blue) > 1000; }));
        EXPECT_EQ(model->controller().canvas(), world.workspace.canvas());
        QTest::qWait(100);
        keepGrab(window->grab().toImage(),
            QStringLiteral("screenshots-window-kept-%1.png")
                .arg(QString::fromLatin1(c.name).left(11).replace(QLatin1Char(' '), QLatin1Char('-'))));
        const QImage stage = view->stage()->grab().toImage();
        EXPECT_EQ(pixelsNear(stage, red), 0) << "no trace of the last shot";
        EXPECT_GT(pixelsNear(stage, blue), 1000);
        model->setShowsLibrary(false);
    }
}

// Readied while a picker shows, the window is made hidden, draws nothing and does not count as open; the shot's show
// then shows that same window with the shot.
TEST(ScreenshotWindow, APreparedWindowWaitsHiddenForTheShot)
{
    ASSERT_TRUE(kManaged);
    World world;
    ASSERT_TRUE(RenderEngine::shared()) << "needs the GPU (llvmpipe)";
    const auto made = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("screenshotsWindow"))
                return qobject_cast<QMainWindow*>(widget);
        return static_cast<QMainWindow*>(nullptr);
    };
    const int openBefore = AppActivation::shared().openWindows();
    world.controller->prepare();
    ASSERT_TRUE(waitUntil([&] { return made() != nullptr; }));
    QPointer<QMainWindow> prepared = made();
    QTest::qWait(200);
    EXPECT_FALSE(prepared->isVisible());
    EXPECT_FALSE(world.window());
    EXPECT_EQ(AppActivation::shared().openWindows(), openBefore);
    auto* view = prepared->findChild<ScreenshotEditorView*>();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->model()->controller().scene()) << "nothing is drawn while it waits";

    const QColor red(210, 40, 40);
    ASSERT_TRUE(world.workspace.open(shotOf(world, red, QStringLiteral("Red"))));
    world.controller->show();
    EXPECT_EQ(world.window(), prepared.data());
    EXPECT_EQ(AppActivation::shared().openWindows(), openBefore + 1);
    auto* preview = prepared->findChild<CanvasPreviewView*>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(waitUntil([&] { return pixelsNear(preview->frame(), red) > 1000; }));
    world.controller->prepare();
    QTest::qWait(200);
    EXPECT_EQ(world.window(), prepared.data()) << "a window on screen stays as it is";
    EXPECT_TRUE(prepared->isVisible());
}

namespace {

// Every size a widget is given, in order.
class ResizeLog : public QObject {
public:
    explicit ResizeLog(QWidget* watched) { watched->installEventFilter(this); }
    std::vector<QSize> sizes;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.push_back(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
};

// A picture of that size stored in the library as a capture, under the name given.
void storePicture(World& world, QSize size, int index, const QString& name)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((index * 47) % 360, 160, 200));
    ASSERT_TRUE(
        world.library.addRaw(encodedPicture(picture, "png"), QStringLiteral("png"), ImageSource::captured, name));
}

// The most pictures the sidebar is tried with. The name of the picture stored index-th (from 0) holds the words
// "n<k>" for every k from index + 1 up to this, so that a search for "n<k>" shows the first k pictures stored.
constexpr int kMostPictures = 20;

QString countedName(int index)
{
    QString name = QStringLiteral("Shot %1").arg(index + 1);
    for (int k = index + 1; k <= kMostPictures; ++k)
        name += QStringLiteral(" n%1").arg(k, 2, 10, QLatin1Char('0'));
    return name;
}

// The pictures of the library that brought the sidebar down: 271 × 401, 500 × 300, 642 × 425 and four of
// 270 × 400, then five saved canvases. The newest canvas's id.
QUuid storeReportedLibrary(World& world)
{
    const QSize sizes[]
        = { { 271, 401 }, { 500, 300 }, { 642, 425 }, { 270, 400 }, { 270, 400 }, { 270, 400 }, { 270, 400 } };
    int index = 0;
    for (const QSize size : sizes) {
        storePicture(world, size, index, countedName(index));
        ++index;
    }
    QUuid newest;
    for (int i = 0; i < 5; ++i) {
        ScreenshotCanvas canvas;
        canvas.title = QStringLiteral("Canvas %1").arg(i + 1);
        canvas.isEdited = true;
        CanvasStore::save(canvas, world.library.canvasDirectory(canvas.id));
        newest = canvas.id;
    }
    world.library.reload();
    return newest;
}

// The sidebar's scrolling grid as the last layout left it: the grid as tall as its width asks, the content no wider
// than the view (where the bar would only just be needed, the scroll area narrows the content by up to the bar's
// width instead), the bar shown exactly while the content is taller than the view; and since resizes was emptied
// the grid took each width once (on its way from the width it had to the one the bar leaves), where a bar that
// comes and goes gives it one width, the other, and the first again.
void expectSettledOnce(LibrarySidebar& sidebar, const std::vector<QSize>& resizes, const std::string& where)
{
    LibraryGrid* grid = sidebar.grid(sidebar.model().tab());
    QScrollArea* scroll = sidebar.scrollArea();
    EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width())) << where;
    EXPECT_EQ(grid->width(), scroll->widget()->width() - 2 * LibrarySidebar::kContentMargin) << where;
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << where;
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), scroll->widget()->height() > scroll->viewport()->height())
        << where;
    std::string given;
    std::vector<int> widths;
    for (const QSize size : resizes) {
        given += " " + std::to_string(size.width()) + " x " + std::to_string(size.height());
        if (widths.empty() || widths.back() != size.width())
            widths.push_back(size.width());
    }
    EXPECT_EQ(std::set<int>(widths.begin(), widths.end()).size(), widths.size())
        << where << ": a width the grid left came back, given" << given;
}

// The screenshots window shown with its sidebar over the library, the newest canvas open.
struct SidebarWindow {
    QMainWindow* window = nullptr;
    ScreenshotEditorView* view = nullptr;
    LibrarySidebar* sidebar = nullptr;
};

SidebarWindow showWithTheSidebar(World& world, const QUuid& canvas)
{
    world.preferences.setShowsLibrary(true);
    EXPECT_TRUE(world.workspace.open(canvas));
    world.controller->show();
    SidebarWindow shown;
    shown.window = world.window();
    if (!shown.window || !QTest::qWaitForWindowActive(shown.window, 20000))
        return {};
    shown.view = shown.window->findChild<ScreenshotEditorView*>();
    shown.sidebar = shown.view ? shown.view->librarySidebar() : nullptr;
    EXPECT_TRUE(shown.sidebar && waitUntil([&] {
        return !shown.view->isSlidingLibrary()
            && shown.view->libraryShownWidth() == ScreenshotEditorView::kLibraryWidth;
    }));
    return shown;
}

// The window's heights, one by one from its smallest up to the screen's; at each, after the window took it, check
// runs.
void atEveryHeight(QMainWindow& window, const std::function<void(int height)>& check)
{
    const int frame = window.frameGeometry().height() - window.height();
    const int top = QGuiApplication::primaryScreen()->availableGeometry().height() - frame;
    ASSERT_GT(top, window.minimumHeight());
    window.move(window.x(), 0);
    for (int height = window.minimumHeight(); height <= top; ++height) {
        window.resize(window.width(), height);
        ASSERT_TRUE(waitUntil([&] { return window.height() == height; })) << height;
        QApplication::processEvents();
        check(height);
        if (testing::Test::HasFailure())
            return;
    }
}

} // namespace

// With the sidebar shown the window takes every height from its smallest to the screen's, over the library that
// brought it down and over libraries of 1 to 20 pictures of mixed sizes: it stays up, and at each height its grid
// is laid out once, its scroll bar shown exactly while the grid does not fit.
TEST(ScreenshotWindow, TheLibrarySidebarLaysItsGridOutOnceAtEveryHeight)
{
    ASSERT_TRUE(kManaged);
    World world;
    ASSERT_TRUE(RenderEngine::shared()) << "needs the GPU (llvmpipe)";
    const QUuid newest = storeReportedLibrary(world);
    const SidebarWindow shown = showWithTheSidebar(world, newest);
    ASSERT_TRUE(shown.sidebar);
    LibrarySidebar& sidebar = *shown.sidebar;
    ASSERT_EQ(sidebar.model().tab(), LibrarySidebar::Tab::raw);
    ResizeLog log(sidebar.grid(LibrarySidebar::Tab::raw));
    log.sizes.clear();

    {
        SCOPED_TRACE("the reported library");
        atEveryHeight(*shown.window, [&](int height) {
            expectSettledOnce(sidebar, log.sizes, "at " + std::to_string(height));
            log.sizes.clear();
        });
        keepGrab(sidebar.grab().toImage(), QStringLiteral("library-sidebar-seven-pictures.png"));
    }

    // Thirteen pictures more, of sizes from small and wide to large and tall; at each height the sidebar shows the
    // first 1 to 20 of them by a search.
    for (int index = 7; index < kMostPictures; ++index)
        storePicture(world, QSize(120 + 97 * index % 900, 90 + 61 * index % 700), index, countedName(index));
    SCOPED_TRACE("1 to 20 pictures");
    atEveryHeight(*shown.window, [&](int height) {
        for (int shownPictures = 1; shownPictures <= kMostPictures; ++shownPictures) {
            log.sizes.clear();
            sidebar.model().setQuery(QStringLiteral("n%1").arg(shownPictures, 2, 10, QLatin1Char('0')));
            // The new height goes up the layouts one posted request a level.
            for (int pass = 0; pass < 4; ++pass)
                QApplication::processEvents();
            const std::string where = std::to_string(shownPictures) + " at " + std::to_string(height);
            ASSERT_EQ(sidebar.grid(LibrarySidebar::Tab::raw)->tileCount(), shownPictures) << where;
            expectSettledOnce(sidebar, log.sizes, where);
        }
    });
    sidebar.model().setQuery(QString());
}

// The mode switch's library button shows the sidebar over the library that brought it down with the window at each
// height where the grid's scroll bar decides its width: where the grid is taller than the view at the view's full
// width but fits once the bar narrows it. The sidebar stays up and its grid settles.
TEST(ScreenshotWindow, TheLibraryButtonShowsTheSidebarWhereItsScrollBarDecides)
{
    ASSERT_TRUE(kManaged);
    World world;
    ASSERT_TRUE(RenderEngine::shared()) << "needs the GPU (llvmpipe)";
    const QUuid newest = storeReportedLibrary(world);
    ASSERT_TRUE(world.workspace.open(newest));
    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window && QTest::qWaitForWindowActive(window, 20000));
    auto* view = window->findChild<ScreenshotEditorView*>();
    ASSERT_TRUE(view);
    QToolButton* button = world.controller->modeSwitch()->libraryButton();
    ASSERT_TRUE(button);
    LibrarySidebar& sidebar = *view->librarySidebar();
    QScrollArea* scroll = sidebar.scrollArea();
    const auto click = [&](bool shown) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return waitUntil([&] {
            return !view->isSlidingLibrary()
                && view->libraryShownWidth() == (shown ? ScreenshotEditorView::kLibraryWidth : 0);
        });
    };

    // Where the bar decides, measured on the sidebar shown once at the window's first height.
    ASSERT_TRUE(click(true));
    const ScrollBarBand band = ScrollBarBand::of(*scroll);
    ASSERT_LE(band.lowest, band.highest) << "the library makes the bar decide";
    ASSERT_TRUE(click(false));

    window->move(window->x(), 0);
    for (int viewHeight = band.lowest; viewHeight <= band.highest; ++viewHeight) {
        const std::string where = "a view " + std::to_string(viewHeight) + " high";
        window->resize(window->width(), viewHeight + band.besides);
        ASSERT_TRUE(waitUntil([&] { return window->height() == viewHeight + band.besides; })) << where;
        ASSERT_TRUE(click(true)) << where;
        QApplication::processEvents();
        ResizeLog log(sidebar.grid(sidebar.model().tab()));
        QApplication::processEvents();
        expectSettledOnce(sidebar, log.sizes, where);
        if (viewHeight == band.lowest)
            keepGrab(window->grab().toImage(), QStringLiteral("screenshots-window-library-shown-by-its-button.png"));
        ASSERT_TRUE(click(false)) << where;
    }
}

// At every width the window allows, from its least (with the library hidden and shown) up to the screen's, each
// toolbar item is in reach, beside a canvas name too long to show whole.
TEST(ScreenshotWindow, EveryToolbarItemIsInReachAtEveryWidth)
{
    ASSERT_TRUE(kManaged);
    World world;
    ASSERT_TRUE(RenderEngine::shared()) << "needs the GPU (llvmpipe)";
    ASSERT_TRUE(world.workspace.open(shotOf(world, QColor(40, 120, 200), QStringLiteral("Blue"))));
    ScreenshotCanvas titled = world.workspace.canvas();
    titled.title = QStringLiteral("Release notes for the spring update, every dialog of the new export flow");
    world.workspace.setCanvas(titled);
    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window && QTest::qWaitForWindowActive(window, 20000));
    auto* view = window->findChild<ScreenshotEditorView*>();
    ScreenshotToolbar* bar = world.controller->toolbar();
    ASSERT_TRUE(view && bar);
    ASSERT_TRUE(bar->exportAction()->isEnabled());
    const int frame = window->frameGeometry().width() - window->width();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width() - frame;
    window->move(0, window->y());
    for (const bool library : { false, true }) {
        world.preferences.setShowsLibrary(library);
        ASSERT_TRUE(waitUntil([&] { return !view->isSlidingLibrary(); }));
        QApplication::processEvents();
        const int least = std::max(window->minimumWidth(), window->minimumSizeHint().width());
        for (const int width : { least, least + 1, 1180, 1280, 1366, 1440, 1600, screen }) {
            if (width < least)
                continue;
            const std::string where
                = std::to_string(width) + " wide with the library " + (library ? "shown" : "hidden");
            window->resize(width, window->height());
            ASSERT_TRUE(waitUntil([&] { return window->width() == width; })) << where;
            QApplication::processEvents();
            expectEveryItemInReach(*bar, where);
            if (width == least || width == 1440)
                keepGrab(bar->grab().toImage(),
                    QStringLiteral("screenshots-toolbar-%1-library-%2.png")
                        .arg(width)
                        .arg(library ? "shown" : "hidden"));
        }
    }
}

// The quit's question about a canvas that could not be saved stays in front of its window whatever the user does
// meanwhile: a click on the screenshots window's body or on its title bar, Ctrl+Shift+E (which exports nothing behind
// it), an editor opened after it and clicked, Alt+Tab; it keeps only its window waiting, and a click on that window
// brings it back in front with the keyboard. Escape answers Cancel, and the keyboard is back in the screenshots
// window, not in another program's window beside it.
TEST(ScreenshotWindow, TheCanvasQuestionStaysInFrontUntilAnswered)
{
    ASSERT_TRUE(kManaged);
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
    World world(disk.path());
    Prompter::install(nullptr); // the real dialogs
    const OtherProgramWindow other(*kServer);
    ASSERT_TRUE(other.shows());
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    const std::optional<ScreenshotItem> item
        = world.library.addRaw(encodedPicture(picture, "png"), QStringLiteral("png"), ImageSource::captured);
    ASSERT_TRUE(item);
    ASSERT_TRUE(world.workspace.open(*item));
    world.controller->show();
    QMainWindow* window = world.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    ASSERT_TRUE(disk.fill());
    world.workspace.setCanvas(titled(world.workspace.canvas(), QStringLiteral("Trip notes")));
    ASSERT_TRUE(world.saveTimer->fire());
    QMessageBox* failure = ShownAlert::showing();
    ASSERT_TRUE(failure) << "the failed save is told";
    failure->done(0);
    ASSERT_TRUE(waitUntil([&] { return !ShownAlert::showingNow() && window->isActiveWindow(); }));

    std::optional<bool> answered;
    world.controller->resolveUnsavedCanvas(world.workspace, [&](bool quits) { answered = quits; });
    QMessageBox* question = ShownAlert::showing();
    ASSERT_TRUE(question) << "it asks";
    ASSERT_TRUE(question->text().startsWith(QStringLiteral("Do you want to save")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, 20000));
    EXPECT_TRUE(waitUntil([&] { return inFrontOfOurWindows(question); })) << stackingNow().toStdString();
    const auto click = [&](QWidget* on, int x, int y) {
        return kServer->xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(on->winId()),
            QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1") });
    };
    // What is done to its own window leaves the question in front of every window of Tavrin's; another window opened
    // or clicked comes in front, the question staying above its own window, until a click brings that window back.
    const struct {
        const char* name;
        std::function<bool()> act;
        bool ownWindow;
    } meanwhile[] = {
        { "a click on the window's body", [&] { return click(window, 400, 400); }, true },
        { "a click on the window's title bar", [&] { return click(window, 400, -8); }, true },
        { "Ctrl+Shift+E", [&] { return kServer->xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+e") }); },
            true },
        { "an editor opened after it",
            [&] {
                world.editors.push_back(std::make_unique<EditorStandIn>(QStringLiteral("Later"), world.timerMaker()));
                EditorStandIn* later = world.editors.back().get();
                later->setGeometry(QRect(120, 90, 900, 640));
                later->show();
                return QTest::qWaitForWindowExposed(later, 20000);
            },
            false },
        { "a click on that editor", [&] { return click(world.editors.back().get(), 200, 200); }, false },
        { "Alt+Tab",
            [&] {
                return kServer->xdotool({ QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("key"),
                           QStringLiteral("Tab") })
                    && kServer->xdotool({ QStringLiteral("keyup"), QStringLiteral("alt") });
            },
            false },
        { "a click on the window's title bar again", [&] { return click(window, 400, -8); }, true },
    };
    const auto panelShown = [] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(shown) && shown->isVisible())
                return true;
        return false;
    };
    int shot = 0;
    for (const auto& step : meanwhile) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.act());
        QTest::qWait(300); // the window manager and the application have done what the step starts
        if (step.ownWindow)
            EXPECT_TRUE(waitUntil([&] { return inFrontOfOurWindows(question); })) << stackingNow().toStdString();
        else
            EXPECT_TRUE(waitUntil([&] { return standsAbove(question, window); })) << stackingNow().toStdString();
        EXPECT_EQ(ShownAlert::showingNow(), question) << "the question waits";
        EXPECT_FALSE(answered.has_value());
        EXPECT_FALSE(panelShown()) << "no key acts behind it";
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(frame->image, QStringLiteral("canvas-question-in-front-%1.png").arg(++shot));
    }
    EXPECT_TRUE(waitUntil([&] { return activeWindowNow() == uint32_t(question->winId()); }))
        << "a click on its window hands the question the keyboard";

    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    EXPECT_TRUE(waitUntil([&] { return answered.has_value(); })) << "Escape answers it";
    EXPECT_EQ(answered, false) << "Cancel: the quit stops";
    EXPECT_TRUE(waitUntil([&] { return activeWindowNow() == uint32_t(window->winId()); }))
        << "the keyboard is back in the screenshots window: " << activeWindowNow() << " not " << window->winId()
        << "; the other program's window is " << other.id();
    disk.free();
}
