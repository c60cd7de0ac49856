#include "EditorTestKit.h"

#include "Annotations/AnnotationClipboard.h"
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ModeSwitch.h"
#include "Editor/EditorNoticeView.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Editor/RecordingLossNotice.h"
#include "ExportDialog/ExportController.h"
#include "ExportDialog/ExportSheet.h"
#include "Library/LibraryItem.h"
#include "Library/RecordingsSidebar.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewReader.h"
#include "Playback/PreviewView.h"
#include "Project/OpenDocuments.h"
#include "Project/RecordingLibrary.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/ScreenshotToolbar.h"
#include "ScreenshotWindow/ScreenshotWindowController.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/AppModel.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenshotWindows.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/ManualTimer.h"
#include "TestSupport/ShortcutPresses.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/TitleBarReach.h"
#include "TestSupport/Waiting.h"
#include "Timeline/ShortcutButton.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelineToolbar.h"
#include "Timeline/TimelineView.h"
#include "ToolStrip/ToolButton.h"
#include "ToolStrip/ToolStrip.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string_view>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Answers each alert with the next scripted button (-1, closed, when the script is out) and keeps what was asked.
class ScriptedPrompter : public Prompter {
public:
    struct Asked {
        Alert alert;
        QWidget* parent;
    };
    std::vector<Asked> asked;
    std::deque<int> answers;

    void alert(QWidget* parent, const Alert& alert, std::function<void(int)> answer) override
    {
        asked.push_back({ alert, parent });
        int choice = -1;
        if (!answers.empty()) {
            choice = answers.front();
            answers.pop_front();
        }
        answer(choice);
    }
    void chooseFiles(QWidget*, const FilePanel&, std::function<void(std::optional<QStringList>)> answer) override
    {
        answer(std::nullopt);
    }
    void askText(QWidget*, const TextPrompt&, std::function<void(std::optional<QString>)> answer) override
    {
        answer(std::nullopt);
    }
    QStringList texts() const
    {
        QStringList all;
        for (const Asked& a : asked)
            all << a.alert.text;
        return all;
    }
};

// Log lines of the editor's category.
QStringList g_editorLog;
void keepEditorLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "app.tavrin.recorder.editor")
        g_editorLog << message;
}

class EditorWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        Icons::install();
        Prompter::install(&m_prompter);
        m_preferences = std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Tavrin.conf")));
        EditorServices services(*m_preferences, documentServicesIn(m_folder));
        services.presentError = [this](const QString& message) { m_errors << message; };
        m_controller = std::make_unique<EditorWindowController>(std::move(services));
    }
    void TearDown() override
    {
        m_controller.reset();
        Prompter::install(nullptr);
    }

    // A saved bundle "<name>.tavrin": 12 s at 10 fps, 64 × 48.
    RecordingProject bundle(const QString& name, const std::function<void(RecordingProject&)>& change = {})
    {
        RecordingProject project
            = indexedProject(m_folder.filePath(name + QStringLiteral(".tavrin")), { .frameCount = 120, .fps = 10 });
        if (change)
            change(project);
        project.saveManifest();
        return project;
    }

    EditorWindow* windowOf(ProjectDocument* document) const
    {
        for (EditorWindow* window : m_controller->windows())
            if (window->document() == document)
                return window;
        return nullptr;
    }

    static bool ready(EditorWindow* window)
    {
        return waitTurningEvents([&] { return !window->model()->isPreparing(); }, 30);
    }

    static void dirty(ProjectDocument* document)
    {
        document->changeEdits(
            QStringLiteral("Add Caption"), [](EditState& e) { e.annotations.push_back(annotation(1, 2)); });
    }

    // The editors and the screenshots window wired as the application wires them for the mode switch, with timers
    // the test fires (in the order they were made).
    struct Swapping {
        explicit Swapping(EditorWindowTest& test)
            : app(*test.m_preferences, test.m_preferences->fileName(),
                test.m_folder.filePath(QStringLiteral("Autosave")), nullptr)
            , library(test.m_folder.filePath(QStringLiteral("Library/Screenshots")))
            , workspace(library, RenderEngine::shared())
        {
            const auto makeTimer = [this] {
                timers.push_back(std::make_shared<TimerLog>());
                return std::make_unique<ManualTimer>(timers.back());
            };
            EditorServices services(*test.m_preferences, documentServicesIn(test.m_folder));
            services.appModel = &app;
            services.modeSwitchTimer = makeTimer;
            test.m_controller = std::make_unique<EditorWindowController>(std::move(services));
            EditorWindowController* editors = test.m_controller.get();
            ScreenshotWindowHooks hooks;
            hooks.frontmostEditor = [editors] { return editors->frontmostWindow(); };
            hooks.clearActiveDocument = [editors] { editors->forgetActiveDocument(); };
            hooks.makeTimer = makeTimer;
            screenshots = std::make_unique<ScreenshotWindowController>(
                [this]() -> ScreenshotWorkspace& { return workspace; }, *test.m_preferences,
                test.m_preferences->fileName(), hooks);
            ScreenshotWindows::install(screenshots.get());
        }
        ~Swapping() { ScreenshotWindows::install(nullptr); }

        std::vector<std::shared_ptr<TimerLog>> timers;
        AppModel app;
        ScreenshotLibrary library;
        ScreenshotWorkspace workspace;
        std::unique_ptr<ScreenshotWindowController> screenshots;
    };

    QTemporaryDir m_folder;
    ScriptedPrompter m_prompter;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<EditorWindowController> m_controller;
    QStringList m_errors;
};

} // namespace

// One window per bundle however its path is spelled; title, modified mark, path and Undo follow the document;
// the log names the capture.
TEST_F(EditorWindowTest, OneWindowPerBundleFollowingItsDocument)
{
    const RecordingProject demo = bundle(QStringLiteral("Demo"), [](RecordingProject& p) {
        p.metadata.pixelSize = QSizeF(1920, 1080);
        p.metadata.duration = 12.5;
    });
    g_editorLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepEditorLog);
    ProjectDocument* document = m_controller->present(demo);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(document);
    EXPECT_TRUE(g_editorLog.contains(QStringLiteral("opened editor for Demo (1920x1080, 12.50s)")))
        << g_editorLog.join('\n').toStdString();

    RecordingProject respelled = demo;
    respelled.url = m_folder.filePath(QStringLiteral("elsewhere/../Demo.tavrin/"));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("elsewhere")));
    EXPECT_EQ(m_controller->present(respelled), document);
    ASSERT_EQ(m_controller->windows().size(), 1u);
    EXPECT_EQ(RecentProjects(m_folder.filePath(QStringLiteral("Tavrin.conf"))).urls().value(0), demo.url);
    EXPECT_EQ(m_controller->activeDocument(), document);

    EditorWindow* window = m_controller->windows().front();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Demo[*]"));
    EXPECT_EQ(window->windowFilePath(), demo.url);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->undoAction()->isEnabled());
    dirty(document);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->undoAction()->text(), QStringLiteral("Undo Add Caption"));
    window->undoAction()->trigger();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->redoAction()->isEnabled());
    EXPECT_TRUE(m_errors.isEmpty());
}

