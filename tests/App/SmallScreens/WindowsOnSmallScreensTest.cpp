// Tavrin's windows on screens smaller than an editor's least size, under openbox: every editor's frame inside the
// work area with its Export button and the timeline's last row on the screen, and editors opened one after another
// or together standing apart. The size of a screen is fixed when its X server starts, so each size is a run of this
// program of its own (a child of the test named after the size), on a server of that size.
#include "App/Desktop/AppInProcess.h"
#include "App/LaunchRequest.h"
#include "Controls/ModeSwitch.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorStage.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorView.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Platform/X11/ScreenGrabber.h"
#include "ScreenshotWindow/CanvasStage.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/StageChrome.h"
#include "ScreenshotWindow/StagePanels.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/ScreenshotWindows.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelineView.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/TitleBarReach.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <set>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr const char* kScreenVariable = "TAVRIN_TEST_SCREEN";

// The screen this run is on ("1024x768"); empty in the run that starts the others.
QString screenOfThisRun()
{
    return qEnvironmentVariable(kScreenVariable);
}

PrivateXServer* const kServer = serverForTheApplication(screenOfThisRun().isEmpty()
        ? QStringList {}
        : QStringList { QStringLiteral("-screen"), QStringLiteral("0"), screenOfThisRun() + QStringLiteral("x24") });
const bool kManaged = !screenOfThisRun().isEmpty() && kServer->startWindowManager();

std::string text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// Tavrin's application in this run, on this run's screen with openbox.
class OnTheScreen : public AppInProcess {
protected:
    void SetUp() override
    {
        if (screenOfThisRun().isEmpty())
            GTEST_SKIP() << "runs as a child of WindowsOnSmallScreens, on a screen of its size";
        ASSERT_TRUE(kServer->running() && kManaged);
        AppInProcess::SetUp();
        m_area = QGuiApplication::primaryScreen()->availableGeometry();
    }

    // count bundles of a short movie each, "Take 1" on.
    QStringList bundles(int count)
    {
        QStringList made;
        for (int i = 1; i <= count; ++i) {
            made << m_home.filePath(QStringLiteral("Take %1.tavrin").arg(i));
            indexedProject(made.back(), { .frameCount = 20, .fps = 10 }).saveManifest();
        }
        return made;
    }

    // Whether the editor is shown in the window manager's frame with its timeline.
    static bool settled(const EditorWindow* editor)
    {
        return editor->isVisible() && editor->frameGeometry() != editor->geometry()
            && editor->view()->stage()->timelineView() && editor->view()->stage()->timelineView()->isVisible();
    }