// Opening a bundle whose window the user minimized (the tray panel's and the capture bar's Open editor do) brings
// that window back on screen as it was, maximized or not, as the window manager shows it.
TEST_F(EditorWindowTest, OpeningTheBundleOfAMinimizedWindowShowsItAgain)
{
    struct Case {
        const char* name;
        bool maximized;
    };
    const Case cases[] = { { "Plain", false }, { "Maximized", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingProject project = bundle(QString::fromLatin1(c.name));
        EditorWindow* window = windowOf(m_controller->present(project));
        ASSERT_TRUE(window);
        const QString id = QString::number(window->winId());
        const auto wmState = [&] { return commandOutput(QStringLiteral("xprop"), { "-id", id, "WM_STATE" }); };
        // Shown and activated first: an activation still on its way would undo the minimizing.
        ASSERT_TRUE(waitTurningEvents([&] { return window->isActiveWindow(); }));
        if (c.maximized) {
            window->showMaximized();
            ASSERT_TRUE(waitTurningEvents([&] { return window->isMaximized(); }));
        }
        ASSERT_TRUE(runCommand(QStringLiteral("xdotool"), { "windowminimize", "--sync", id }));
        ASSERT_TRUE(waitTurningEvents([&] { return window->isMinimized(); })) << wmState().toStdString();
        ASSERT_TRUE(wmState().contains(QStringLiteral("Iconic"))) << wmState().toStdString();

        EXPECT_EQ(m_controller->present(project), window->document());
        EXPECT_TRUE(waitTurningEvents([&] { return wmState().contains(QStringLiteral("Normal")); }))
            << wmState().toStdString();
        EXPECT_TRUE(waitTurningEvents([&] { return !window->isMinimized(); }));
        EXPECT_EQ(window->isMaximized(), c.maximized);
    }
}

// Without GL there is no compositor: the error, and no window. EGL reads its vendors once per process, so this
// runs in a child process without any.
// A new editor's frame in a work area: centred alone, a step down and right of the previous editor and cut to what the
// area leaves there; where that leaves less than the least frame, a step right of where the previous editor's run
// began, at the area's top, and where that does too, the area's corner; never larger than the area.
TEST(EditorWindowPlacement, CentredAloneThenCascadedInsideTheArea)
{
    const QRect area(0, 30, 1920, 1050);
    const QRect small(0, 0, 1024, 768);
    const struct {
        const char* name;
        QRect area;
        QSize frame;
        QSize least;
        std::optional<QPoint> previous;
        QRect expected;
    } cases[] = {
        { "alone", area, { 1200, 800 }, { 1200, 800 }, std::nullopt, { 360, 155, 1200, 800 } },
        { "after one", area, { 1200, 800 }, { 1200, 800 }, QPoint(360, 155), { 392, 187, 1200, 800 } },
        { "past the right edge", area, { 1360, 800 }, { 1360, 800 }, QPoint(540, 100), { 502, 30, 1360, 800 } },
        { "past both edges", area, { 1360, 800 }, { 1360, 800 }, QPoint(900, 100), { 0, 30, 1360, 800 } },
        { "past the bottom", area, { 1200, 800 }, { 1200, 800 }, QPoint(100, 260), { 0, 30, 1200, 800 } },
        { "larger than the area", area, { 2200, 1200 }, { 2200, 1200 }, std::nullopt, { 0, 30, 1920, 1050 } },
        { "a full area after another", area, { 2200, 1200 }, { 2200, 1200 }, QPoint(0, 30), { 0, 30, 1920, 1050 } },
        { "cut to what the area leaves", area, { 1200, 800 }, { 1100, 750 }, QPoint(700, 250), { 732, 282, 1188, 798 } },
        { "a new run at the top", area, { 1200, 800 }, { 1100, 750 }, QPoint(800, 300), { 562, 30, 1200, 800 } },
        { "a small screen's first", small, { 1184, 834 }, { 960, 704 }, std::nullopt, { 0, 0, 1024, 768 } },
        { "a small screen's second", small, { 1184, 834 }, { 960, 704 }, QPoint(0, 0), { 32, 32, 992, 736 } },
        { "a small screen's third", small, { 1184, 834 }, { 960, 704 }, QPoint(32, 32), { 64, 64, 960, 704 } },
        { "a small screen's next run", small, { 1184, 834 }, { 960, 704 }, QPoint(64, 64), { 32, 0, 992, 768 } },
        { "a small screen's last run", small, { 1184, 834 }, { 960, 704 }, QPoint(64, 32), { 64, 0, 960, 768 } },
        { "a small screen's room gone", small, { 1184, 834 }, { 960, 704 }, QPoint(64, 0), { 0, 0, 1024, 768 } },
        { "a low screen steps right", QRect(0, 0, 1280, 720), { 1184, 834 }, { 1098, 698 }, QPoint(48, 11),
            { 69, 0, 1184, 720 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorWindow::placement(c.area, c.frame, c.least, c.previous), c.expected);
    }
}

TEST(EditorWithoutGl, ShowsTheErrorAndOpensNoWindow)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");
    environment.insert("TAVRIN_EDITOR_TEST_CHILD", "no-egl");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", "--gtest_filter=EditorWithoutGl.DISABLED_Child" });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(EditorWithoutGl, DISABLED_Child)
{
    if (qgetenv("TAVRIN_EDITOR_TEST_CHILD") != "no-egl")
        GTEST_SKIP() << "runs only as the child of ShowsTheErrorAndOpensNoWindow";
    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("Tavrin.conf")));
    QStringList errors;
    EditorServices services(preferences, documentServicesIn(folder));
    services.presentError = [&](const QString& message) { errors << message; };
    EditorWindowController controller(std::move(services));
    RecordingProject project = test::project(folder.filePath(QStringLiteral("Demo.tavrin")));
    ASSERT_TRUE(QDir().mkpath(project.url));
    project.saveManifest();
    EXPECT_EQ(controller.present(project), nullptr);
    EXPECT_TRUE(controller.windows().empty());
    EXPECT_EQ(errors, QStringList { QStringLiteral("No GPU device is available on this computer.") });
    EXPECT_EQ(RecentProjects(folder.filePath(QStringLiteral("Tavrin.conf"))).urls(), QStringList { project.url })
        << "the project is still noted as recent";
}

// The quit gate asks the active editor's document first, then the other dirty documents oldest first, and stops at
// the first Cancel.
TEST_F(EditorWindowTest, TheQuitGateAsksInOrderAndStopsAtTheFirstCancel)
{
    // The clean second editor, opened last, is the active one.
    ProjectDocument* first = m_controller->present(bundle(QStringLiteral("First")));
    ProjectDocument* third = m_controller->present(bundle(QStringLiteral("Third")));
    ProjectDocument* second = m_controller->present(bundle(QStringLiteral("Second")));
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(m_controller->activeDocument(), second);
    dirty(first);
    dirty(third);
    std::optional<bool> quits;
    const auto ask = [&] {
        quits.reset();
        m_prompter.asked.clear();
        m_controller->resolveAllUnsavedChanges([&](bool answer) { quits = answer; });
    };

    m_prompter.answers = { 1 };
    ask();
    EXPECT_EQ(quits, false);
    ASSERT_EQ(m_prompter.asked.size(), 1u) << "the third was asked after a Cancel";
    const Prompter::Alert& alert = m_prompter.asked[0].alert;
    EXPECT_EQ(alert.text, QStringLiteral("Do you want to save the changes you made to “First”?"));
    EXPECT_EQ(alert.detail, QStringLiteral("Your changes will be lost if you don’t save them."));
    EXPECT_EQ(alert.buttons, (QStringList { "Save", "Cancel", "Don’t Save" }));
    EXPECT_EQ(m_prompter.asked[0].parent, windowOf(first)) << "asked over the window it concerns";

    m_prompter.answers = { 0, 1 };
    ask();
    EXPECT_EQ(quits, false);
    EXPECT_EQ(m_prompter.texts(),
        (QStringList { "Do you want to save the changes you made to “First”?",
            "Do you want to save the changes you made to “Third”?" }));
    EXPECT_FALSE(first->isDirty()) << "the first stays saved";
    EXPECT_EQ(RecordingProject::load(first->project().url).edits.annotations.size(), 1u);
    EXPECT_TRUE(third->isDirty());

    // Don’t Save lets the quit go on, the document keeping its changes in memory and its crash-recovery record
    // removed.
    const Autosave autosave(Autosave::directoryIn(m_folder.filePath(QStringLiteral("support"))));
    ASSERT_TRUE(waitTurningEvents([&] {
        const std::optional<AutosaveRecord> record = Autosave::read(autosave.livePath());
        return record && record->projectPath == third->project().url;
    }));
    m_prompter.answers = { 2 };
    ask();
    EXPECT_EQ(quits, true);
    EXPECT_TRUE(third->isDirty());
    EXPECT_FALSE(QFileInfo::exists(autosave.livePath()));
    EXPECT_EQ(m_controller->windows().size(), 3u);

    // With the active editor's changes unsaved too, it is asked about first.
    dirty(second);
    m_prompter.answers = { 1 };
    ask();
    EXPECT_EQ(quits, false);
    EXPECT_EQ(m_prompter.texts(), QStringList { "Do you want to save the changes you made to “Second”?" });
}

// The quit closes every window once the gate has answered: the windows it answered for (Save, Don’t Save) close
// without a second question, so nothing refuses the quit; after a Cancel nothing is settled and the next close of a
// dirty window asks again.
TEST_F(EditorWindowTest, TheGateAnswersOncePerDocumentForTheQuitThatFollows)
{
    struct Case {
        const char* name;
        int button;
        bool quits;
    };
    const Case cases[] = { { "Save", 0, true }, { "DontSave", 2, true }, { "Cancel", 1, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        ProjectDocument* first = m_controller->present(bundle(name + QStringLiteral("-1")));
        ProjectDocument* second = m_controller->present(bundle(name + QStringLiteral("-2")));
        ASSERT_TRUE(first && second);
        dirty(first);
        dirty(second);
        m_prompter.asked.clear();
        m_prompter.answers = { c.button, c.button };
        std::optional<bool> quits;
        m_controller->resolveAllUnsavedChanges([&](bool answer) { quits = answer; });
        EXPECT_EQ(quits, c.quits);
        EXPECT_EQ(m_prompter.asked.size(), c.quits ? 2u : 1u);

        if (c.quits) {
            // What the application's quit does first.
            QApplication::closeAllWindows();
            EXPECT_EQ(m_prompter.asked.size(), 2u) << "asked again when the quit closed the windows";
            EXPECT_TRUE(m_controller->windows().empty()) << "a window refused the quit";
            continue;
        }
        m_prompter.answers = { 1 };
        EXPECT_FALSE(windowOf(first)->close());
        EXPECT_EQ(m_prompter.asked.size(), 2u);
        m_prompter.answers = { 2, 2 };
        QApplication::closeAllWindows();
        EXPECT_TRUE(m_controller->windows().empty());
    }
}

// A save that fails is told on its window and cancels; closing asks, and the active document moves to the
// newest remaining editor.
TEST_F(EditorWindowTest, AFailedSaveCancelsAndClosingFollowsTheActiveDocument)
{
    ProjectDocument* demo = m_controller->present(bundle(QStringLiteral("Demo")));
    ProjectDocument* other = m_controller->present(bundle(QStringLiteral("Other")));
    ProjectDocument* last = m_controller->present(bundle(QStringLiteral("Last")));
    dirty(demo);
    // The bundle is gone from under the document: its manifest cannot be written.
    ASSERT_TRUE(QDir(demo->project().url).removeRecursively());
    std::optional<bool> quits;
    m_prompter.answers = { 0 };
    m_controller->resolveAllUnsavedChanges([&](bool answer) { quits = answer; });
    EXPECT_EQ(quits, false);
    ASSERT_EQ(m_prompter.asked.size(), 2u);
    EXPECT_EQ(m_prompter.asked[1].alert.text, QStringLiteral("“Demo” could not be saved."));
    EXPECT_EQ(m_prompter.asked[1].parent, windowOf(demo)) << "told on the document's window";
    EXPECT_TRUE(demo->isDirty());

    // Closing the dirty window: Cancel keeps it, Don’t Save closes it.
    EditorWindow* demoWindow = windowOf(demo);
    m_prompter.answers = { 1 };
    EXPECT_FALSE(demoWindow->close());
    EXPECT_EQ(m_controller->windows().size(), 3u);
    EXPECT_EQ(m_controller->activeDocument(), last);
    // Closing an inactive editor leaves the active document; closing the active one picks the newest left.
    QPointer<EditorWindow> gone(demoWindow);
    m_prompter.answers = { 2 };
    EXPECT_TRUE(demoWindow->close());
    EXPECT_EQ(m_controller->activeDocument(), last);
    EXPECT_TRUE(waitTurningEvents([&] { return gone.isNull(); })) << "the closed window stays";
    windowOf(last)->close();
    EXPECT_EQ(m_controller->activeDocument(), other);
    EXPECT_EQ(m_controller->windows().size(), 1u);
}

// The title bar's mode switch with the real screenshots window: Ctrl+2 (pressed twice, one switch) lets the window
// take the editor's place 0.144 s later, on its frame and active, the recordings losing their document; the
// highlight lets go 0.3 s after. A new capture steps the screenshots window aside with the editors; Ctrl+1 there
// gives the editor back on the window's frame and closes the window.
TEST_F(EditorWindowTest, ModeSwitchSwapsWithTheScreenshotsWindow)
{
    Swapping swapping(*this);
    std::vector<std::shared_ptr<TimerLog>>& timers = swapping.timers;
    ScreenshotWindowController& screenshots = *swapping.screenshots;

    ProjectDocument* demo = m_controller->present(bundle(QStringLiteral("Demo")));
    EditorWindow* editor = windowOf(demo);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 20000));
    const QRect frame = editor->geometry();
    ModeSwitch* modes = editor->titleBar()->modeSwitch();
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(modes->segment(WorkspaceMode::screenshots)->toolTip(), QStringLiteral("Switch to Screenshots (Ctrl+2)"));
    EXPECT_EQ(modes->segment(WorkspaceMode::recordings)->toolTip(), QStringLiteral("Recordings"));
    EXPECT_EQ(modes->libraryButton()->toolTip(), QStringLiteral("Show the library"));
    keepGrab(editor->grab().toImage(), QStringLiteral("editor-with-mode-switch.png"));
    // Where the switch stands in the window, as drawn.
    const auto switchPlace
        = [](ModeSwitch* shown) { return QRect(shown->mapTo(shown->window(), QPoint()), shown->size()); };
    const QRect editorSwitch = switchPlace(modes);

    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+2 ctrl+2"), 2));
    EXPECT_EQ(modes->highlighted(), WorkspaceMode::screenshots);
    EXPECT_EQ(timers[0]->starts, 1);
    EXPECT_EQ(timers[0]->delay, ModeSwitch::kSwitchDelay);
    EXPECT_FALSE(screenshots.window());
    ASSERT_TRUE(timers[0]->fire());
    const QPointer<QWidget> window = screenshots.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitTurningEvents([&] { return !editor->isVisible(); }));
    EXPECT_EQ(window->geometry(), frame);
    EXPECT_TRUE(waitTurningEvents([&] { return QApplication::activeWindow() == window; }));
    EXPECT_EQ(m_controller->activeDocument(), nullptr) << "the recordings have no active document meanwhile";
    EXPECT_EQ(timers[1]->delay, ModeSwitch::kClearDelay);
    EXPECT_TRUE(timers[1]->fire());
    EXPECT_FALSE(modes->highlighted());
    keepGrab(window->grab().toImage(), QStringLiteral("editor-switched-to-screenshots.png"));
    // The switch stays where it stood: the same place in the window that took the editor's frame.
    EXPECT_EQ(switchPlace(screenshots.modeSwitch()), editorSwitch);

    m_controller->startNewCapture(CaptureTab::screenshot);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(swapping.app.opensEditorNext());
    m_controller->bringBackEditors();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(editor->isVisible()) << "the editor stays aside for the screenshots window";

    // Larger than either window's least size, so the editor can take exactly this frame.
    window->setGeometry(90, 80, 1500, 920);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return window->geometry() == QRect(90, 80, 1500, 920); }));
    const QRect moved = window->geometry();
    ASSERT_EQ(timers.size(), 4u);
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+1"), 1));
    ASSERT_TRUE(timers[2]->fire());
    EXPECT_TRUE(waitTurningEvents([&] { return !screenshots.window(); }));
    EXPECT_TRUE(editor->isVisible());
    // The window manager answers the placement on its own time.
    EXPECT_TRUE(waitTurningEvents([&] { return editor->geometry() == moved; }));
    EXPECT_TRUE(waitTurningEvents([&] { return QApplication::activeWindow() == editor; }));
}

// Every item of both title bars is in reach: the editor's at every width it allows up to the screen's, under a
// project name too long to show whole, and the screenshots window's in the frame it takes from a 1180 × 784 editor
// by Ctrl+2, beside a canvas name as long.
TEST_F(EditorWindowTest, EveryTitleBarItemIsInReachAndAfterCtrl2)
{
    Swapping swapping(*this);
    std::vector<std::shared_ptr<TimerLog>>& timers = swapping.timers;
    ScreenshotWindowController& screenshots = *swapping.screenshots;
    ScreenshotWorkspace& workspace = swapping.workspace;
    ScreenshotCanvas titled = workspace.canvas();
    const QString longName = QStringLiteral("Release notes for the spring update, every dialog of the new export flow");
    titled.title = longName;
    workspace.setCanvas(titled);

    ProjectDocument* demo = m_controller->present(bundle(longName));
    EditorWindow* editor = windowOf(demo);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 20000));
    ASSERT_TRUE(ready(editor));
    const int frame = editor->frameGeometry().width() - editor->width();
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width() - frame;
    editor->move(0, editor->y());
    const int least = std::max(editor->minimumWidth(), editor->minimumSizeHint().width());
    for (const int width : { least, least + 1, 1180, 1280, 1366, 1440, 1600, screen }) {
        if (width < least)
            continue;
        const std::string where = "an editor " + std::to_string(width) + " wide";
        editor->resize(width, editor->height());
        ASSERT_TRUE(waitTurningEvents([&] { return editor->width() == width; })) << where;
        QApplication::processEvents();
        expectEveryItemInReach(*editor->titleBar(), where);
        if (width == least)
            keepGrab(editor->titleBar()->grab().toImage(), QStringLiteral("editor-title-bar-narrowest.png"));
    }

    const QRect narrow(60, 40, 1180, 784);
    editor->setGeometry(narrow);
    ASSERT_TRUE(waitTurningEvents([&] { return editor->geometry() == narrow; }));
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 20000));
    ASSERT_TRUE(pressShortcuts(QStringLiteral("ctrl+2"), 1));
    ASSERT_FALSE(timers.empty());
    ASSERT_TRUE(timers[0]->fire());
    QWidget* window = screenshots.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitTurningEvents([&] { return window->geometry() == narrow; }));
    QApplication::processEvents();
    expectEveryItemInReach(*screenshots.toolbar(), "the screenshots window in the editor's 1180 x 784 frame");
    keepGrab(window->grab().toImage(), QStringLiteral("screenshots-window-after-ctrl2-from-1180.png"));
}