    // The editor's frame inside the work area, every item of its title bar in the window, its Export button whole,
    // the timeline's last row inside its stage and the tool strip's column whole.
    void expectFits(EditorWindow* editor, const std::string& where)
    {
        const QRect frame = editor->frameGeometry();
        EXPECT_TRUE(m_area.contains(frame)) << where << ": the frame " << text(frame) << " in " << text(m_area);
        expectEveryItemInReach(*editor->titleBar(), where);
        const auto global = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint()), widget->size()); };
        const QRect window = global(editor);
        const auto* exportButton = editor->titleBar()->findChild<QToolButton*>(QStringLiteral("exportButton"));
        ASSERT_TRUE(exportButton) << where;
        EXPECT_TRUE(exportButton->isVisible() && window.contains(global(exportButton)))
            << where << ": Export at " << text(global(exportButton)) << " in the window " << text(window);
        EXPECT_GE(exportButton->width(), exportButton->sizeHint().width()) << where << ": Export is cut";
        const EditorStage* stage = editor->view()->stage();
        const TimelineView* timeline = stage->timelineView();
        const QRect rows = global(timeline->lanes());
        EXPECT_TRUE(window.contains(global(stage)) && global(stage).contains(global(timeline))
            && global(timeline).contains(rows))
            << where << ": the timeline's rows at " << text(rows) << " in the timeline " << text(global(timeline))
            << " in the stage " << text(global(stage)) << " in the window " << text(window);
        // The toolbar's row whole in its place, or its scroll bar showing and reaching the row's end.
        const QScrollArea* toolbar = timeline->toolbarScroll();
        const QScrollBar* bar = toolbar->horizontalScrollBar();
        const int hidden = timeline->toolbarRow()->width() - toolbar->viewport()->width();
        EXPECT_TRUE(global(timeline).contains(global(toolbar))
            && (hidden <= 0 || (bar->isVisible() && bar->maximum() >= hidden)))
            << where << ": the toolbar's row is " << timeline->toolbarRow()->width() << " wide in "
            << text(global(toolbar)) << ", its scroll bar reaching " << bar->maximum();
        const QWidget* inspector = editor->view()->inspectorPane();
        EXPECT_TRUE(window.contains(global(inspector)))
            << where << ": the inspector " << text(global(inspector)) << " in the window " << text(window);
        const QWidget* strip = editor->view()->toolStripPane();
        EXPECT_TRUE(window.contains(global(strip)) && strip->height() >= strip->minimumSizeHint().height())
            << where << ": the tool strip " << text(global(strip)) << " needs " << strip->minimumSizeHint().height();
    }

    void keepScreen(const QString& name)
    {
        // Every window drawn as it is now, and the drawing given a moment to reach the screen, so that the grab shows
        // no earlier drawing.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->repaint();
        QTest::qWait(300);
        if (const std::optional<CapturedFrame> shot = ScreenGrabber().grabArea(QGuiApplication::primaryScreen()->geometry()))
            keepGrab(shot->image, QStringLiteral("%1-%2.png").arg(screenOfThisRun(), name));
    }

    // A line of the table the parent run prints.
    static void report(const std::string& line) { std::cout << "on the screen: " << line << std::endl; }

    QRect m_area;
};

// Three projects opened one after another: each editor fits the screen, and none stands where another does.
TEST_F(OnTheScreen, DISABLED_ThreeEditorsOneAfterAnother)
{
    std::vector<QRect> frames;
    for (const QString& bundle : bundles(3)) {
        app->openFiles({ bundle });
        ASSERT_EQ(app->editors().windows().size(), frames.size() + 1);
        EditorWindow* editor = app->editors().windows().back();
        ASSERT_TRUE(waitTurningEvents([&] { return settled(editor); }, 60)) << bundle.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
        for (const QRect& earlier : frames)
            EXPECT_NE(editor->frameGeometry().topLeft(), earlier.topLeft()) << "two editors at one place";
        frames.push_back(editor->frameGeometry());
    }
    std::string placed;
    for (EditorWindow* editor : app->editors().windows()) {
        expectFits(editor, editor->document()->title().toStdString());
        placed += " (" + text(editor->frameGeometry()) + ")";
    }
    report("three one after another:" + placed);
    keepScreen(QStringLiteral("three-editors"));

    // Made as small as it allows, the last editor still shows every control.
    EditorWindow* last = app->editors().windows().back();
    const QSize least = last->minimumSize();
    last->resize(least);
    ASSERT_TRUE(waitTurningEvents([&] { return last->size() == least; }));
    QApplication::processEvents();
    expectFits(last, "the least editor");
    report("the least editor: " + text(last->frameGeometry()));
    if (const std::optional<CapturedFrame> shot = ScreenGrabber().grabArea(last->frameGeometry()))
        keepGrab(shot->image, QStringLiteral("%1-least-editor.png").arg(screenOfThisRun()));
}