// Stepping aside hides the editors and asks that the next recording open in an editor; the front-most editor is
// the shown one activated last, else the newest.
TEST_F(EditorWindowTest, SteppingAsideAndTheFrontMostWindow)
{
    AppModel app(*m_preferences, m_preferences->fileName(), m_folder.filePath(QStringLiteral("Autosave")), nullptr);
    std::vector<CaptureTab> barTabs;
    EditorServices services(*m_preferences, documentServicesIn(m_folder));
    services.appModel = &app;
    services.showCaptureBar = [&](CaptureTab tab) { barTabs.push_back(tab); };
    m_controller = std::make_unique<EditorWindowController>(std::move(services));

    EXPECT_EQ(m_controller->frontmostWindow(), nullptr);
    m_controller->startNewCapture(CaptureTab::recording);
    EXPECT_FALSE(app.opensEditorNext()) << "nothing was stepped aside";
    ProjectDocument* a = m_controller->present(bundle(QStringLiteral("A")));
    ProjectDocument* b = m_controller->present(bundle(QStringLiteral("B")));
    EditorWindow* first = windowOf(a);
    EditorWindow* second = windowOf(b);
    ASSERT_TRUE(QTest::qWaitForWindowActive(second, 20000));
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first, 20000));
    EXPECT_EQ(m_controller->frontmostWindow(), first);
    EXPECT_EQ(m_controller->activeDocument(), a);

    m_controller->startNewCapture(CaptureTab::screenshot);
    EXPECT_TRUE(app.opensEditorNext());
    EXPECT_EQ(barTabs, (std::vector<CaptureTab> { CaptureTab::recording, CaptureTab::screenshot }));
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(m_controller->frontmostWindow(), second) << "with none shown, the newest editor";
    m_controller->bringBackEditors();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(app.opensEditorNext()) << "bringing the editors back leaves the flag to its owners";
    // Bringing back twice shows nothing more; the documents stayed open throughout.
    m_controller->bringBackEditors();
    EXPECT_EQ(m_controller->windows().size(), 2u);
}

// The row's minimum size, the shared library switch, and the panes before and after the preview is ready.
TEST_F(EditorWindowTest, LayoutPanesAndTheSharedLibrarySwitch)
{
    EditorWindow* one = windowOf(m_controller->present(bundle(QStringLiteral("One"))));
    EditorView* view = one->view();
    // Preparing: a spinner, no tool strip and no timeline; the inspector's pane and its divider are there.
    EXPECT_TRUE(one->model()->isPreparing());
    EXPECT_FALSE(view->stage()->timelineView());
    EXPECT_TRUE(view->toolStripPane()->isHidden());
    EXPECT_FALSE(view->inspectorPane()->isHidden());
    EXPECT_TRUE(view->libraryPane()->isHidden());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(one, 20000));
    keepGrab(one->grab().toImage(), QStringLiteral("editor-preparing.png"));

    ASSERT_TRUE(ready(one));
    ASSERT_TRUE(one->model()->controller());
    EXPECT_TRUE(view->stage()->timelineView());
    EXPECT_FALSE(view->toolStripPane()->isHidden());

    one->resize(400, 300);
    EXPECT_GE(view->width(), EditorView::kMinimumWidth);
    EXPECT_GE(view->height(), EditorView::kMinimumHeight);

    EditorWindow* two = windowOf(m_controller->present(bundle(QStringLiteral("Two"))));
    m_preferences->setShowsLibrary(true);
    for (EditorWindow* window : { one, two }) {
        EXPECT_FALSE(window->view()->libraryPane()->isHidden());
        window->resize(400, 300);
        EXPECT_GE(window->view()->width(), EditorView::kMinimumWidthWithLibrary);
    }
    EditorWindow* three = windowOf(m_controller->present(bundle(QStringLiteral("Three"))));
    EXPECT_FALSE(three->view()->libraryPane()->isHidden()) << "a window opened later shows it too";
    m_preferences->setShowsLibrary(false);
    ASSERT_TRUE(waitTurningEvents([&] { return !view->isSlidingLibrary() && !two->view()->isSlidingLibrary(); }));
    EXPECT_TRUE(two->view()->libraryPane()->isHidden());
    EXPECT_EQ(view->minimumWidth(), EditorView::kMinimumWidth);
    EXPECT_TRUE(Preferences(m_preferences->fileName()).showsLibrary() == false);
}

// The library pane slides in from the left edge and back out over 0.18 s as the screenshots window's sidebar does,
// at its full width all along, the stage giving way to it; the window keeps the room until it has gone.
TEST_F(EditorWindowTest, TheLibrarySlidesInAndOut)
{
    EditorWindow* window = windowOf(m_controller->present(bundle(QStringLiteral("Slide"))));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    window->resize(1500, 760);
    EditorView* view = window->view();
    ASSERT_EQ(view->libraryShownWidth(), 0);
    auto* slide = view->findChild<QVariantAnimation*>(QStringLiteral("librarySlide"));
    ASSERT_NE(slide, nullptr);
    for (const bool shows : { true, false }) {
        SCOPED_TRACE(shows ? "sliding in" : "sliding out");
        m_preferences->setShowsLibrary(shows);
        ASSERT_TRUE(view->isSlidingLibrary()) << "shown or hidden at once";
        EXPECT_EQ(slide->duration(), 180);
        EXPECT_EQ(view->minimumWidth(), EditorView::kMinimumWidthWithLibrary) << "the room stays while it slides";
        slide->pause();
        slide->setCurrentTime(90);
        QApplication::processEvents();
        const int width = view->libraryShownWidth();
        EXPECT_NEAR(width, 128, 2) << "half way at half time";
        EXPECT_EQ(view->libraryPane()->width(), 256);
        EXPECT_EQ(view->libraryPane()->mapTo(view, QPoint()).x() + 256, width) << "its right edge leads";
        EXPECT_EQ(view->stage()->x(), width + 1);
        if (shows)
            keepGrab(window->grab().toImage(), QStringLiteral("editor-library-sliding.png"));
        slide->resume();
        ASSERT_TRUE(waitTurningEvents([&] { return !view->isSlidingLibrary(); }));
        QApplication::processEvents();
        EXPECT_EQ(view->libraryShownWidth(), shows ? 256 : 0);
        EXPECT_EQ(view->libraryPane()->isHidden(), !shows);
        EXPECT_EQ(view->stage()->x(), shows ? 257 : 0);
        EXPECT_EQ(view->minimumWidth(), shows ? EditorView::kMinimumWidthWithLibrary : EditorView::kMinimumWidth);
    }
}

// The library pane holds the recordings library: the window's own bundle is its current entry, typing in its
// search stops the editor's keys, and files it does not import reach this project as drops; the refusal of one it
// cannot read answers Escape.
TEST_F(EditorWindowTest, TheLibraryPaneShowsTheRecordingsLibrary)
{
    OpenDocuments inUse;
    RecordingLibrary library(
        m_preferences->fileName(), RecentProjects(m_preferences->fileName()), [this] { return m_folder.path(); },
        inUse);
    EditorServices services(*m_preferences,
        { Autosave(Autosave::directoryIn(m_folder.filePath(QStringLiteral("support")))),
            RecentProjects(m_folder.filePath(QStringLiteral("Tavrin.conf"))), {}, &inUse });
    services.library = &library;
    m_controller = std::make_unique<EditorWindowController>(std::move(services));
    m_preferences->setShowsLibrary(true);
    bundle(QStringLiteral("Other"));
    EditorWindow* window = windowOf(m_controller->present(bundle(QStringLiteral("Mine"))));
    ASSERT_TRUE(window);
    auto* sidebar = window->view()->libraryPane()->findChild<RecordingsSidebar*>();
    ASSERT_TRUE(sidebar);
    sidebar->model().setTab(LibrarySidebarModel::Tab::clips);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !library.isLoading() && sidebar->items().size() == 2; }));
    QStringList current;
    for (LibraryItem* item : sidebar->items())
        if (item->isCurrent())
            current << item->entry().name;
    EXPECT_EQ(current, QStringList { QStringLiteral("Mine") });

    window->activateWindow();
    sidebar->model().toggleSearch();
    sidebar->searchField()->setFocus();
    ASSERT_TRUE(waitTurningEvents([&] { return window->model()->searchingLibrary(); }));
    EXPECT_FALSE(window->model()->shortcutsActive());
    QTest::keyClick(sidebar->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(window->model()->searchingLibrary());
    EXPECT_TRUE(sidebar->searchField()->isHidden());

    // A file the library does not import goes into this project at the playhead, and is told when it cannot.
    const QString notes = m_folder.filePath(QStringLiteral("notes.txt"));
    writeFile(notes, "plain words");
    ASSERT_TRUE(ready(window));
    sidebar->model().receive({ notes });
    ASSERT_TRUE(waitTurningEvents([&] {
        const std::optional<EditorNotice>& notice = window->model()->notices().notice();
        return notice && notice->title == QStringLiteral("Couldn't import “notes.txt”");
    }));
    EXPECT_EQ(window->document()->undoStack()->count(), 0);
    keepGrab(window->grab().toImage(), QStringLiteral("editor-with-library.png"));
    // Escape answers it, as it answers every other refusal.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->model()->notices().notice());
    keepGrab(window->grab().toImage(), QStringLiteral("editor-import-refusal-escaped.png"));
    m_controller.reset();
}

// With the application's look the editor is one palette: the inspector and the tool strip are as dark as the
// stage and the timeline, and so are the window's menus.
TEST_F(EditorWindowTest, OneLookAcrossTheWindowAndItsMenus)
{
    const QPalette saved = QApplication::palette();
    applyApplicationLook();
    EditorWindow* window = windowOf(m_controller->present(bundle(QStringLiteral("Look"))));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    ASSERT_TRUE(ready(window));
    const QImage shot = window->grab().toImage();
    keepGrab(shot, QStringLiteral("editor-one-look.png"));
    const auto shadeNearTheEnd = [&](QWidget* pane) {
        return qGray(shot.pixel(pane->mapTo(window, QPoint(pane->width() - 3, pane->height() - 3))));
    };
    TimelineView* timeline = window->findChild<TimelineView*>();
    ASSERT_TRUE(timeline);
    for (QWidget* pane : { window->view()->inspectorPane(), window->view()->toolStripPane(), (QWidget*)timeline }) {
        SCOPED_TRACE(pane->metaObject()->className());
        EXPECT_LT(shadeNearTheEnd(pane), 80);
    }

    QMenu* menu = timeline->toolbar()->speedButton()->menu();
    ASSERT_TRUE(menu);
    menu->popup(window->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, 20000));
    const QImage menuShot = menu->grab().toImage();
    keepGrab(menuShot, QStringLiteral("editor-menu-one-look.png"));
    EXPECT_LT(qGray(menuShot.pixel(menuShot.width() - 3, menuShot.height() / 2)), 80);
    menu->close();
    m_controller.reset();
    QApplication::setPalette(saved);
}

// A recording that has just been made and lost its microphone or its system audio for a while opens with the warning
// in the notice slot, over the preview once it is ready; the same bundle opened from disk later tells nothing.
TEST_F(EditorWindowTest, AJustMadeRecordingTellsWhereItsMicrophoneWasInterrupted)
{
    struct Case {
        const char* name;
        std::vector<SoundGap> gaps;
        std::vector<SoundGap> systemAudioGaps = {};
    };
    const Case cases[] = { { "once", { { 4.0, 4.2 } } }, { "three times", { { 1, 2 }, { 5, 3 }, { 9, 2.5 } } },
        { "system audio", {}, { { 4.0, 1.6 } } }, { "both", { { 4.0, 4.2 } }, { { 4.1, 2 } } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProject recorded = bundle(QString::fromLatin1(c.name));
        recorded.microphoneGaps = c.gaps;
        recorded.systemAudioGaps = c.systemAudioGaps;
        EditorWindow* window = windowOf(m_controller->present(recorded));
        ASSERT_TRUE(window);
        ASSERT_TRUE(ready(window));
        const std::optional<EditorNotice>& notice = window->model()->notices().notice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, RecordingLossNotice::forRecording(recorded)->title);
        EXPECT_EQ(notice->style, EditorNotice::Style::error);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
        const auto* view = window->findChild<EditorNoticeView*>();
        ASSERT_TRUE(view);
        EXPECT_TRUE(waitTurningEvents([&] { return view->isVisible(); }, 5));
        QTest::qWait(400); // the notice's way in
        keepGrab(window->grab().toImage(),
            QStringLiteral("editor-sound-interrupted-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        window->close();
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller->windows().empty(); }, 5));

        EditorWindow* again = windowOf(m_controller->present(RecordingProject::load(recorded.url)));
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->model()->notices().notice());
        again->close();
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller->windows().empty(); }, 5));
    }
}

// A recording that cannot be opened: the reason under "Could not open this recording", no timeline.
TEST_F(EditorWindowTest, APreviewThatCannotBePreparedSaysWhy)
{
    const RecordingProject broken = bundle(QStringLiteral("Broken"));
    writeFile(broken.path(RecordingProject::captureFile), QByteArray("not a movie at all"));
    EditorWindow* window = windowOf(m_controller->present(broken));
    ASSERT_TRUE(ready(window));
    ASSERT_TRUE(window->model()->loadError());
    EXPECT_FALSE(window->model()->loadError()->isEmpty());
    EXPECT_FALSE(window->view()->stage()->timelineView());
    EXPECT_TRUE(window->view()->toolStripPane()->isHidden());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    keepGrab(window->grab().toImage(), QStringLiteral("editor-failed.png"));
}