// An editor whose library is shown by its button in the title bar, a second editor opened while the library shows,
// and the library hidden again by the button: each editor fits the screen with its library whole beside the stage.
TEST_F(OnTheScreen, DISABLED_EditorsWithTheirLibrary)
{
    const QStringList made = bundles(2);
    const auto open = [&](const QString& bundle) {
        app->openFiles({ bundle });
        EditorWindow* editor = app->editors().windows().back();
        EXPECT_TRUE(waitTurningEvents([&] { return settled(editor); }, 60)) << bundle.toStdString();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
        return editor;
    };
    // The library standing as shown (or hidden) with the window grown to its minimum and framed where it moved.
    const auto standing = [](EditorWindow* editor, bool shown) {
        return waitTurningEvents(
            [&] {
                const EditorView* view = editor->view();
                return !view->isSlidingLibrary()
                    && view->libraryShownWidth() == (shown ? EditorView::kLibraryWidth : 0)
                    && editor->width() >= editor->minimumSizeHint().width()
                    && editor->frameGeometry() != editor->geometry();
            },
            60);
    };
    const auto toggleLibrary = [](EditorWindow* editor) {
        QToolButton* button = editor->titleBar()->modeSwitch()->libraryButton();
        ASSERT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto expectLibraryWhole = [](EditorWindow* editor, const std::string& where) {
        const QWidget* library = editor->view()->libraryPane();
        const QRect window(editor->mapToGlobal(QPoint()), editor->size());
        const QRect pane(library->mapToGlobal(QPoint()), library->size());
        EXPECT_TRUE(library->isVisible() && window.contains(pane) && pane.width() == EditorView::kLibraryWidth)
            << where << ": the library " << text(pane) << " in the window " << text(window);
    };

    EditorWindow* first = open(made[0]);
    toggleLibrary(first);
    ASSERT_TRUE(standing(first, true));
    QApplication::processEvents();
    expectFits(first, "the library shown by its button");
    expectLibraryWhole(first, "the library shown by its button");
    report("an editor with its library: " + text(first->frameGeometry()));
    keepScreen(QStringLiteral("editor-with-library"));

    EditorWindow* second = open(made[1]);
    ASSERT_TRUE(standing(second, true));
    QApplication::processEvents();
    EXPECT_NE(second->frameGeometry().topLeft(), first->frameGeometry().topLeft()) << "two editors at one place";
    expectFits(second, "a second editor opened with the library");
    expectLibraryWhole(second, "a second editor opened with the library");
    report("a second editor with its library: " + text(second->frameGeometry()));
    keepScreen(QStringLiteral("second-editor-with-library"));

    toggleLibrary(second);
    ASSERT_TRUE(standing(second, false));
    ASSERT_TRUE(standing(first, false));
    QApplication::processEvents();
    expectFits(first, "the library hidden again");
    expectFits(second, "the library hidden again");
}

// Twenty projects at one launch: every editor fits the screen and stands apart from the one opened before it.
TEST_F(OnTheScreen, DISABLED_TwentyEditorsAtOneLaunch)
{
    ASSERT_EQ(app->finishLaunching(LaunchRequest {}, bundles(20)), std::nullopt);
    const std::vector<EditorWindow*> editors = app->editors().windows();
    ASSERT_EQ(editors.size(), 20u);
    ASSERT_TRUE(waitTurningEvents(
        [&] { return std::all_of(editors.begin(), editors.end(), [](EditorWindow* e) { return settled(e); }); }, 120));
    // Each stands at a place of its own until the room runs out and one starts again at the area's corner.
    std::set<std::pair<int, int>> places;
    bool roomGone = false;
    for (size_t i = 0; i < editors.size(); ++i) {
        const std::string where = editors[i]->document()->title().toStdString();
        expectFits(editors[i], where);
        const QPoint at = editors[i]->frameGeometry().topLeft();
        roomGone = roomGone || (i > 0 && at == m_area.topLeft());
        const bool own = places.insert({ at.x(), at.y() }).second;
        EXPECT_TRUE(own || roomGone) << where << " stands where an earlier editor stands, at " << text(QRect(at, QSize()));
    }
    EXPECT_GE(places.size(), 3u);
    report("twenty at one launch: " + std::to_string(places.size()) + " places, the last at "
        + text(editors.back()->frameGeometry()) + ", the least " + text(QRect(QPoint(), editors.back()->minimumSize())));
    keepScreen(QStringLiteral("twenty-editors"));
}

// The screenshots window, alone and with its library, and the Settings window: each frame inside the work area.
TEST_F(OnTheScreen, DISABLED_TheScreenshotsAndSettingsWindows)
{
    for (const bool library : { false, true }) {
        m_preferences->setShowsLibrary(library);
        ScreenshotWindows::current()->show();
        QWidget* screenshots = ScreenshotWindows::current()->window();
        ASSERT_TRUE(screenshots);
        const auto* view = screenshots->findChild<ScreenshotEditorView*>();
        ASSERT_TRUE(view);
        ASSERT_TRUE(waitTurningEvents(
            [&] {
                return screenshots->isVisible() && screenshots->frameGeometry() != screenshots->geometry()
                    && !view->isSlidingLibrary();
            },
            60));
        QApplication::processEvents();
        EXPECT_TRUE(m_area.contains(screenshots->frameGeometry()))
            << (library ? "with its library" : "alone") << ": the screenshots window's frame "
            << text(screenshots->frameGeometry()) << " in " << text(m_area);
        // The empty canvas's card: each line of it whole inside the stage, wrapped where the stage is narrower.
        const QWidget* card = view->stage()->emptyState();
        ASSERT_TRUE(card && card->isVisible());
        const auto global = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint()), widget->size()); };
        for (const QLabel* line : card->findChildren<QLabel*>()) {
            if (line->text().isEmpty())
                continue;
            const std::string where = (library ? "with its library: " : "alone: ") + line->text().toStdString();
            EXPECT_TRUE(global(view->stage()).contains(global(line)))
                << where << " at " << text(global(line)) << " in the stage " << text(global(view->stage()));
            if (line->wordWrap())
                EXPECT_GE(line->height(), line->heightForWidth(line->width())) << where << " is cut below";
            else
                EXPECT_GE(line->width(), line->sizeHint().width()) << where << " is cut";
        }
        // The hint bar's hints, painted under the canvas, whole in the stage.
        EXPECT_LE(StageChrome::hintBarWidth(view->stage()->width()), view->stage()->width())
            << (library ? "with its library" : "alone") << ": the hint bar is cut";
        report(std::string("the screenshots window") + (library ? " with its library: " : ": ")
            + text(screenshots->frameGeometry()));
        keepScreen(library ? QStringLiteral("screenshots-window-with-library") : QStringLiteral("screenshots-window"));
    }
    SettingsWindowController::shared().show();
    QWidget* settings = SettingsWindowController::shared().window();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitTurningEvents([&] { return settings->isVisible() && settings->frameGeometry() != settings->geometry(); }, 60));
    EXPECT_TRUE(m_area.contains(settings->frameGeometry()))
        << "the Settings window's frame " << text(settings->frameGeometry()) << " in " << text(m_area);
    report("the Settings window: " + text(settings->frameGeometry()));
    keepScreen(QStringLiteral("settings-window"));
    settings->close();
}

// The size of the screen ("1024x768").
class WindowsOnSmallScreens : public testing::TestWithParam<const char*> { };

// This program again on a screen of the size, its editors' tests run there.
TEST_P(WindowsOnSmallScreens, EditorsFitAndStandApart)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kScreenVariable), QString::fromLatin1(GetParam()));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", "--gtest_filter=OnTheScreen.DISABLED_*" });
    ASSERT_TRUE(child.waitForFinished(540000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("on the screen: ")))
            std::cout << GetParam() << " " << line.mid(15).toStdString() << std::endl;
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 4 tests"))) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowsOnSmallScreens,
    testing::Values("1024x768", "1280x720", "1366x768"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