// The live preview sits in its fitted box, dark around it; drags over the preview and the timeline.
TEST_F(EditorWindowTest, StageShowsTheFrameFittedAndAnswersDrags)
{
    EditorWindow* window = windowOf(m_controller->present(
        bundle(QStringLiteral("Stage"), [](RecordingProject& p) { p.render = RenderSettings::plain(); })));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    ASSERT_TRUE(ready(window));
    EditorModel& model = *window->model();
    PreviewController& preview = *model.controller();
    EditorStage& stage = *window->view()->stage();
    preview.seek(1.5);
    ASSERT_TRUE(waitTurningEvents([&] {
        const auto frame = preview.videoFrame();
        return !preview.screenReader().busy() && frame && stage.previewView()->lastFrameSerial() == frame->serial;
    }));

    const QRectF box = stage.previewRect();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.width() / box.height(), 64.0 / 48, 0.02);
    EXPECT_EQ(model.previewSize(), box.size());
    const QImage area = stage.previewArea()->grab().toImage();
    keepGrab(window->grab().toImage(), QStringLiteral("editor-stage.png"));
    const double scale = area.width() / double(stage.previewArea()->width());
    const auto at = [&](QPointF point) { return area.pixel((point * scale).toPoint()); };
    EXPECT_EQ(indexOf(at(box.center())), 15);
    EXPECT_EQ(indexOf(at(box.topLeft() + QPointF(4, 4))), 15);
    for (const QPointF outside : { QPointF(box.left() - 8, box.center().y()), QPointF(box.right() + 8, box.top() + 2),
             QPointF(box.center().x(), 5) }) {
        const QColor colour(at(outside));
        EXPECT_LT(std::max({ colour.red(), colour.green(), colour.blue() }), 30) << outside.x() << "," << outside.y();
    }

    // A PDF over the preview: the refusal names its type, the drop is refused, nothing is added.
    const QString pdf = m_folder.filePath(QStringLiteral("notes.pdf"));
    writeFile(pdf, QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"));
    QMimeData pdfDrag;
    pdfDrag.setUrls({ QUrl::fromLocalFile(pdf) });
    QSignalSpy dropped(&model, &EditorModel::fileDropped);
    QWidget* target = stage.previewArea();
    QDragEnterEvent enter(box.center().toPoint(), Qt::CopyAction, &pdfDrag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_EQ(model.previewFeedback(), DropFeedback::unsupported(QStringLiteral("PDF")));
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction) << "the pointer shows the refusal";
    EXPECT_FALSE(stage.dropHint()->isVisible());
    keepGrab(window->grab().toImage(), QStringLiteral("editor-pdf-drag.png"));
    QDropEvent drop(box.center(), Qt::CopyAction, &pdfDrag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_FALSE(stage.dropHint()->isVisible());
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_EQ(model.previewFeedback(), DropFeedback::none());

    // A movie over the timeline alone: the hint, and nothing over the preview.
    const QString movie = m_folder.filePath(QStringLiteral("clip.mov"));
    writeMovie(movie, { .frameCount = 10, .fps = 10 });
    QMimeData movieDrag;
    movieDrag.setUrls({ QUrl::fromLocalFile(movie) });
    TimelineLanes* lanes = stage.timelineView()->lanes();
    QDragEnterEvent overLanes(lanes->rect().center(), Qt::CopyAction, &movieDrag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lanes, &overLanes);
    EXPECT_EQ(model.timelineFeedback(), DropFeedback::supported());
    EXPECT_EQ(model.previewFeedback(), DropFeedback::none());
    EXPECT_TRUE(stage.dropHint()->isVisible());
    keepGrab(window->grab().toImage(), QStringLiteral("editor-timeline-drag.png"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(lanes, &leave);
    EXPECT_FALSE(stage.dropHint()->isVisible());

    // The same movie over the preview is taken, at its unit point.
    QDragEnterEvent overPreview(
        box.topLeft().toPoint() + QPoint(1, 1), Qt::CopyAction, &movieDrag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &overPreview);
    EXPECT_TRUE(overPreview.isAccepted());
    EXPECT_TRUE(stage.dropHint()->isVisible());
    QDropEvent movieDrop(box.center(), Qt::CopyAction, &movieDrag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &movieDrop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].toUrl(), QUrl::fromLocalFile(movie));
    const QPointF unit = dropped[0][1].toPointF();
    EXPECT_NEAR(unit.x(), 0.5, 0.01);
    EXPECT_NEAR(unit.y(), 0.5, 0.01);
    EXPECT_FALSE(stage.dropHint()->isVisible());

    // The notice over the preview's bottom edge.
    model.askToDelete(model.project().edits.cuts.segments[0].id);
    model.deleteRecording(*model.deletion());
    EditorNoticeView* notice = stage.noticeView();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->button()->text(), QStringLiteral("Undo Ctrl+Z"));
    EXPECT_GT(notice->geometry().bottom() + 1, stage.previewArea()->height() - EditorStage::kNoticeInset)
        << "it comes in from the bottom edge";
    EXPECT_TRUE(waitTurningEvents([&] { return notice->presence() == 1; }));
    EXPECT_EQ(notice->geometry().bottom() + 1, stage.previewArea()->height() - EditorStage::kNoticeInset);
    EXPECT_TRUE(stage.emptyProjectView()->isVisible()) << "the project has no clip left";
    keepGrab(window->grab().toImage(), QStringLiteral("editor-deleted.png"));
    QTest::mouseClick(notice->button(), Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible()) << "Undo takes the notice away at once";
    EXPECT_EQ(model.project().edits.cuts.segments.size(), 1u);

    // A notice whose owner dismisses it goes out easing, then hides.
    EditorNotice progress;
    progress.title = QStringLiteral("Copying 40%");
    progress.key = QStringLiteral("clipboard");
    progress.lifetime = 3600;
    model.notices().show(progress);
    ASSERT_TRUE(waitTurningEvents([&] { return notice->presence() == 1; }));
    keepGrab(window->grab().toImage(), QStringLiteral("editor-progress.png"));
    model.notices().dismissProgress(QStringLiteral("clipboard"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(waitTurningEvents([&] { return notice->isHidden(); }));
    EXPECT_EQ(notice->presence(), 0);
}

// The notice of a deleted recording that took annotations and subtitles with it shows its whole title in a
// window of the size the documentation pictures have: the ink of the title is as wide as the title set whole, and
// ends before the Undo button.
TEST_F(EditorWindowTest, TheDeletionNoticeShowsItsWholeTitle)
{
    EditorWindow* window = windowOf(m_controller->present(bundle(QStringLiteral("Deleted"), [](RecordingProject& p) {
        p.edits.annotations = { annotation(1, 2), annotation(3, 4), annotation(5, 6), annotation(7, 8, true) };
    })));
    ASSERT_TRUE(window);
    window->resize(1440, 900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    ASSERT_TRUE(ready(window));
    EditorModel& model = *window->model();
    model.askToDelete(model.project().edits.cuts.segments[0].id);
    ASSERT_TRUE(model.deletion());
    model.deleteRecording(*model.deletion());
    EditorNoticeView* notice = window->view()->stage()->noticeView();
    ASSERT_TRUE(waitTurningEvents([&] { return notice->presence() == 1; }));
    const QString title = QStringLiteral("Recording deleted, with 3 annotations and subtitles");
    ASSERT_EQ(notice->accessibleName(), title);
    keepGrab(window->grab().toImage(), QStringLiteral("editor-deleted-whole-notice.png"));

    const QImage shot = notice->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), notice->size()) << "grabbed at one pixel a point";
    // The title is the brightest thing left of the button (white on the dark capsule, its border faint).
    int left = shot.width();
    int right = -1;
    for (int y = 4; y < shot.height() - 4; ++y)
        for (int x = 4; x < notice->button()->x(); ++x)
            if (qGray(shot.pixel(x, y)) > 170) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GT(right, left) << "the title is drawn";
    const double whole = QFontMetricsF(lookFont(13, QFont::DemiBold)).horizontalAdvance(title);
    EXPECT_GE(right - left + 1, whole - 3) << "the title was cut";
    EXPECT_LT(right, notice->button()->x() - 4);
}

// With a text field of the editor focused, Ctrl+V, Ctrl+C and Ctrl+D reach the field.
TEST_F(EditorWindowTest, AFocusedTextFieldKeepsTheClipboardKeys)
{
    const Annotation note = annotation(1, 2);
    EditorWindow* window = windowOf(m_controller->present(
        bundle(QStringLiteral("Keys"), [&](RecordingProject& p) { p.edits.annotations = { note }; })));
    ASSERT_TRUE(ready(window));
    EditorView& view = *window->view();
    view.model()->setSelection(TimelineSelection::annotation(note.id));
    view.setCanPaste(true);
    EXPECT_EQ(view.copyKey(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(view.pasteKey(), QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(view.duplicateKey(), QKeySequence(Qt::CTRL | Qt::Key_D));

    auto* field = new QLineEdit(view.inspectorPane());
    field->setGeometry(10, 10, 200, 24);
    field->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    field->setFocus();
    ASSERT_TRUE(waitTurningEvents([&] { return field->hasFocus(); }));
    EXPECT_FALSE(view.model()->shortcutsActive());
    EXPECT_TRUE(view.copyKey().isEmpty());

    QSignalSpy copies(&view, &EditorView::copyRequested);
    QSignalSpy pastes(&view, &EditorView::pasteRequested);
    QSignalSpy duplicates(&view, &EditorView::duplicateRequested);
    QTest::keyClicks(field, QStringLiteral("abc"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    field->end(false);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abcabc"));
    QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier); // deletes the character after the cursor: none
    EXPECT_EQ(field->text(), QStringLiteral("abcabc"));
    EXPECT_EQ(copies.count() + pastes.count() + duplicates.count(), 0);

    field->clearFocus();
    window->setFocus();
    EXPECT_TRUE(view.model()->shortcutsActive());
    EXPECT_EQ(view.copyKey(), QKeySequence(QKeySequence::Copy));
}

// Ctrl+C, Ctrl+V and Ctrl+D copy, paste and duplicate the selected annotations through the clipboard.
TEST_F(EditorWindowTest, TheClipboardKeysCopyPasteAndDuplicateAnnotations)
{
    Annotation box = annotation(1, 2);
    box.kind = AnnotationKind::rectangle;
    box.from = { 0.5, 0.5 };
    box.to = { 0.7, 0.6 };
    EditorWindow* window = windowOf(m_controller->present(
        bundle(QStringLiteral("Clipboard"), [&](RecordingProject& p) { p.edits.annotations = { box }; })));
    ASSERT_TRUE(ready(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    EditorModel& model = *window->model();
    const auto& list = [&]() -> const std::vector<Annotation>& { return model.project().edits.annotations; };
    model.setSelection(TimelineSelection::annotation(box.id));

    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitTurningEvents([&] { return !window->view()->pasteKey().isEmpty(); }));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(AnnotationClipboard::mimeType()));
    ASSERT_TRUE(model.notices().notice());
    EXPECT_EQ(model.notices().notice()->title, QStringLiteral("Copied the annotation"));

    // With the playhead at 0 the paste starts at 0, before the copied annotation: first in the list.
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(window->document()->undoStack()->undoText(), QStringLiteral("Paste"));
    EXPECT_NEAR(list()[0].from.x(), 0.52, 1e-9);
    EXPECT_EQ(list()[1].id, box.id);
    EXPECT_EQ(model.selection().soleAnnotation(), list()[0].id);
    ASSERT_TRUE(model.notices().notice());
    EXPECT_EQ(model.notices().notice()->title, QStringLiteral("Pasted the annotation"));
    EXPECT_EQ(model.notices().notice()->style, EditorNotice::Style::undo);
    EXPECT_EQ(model.notices().notice()->lifetime, 6);

    // The duplicate also starts at 0: after the paste it copies, before the box.
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(list().size(), 3u);
    EXPECT_EQ(window->document()->undoStack()->undoText(), QStringLiteral("Duplicate"));
    EXPECT_NEAR(list()[1].from.x(), 0.54, 1e-9);
    EXPECT_EQ(model.selection().soleAnnotation(), list()[1].id);
    EXPECT_EQ(list()[2].id, box.id);
    ASSERT_TRUE(model.notices().notice());
    EXPECT_EQ(model.notices().notice()->title, QStringLiteral("Duplicated the annotation"));
    EditorNoticeView* shown = window->view()->stage()->noticeView();
    ASSERT_TRUE(waitTurningEvents([&] { return shown->presence() == 1; }));
    keepGrab(window->grab().toImage(), QStringLiteral("editor-duplicated-notice.png"));
    // Its Undo takes the duplicate away.
    ASSERT_TRUE(model.notices().offersUndo());
    model.notices().undo();
    EXPECT_EQ(list().size(), 2u);
}

// A window closed while its preview is still to be prepared takes the preparation with it.
TEST_F(EditorWindowTest, ClosingWhilePreparingDropsTheWork)
{
    EditorWindow* window = windowOf(m_controller->present(bundle(QStringLiteral("Brief"))));
    EditorModel* model = window->model();
    ASSERT_TRUE(model->isPreparing());
    QPointer<EditorModel> modelAlive(model);
    QSignalSpy ready(model, &EditorModel::controllerChanged);
    QSignalSpy failed(model, &EditorModel::loadErrorChanged);
    QPointer<EditorWindow> gone(window);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(m_controller->windows().empty());
    EXPECT_EQ(m_controller->activeDocument(), nullptr);
    ASSERT_TRUE(waitTurningEvents([&] { return gone.isNull() && modelAlive.isNull(); }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count() + failed.count(), 0);
    EXPECT_TRUE(m_errors.isEmpty());
}

// A project without clips opens with its controller and shows the empty-project view, which takes drops.
TEST_F(EditorWindowTest, AProjectWithoutClipsShowsTheEmptyProjectView)
{
    EditorWindow* window = windowOf(m_controller->present(
        bundle(QStringLiteral("Empty"), [](RecordingProject& p) { p.edits.cuts.segments.clear(); })));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    ASSERT_TRUE(ready(window));
    EXPECT_TRUE(window->model()->controller()) << window->model()->loadError().value_or(QString()).toStdString();
    EditorStage& stage = *window->view()->stage();
    EXPECT_TRUE(stage.emptyProjectView()->isVisible());
    EXPECT_TRUE(stage.previewRect().isEmpty());
    ASSERT_TRUE(stage.timelineView());
    EXPECT_TRUE(stage.timelineView()->isVisible());
    keepGrab(window->grab().toImage(), QStringLiteral("editor-empty.png"));
}

// The tool strip in its pane once the preview is ready: its keys arm the editor's drawing tool and add a caption,
// they come off while the caption is typed, and a tour's popover request opens only that popover.
TEST_F(EditorWindowTest, TheToolStripActsOnTheEditor)
{
    EditorWindow* window = windowOf(m_controller->present(bundle(QStringLiteral("Strip"))));
    ASSERT_TRUE(ready(window));
    EditorView& view = *window->view();
    ToolStrip* strip = view.toolStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parentWidget(), view.toolStripPane());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));

    QTest::keyClick(window, Qt::Key_O);
    EXPECT_EQ(view.model()->drawingTool(), AnnotationKind::ellipse);
    view.model()->setDrawingTool(std::nullopt);
    EXPECT_FALSE(strip->button(u'o')->isActive()) << "the editor's tool is the strip's";
    keepGrab(window->grab().toImage(), QStringLiteral("editor-tool-strip.png"));

    QTest::keyClick(window, Qt::Key_T);
    ASSERT_EQ(view.model()->project().edits.annotations.size(), 1u);
    EXPECT_EQ(view.model()->editingCaption(), view.model()->project().edits.annotations[0].id);
    EXPECT_FALSE(view.model()->shortcutsActive());
    EXPECT_TRUE(strip->keyOf(u'r').isEmpty());
    view.model()->setEditingCaption(std::nullopt);
    EXPECT_EQ(strip->keyOf(u'r'), QKeySequence(Qt::Key_R));

    EditorAutomation::Request request;
    request.popover = QStringLiteral("logo");
    EditorAutomation::shared().setRequest(request);
    EXPECT_TRUE(strip->isShowing(ToolStrip::Popover::logo));
    EXPECT_FALSE(strip->isShowing(ToolStrip::Popover::gif));
    EXPECT_FALSE(strip->isShowing(ToolStrip::Popover::watermark));
    EditorAutomation::shared().setRequest(EditorAutomation::Request {});
    EXPECT_FALSE(strip->isShowing(ToolStrip::Popover::logo));
    EditorAutomation::shared().setRequest(std::nullopt);
}

// The tour's hook: a request acts once on every open editor, and only on editors that were open when it came.
TEST_F(EditorWindowTest, TheTourHookActsOnceOnEveryOpenEditor)
{
    EditorAutomation& hook = EditorAutomation::shared();
    QSignalSpy notified(&hook, &EditorAutomation::requestChanged);
    const auto armed = [](AnnotationKind tool, const char* popover) {
        EditorAutomation::Request request;
        request.tool = tool;
        request.popover = QString::fromLatin1(popover);
        return request;
    };
    const auto popovers = [](ToolStrip* strip) {
        return std::array { strip->isShowing(ToolStrip::Popover::gif), strip->isShowing(ToolStrip::Popover::logo),
            strip->isShowing(ToolStrip::Popover::watermark) };
    };
    using Shown = std::array<bool, 3>;

    // Sent while no editor is open: stored, but nobody acts on it, then or later.
    hook.setRequest(armed(AnnotationKind::arrow, "gif"));
    EXPECT_EQ(notified.count(), 1);
    EditorWindow* first = windowOf(m_controller->present(bundle(QStringLiteral("First"))));
    EditorWindow* second = windowOf(m_controller->present(bundle(QStringLiteral("Second"))));
    ASSERT_TRUE(ready(first));
    ASSERT_TRUE(ready(second));
    for (EditorWindow* window : { first, second }) {
        EXPECT_FALSE(window->model()->drawingTool()) << "the request from before the editor opened";
        EXPECT_EQ(popovers(window->view()->toolStrip()), (Shown { false, false, false }));
    }

    // A new request: both editors act on it.
    const EditorAutomation::Request logo = armed(AnnotationKind::rectangle, "logo");
    hook.setRequest(logo);
    EXPECT_EQ(notified.count(), 2);
    for (EditorWindow* window : { first, second }) {
        EXPECT_EQ(window->model()->drawingTool(), AnnotationKind::rectangle);
        EXPECT_EQ(popovers(window->view()->toolStrip()), (Shown { false, true, false }));
    }

    struct Case {
        const char* what;
        std::optional<EditorAutomation::Request> request;
        bool notifies;
        std::optional<AnnotationKind> tool; // after the editor disarmed its tool itself
        Shown shown; // after the editors closed their popovers themselves
    };
    EditorAutomation::Request again = logo;
    again.id = QUuid::createUuid();
    const Case cases[] = {
        { "the same request again", logo, false, std::nullopt, { false, false, false } },
        { "a copy with a new id", again, true, AnnotationKind::rectangle, { false, true, false } },
        { "none after a request", std::nullopt, true, std::nullopt, { false, false, false } },
        { "none after none", std::nullopt, false, std::nullopt, { false, false, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (EditorWindow* window : { first, second }) {
            window->model()->setDrawingTool(std::nullopt);
            window->view()->toolStrip()->showPopover(std::nullopt);
        }
        const int before = notified.count();
        hook.setRequest(c.request);
        EXPECT_EQ(notified.count() - before, c.notifies ? 1 : 0);
        EXPECT_EQ(hook.request(), c.request) << "stored either way";
        for (EditorWindow* window : { first, second }) {
            EXPECT_EQ(window->model()->drawingTool(), c.tool);
            EXPECT_EQ(popovers(window->view()->toolStrip()), c.shown);
        }
    }
    // None after a request closes popovers the editors had open.
    hook.setRequest(logo);
    EXPECT_EQ(popovers(first->view()->toolStrip()), (Shown { false, true, false }));
    hook.setRequest(std::nullopt);
    EXPECT_EQ(popovers(first->view()->toolStrip()), (Shown { false, false, false }));
    EXPECT_EQ(first->model()->drawingTool(), AnnotationKind::rectangle) << "none does nothing in the editor view";
}

// Tool, export sheet and popover are always applied: a request meant only to undo also disarms the tool, closes
// the open export sheet and the popovers, besides clearing the selection and undoing one step.
TEST_F(EditorWindowTest, AnUndoOnlyRequestAlsoResetsToolSheetAndPopovers)
{
    const Annotation note = annotation(1, 2);
    ProjectDocument* document = m_controller->present(bundle(QStringLiteral("Undo")));
    EditorWindow* window = windowOf(document);
    ASSERT_TRUE(ready(window));
    document->changeEdits(QStringLiteral("Add Caption"), [&](EditState& e) { e.annotations.push_back(note); });

    EditorAutomation::Request setUp;
    setUp.tool = AnnotationKind::arrow;
    setUp.selection = TimelineSelection::annotation(note.id);
    setUp.popover = QStringLiteral("watermark");
    setUp.showExport = true;
    EditorAutomation::shared().setRequest(setUp);
    ASSERT_TRUE(window->exportSheet());
    EXPECT_TRUE(window->exportSheet()->isVisible());
    EXPECT_TRUE(window->view()->toolStrip()->isShowing(ToolStrip::Popover::watermark));
    EXPECT_EQ(window->model()->selection(), TimelineSelection::annotation(note.id));

    EditorAutomation::Request undo;
    undo.undo = true;
    undo.selection = TimelineSelection::none();
    EditorAutomation::shared().setRequest(undo);
    EXPECT_FALSE(window->model()->drawingTool());
    EXPECT_FALSE(window->model()->showingExport());
    EXPECT_TRUE(waitTurningEvents([&] { return !window->exportSheet(); })) << "the open sheet closes";
    EXPECT_FALSE(window->view()->toolStrip()->isShowing(ToolStrip::Popover::watermark));
    EXPECT_EQ(window->model()->selection(), TimelineSelection::none());
    EXPECT_TRUE(document->project().edits.annotations.empty()) << "one step undone";
    EXPECT_TRUE(document->undoStack()->canRedo());
    EditorAutomation::shared().setRequest(std::nullopt);
}

// Export… opens the window-modal export sheet on its options, whatever the last export left; closing it clears
// the request so the next Export… opens it again.
TEST_F(EditorWindowTest, ExportOpensTheSheetOnItsOptions)
{
    ProjectDocument* document = m_controller->present(bundle(QStringLiteral("Sheet")));
    ASSERT_TRUE(document);
    EditorWindow* window = windowOf(document);
    window->sheetExport()->setState(ExportController::State::failed(QStringLiteral("an earlier failure")));

    document->requestExport();
    ExportSheet* sheet = window->exportSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(window->sheetExport()->state(), ExportController::State::idle());
    EXPECT_EQ(sheet->pages()->currentIndex(), ExportSheet::optionsPage);

    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitTurningEvents([&] { return !window->exportSheet(); }));
    EXPECT_FALSE(window->model()->showingExport());
    document->requestExport();
    EXPECT_TRUE(window->exportSheet());
}

// Whatever an undo takes away leaves the selection with it: nothing is selected, Delete is greyed, Backspace and
// Delete add no step, and the redo that brings the item back is still offered. One case per kind of item the
// timeline selects, each made and selected as the editor does, then undone with Ctrl+Z.
TEST_F(EditorWindowTest, AnUndoneItemLeavesTheSelectionAndTheRedo)
{
    ProjectDocument* document = m_controller->present(bundle(QStringLiteral("Undone"), clickedTwice));
    EditorWindow* window = windowOf(document);
    ASSERT_TRUE(ready(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 20000));
    EditorModel& model = *window->model();
    ASSERT_TRUE(waitTurningEvents([&] { return model.segments().size() == 2; }));
    QUndoStack* undo = document->undoStack();
    ShortcutButton* deleteButton = window->findChild<TimelineView*>()->toolbar()->deleteButton();
    const auto edits = [&]() -> const EditState& { return document->project().edits; };

    struct Case {
        const char* kind;
        // Makes an item and selects it; the selection, and whether the item leaves with a new zoom plan.
        std::function<TimelineSelection()> make;
        bool planned;
    };
    const Case cases[] = {
        { "annotation",
            [&] {
                Annotation box = annotation(1, 3);
                box.kind = AnnotationKind::rectangle;
                box.from = { 0.2, 0.2 };
                box.to = { 0.5, 0.6 };
                model.edit(QStringLiteral("Add Rectangle"), [&](EditState& e) { e.annotations.push_back(box); });
                model.setSelection(TimelineSelection::annotation(box.id));
                return model.selection();
            },
            false },
        { "clip",
            [&] {
                model.controller()->seek(6);
                const std::vector<ClipSegment> before = edits().cuts.segments;
                QTest::keyClick(window, Qt::Key_S);
                const std::vector<ClipSegment>& after = edits().cuts.segments;
                const auto made = std::find_if(after.begin(), after.end(), [&](const ClipSegment& c) {
                    return std::none_of(
                        before.begin(), before.end(), [&](const ClipSegment& b) { return b.id == c.id; });
                });
                if (made == after.end())
                    return TimelineSelection::none();
                model.setSelection(TimelineSelection::clip(made->id));
                return model.selection();
            },
            false },
        { "zoom",
            [&] {
                // Removed with Delete, then brought back with the inspector's Restore: the step an undo takes.
                model.setSelection(TimelineSelection::zoom(model.segments().front().id));
                QTest::keyClick(window, Qt::Key_Delete);
                if (!waitTurningEvents([&] { return model.segments().size() == 1; }))
                    return TimelineSelection::none();
                auto* restore = window->findChild<QPushButton*>(QStringLiteral("Restore"));
                if (!restore || !waitTurningEvents([&] { return restore->isVisible(); }))
                    return TimelineSelection::none();
                QTest::mouseClick(restore, Qt::LeftButton);
                if (!waitTurningEvents([&] { return model.segments().size() == 2; }))
                    return TimelineSelection::none();
                model.setSelection(TimelineSelection::zoom(model.segments().front().id));
                return model.selection();
            },
            true },
        { "audio row",
            [&] {
                const AudioTrack added = track(2, 3);
                model.edit(QStringLiteral("Import Audio"), [&](EditState& e) { e.audio.added.push_back(added); });
                for (const AudioRow& row : edits().audioRows(document->project())) {
                    if (row.kind == AudioRow::Kind(AudioRow::Added { added.id }))
                        model.setSelection(TimelineSelection::audio(row.id));
                }
                return model.selection();
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TimelineSelection made = c.make();
        ASSERT_FALSE(made.isNone());
        ASSERT_TRUE(deleteButton->isEnabled());
        const EditState withItem = edits();
        const int steps = undo->count();

        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(undo->index(), steps - 1);
        if (!c.planned) {
            EXPECT_EQ(model.selection(), TimelineSelection::none()) << "let go with the undo";
            EXPECT_FALSE(deleteButton->isEnabled());
        }
        if (std::string_view(c.kind) == "annotation") {
            QTest::qWait(400); // the inspector's change of sections played out, for the picture
            keepGrab(window->grab().toImage(), QStringLiteral("editor-undone-rectangle.png"));
        }
        // Before a new zoom plan lands the zoom still shows: Backspace finds it already removed and adds nothing.
        QTest::keyClick(window, Qt::Key_Backspace);
        EXPECT_EQ(undo->count(), steps);
        if (c.planned) {
            ASSERT_TRUE(waitTurningEvents([&] { return model.segments().size() == 1; }));
        }

        EXPECT_EQ(model.selection(), TimelineSelection::none());
        EXPECT_FALSE(deleteButton->isEnabled());
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Delete);
        EXPECT_EQ(undo->count(), steps) << "no step for nothing to delete";
        EXPECT_EQ(undo->index(), steps - 1);
        ASSERT_TRUE(window->redoAction()->isEnabled());

        window->redoAction()->trigger();
        EXPECT_EQ(edits(), withItem) << "the redo brings the item back";
        if (c.planned) {
            ASSERT_TRUE(waitTurningEvents([&] { return model.segments().size() == 2; }));
        }
        model.setSelection(TimelineSelection::none());
    }
}
