// Capture never waits for a question: the hot keys, the pickers, the display confirmation, the capture bar and the
// recording pill take the mouse and the keyboard while a question or a file panel waits over an editor, and the
// question is still there, above its editor, once the capture is over. openbox on an X server of this program's own,
// driven with xdotool as a person would.
#include "App/Desktop/AppInProcess.h"
#include "App/LaunchRequest.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarView.h"
#include "Editor/DeleteRecordingSheet.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "MenuPanel/MenuBarPanel.h"
#include "Overlays/RecordingPill.h"
#include "Platform/X11/ShellHints.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Project/ProjectDocument.h"
#include "Project/RecordingProject.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsWindowController.h"
#include "Shell/AppModel.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/QuestionWatch.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

template <typename Window> Window* shown()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<Window*>(window); found && found->isVisible())
            return found;
    return nullptr;
}

QWidget* shownTitled(const QString& title)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title)
            return window;
    return nullptr;
}

bool key(const char* keys)
{
    return kServer->xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) });
}

bool clickAt(QPoint at)
{
    return kServer->xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}

// Drags from one point to another with the first button, as a hand does.
bool drag(QPoint from, QPoint to)
{
    const auto at = [](QPoint point) { return QStringList { QString::number(point.x()), QString::number(point.y()) }; };
    return kServer->xdotool(QStringList { QStringLiteral("mousemove") } + at(from)
        + QStringList { QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove") }
        + at((from + to) / 2) + QStringList { QStringLiteral("mousemove") } + at(to)
        + QStringList { QStringLiteral("mouseup"), QStringLiteral("1") });
}

void keepScreen(const QString& name)
{
    if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
        keepGrab(frame->image, name);
}

class CaptureBesideQuestions : public AppInProcess {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kServer->running() && kManaged);
        AppInProcess::SetUp();
        // A user who has been through the permission checklist: the bar shows alone.
        QSettings(m_preferences->fileName(), QSettings::IniFormat)
            .setValue(QStringLiteral("hasCompletedPermissionSetup"), true);
        RecordingProject project
            = indexedProject(m_home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
        project.render = RenderSettings::plain();
        project.saveManifest();
        // Every question is the program's own, the Save As panel too.
        Prompter::install(nullptr);
        // Launched with the project, as from a file manager: the hot keys are Tavrin's.
        LaunchRequest request;
        request.projectToOpen = project.url;
        ASSERT_EQ(app->finishLaunching(request, {}), std::nullopt);
        ASSERT_TRUE(waitTurningEvents([&] { return !app->editors().windows().empty(); }, 60)) << "the editor opens";
        editor = app->editors().windows().front();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
        ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
        ASSERT_TRUE(kServer->xdotool(
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(editor->winId()) }));
        ASSERT_TRUE(waitTurningEvents([&] { return editor->isActiveWindow(); }, 20));
    }
    void TearDown() override
    {
        if (!app->model().phase().isIdle())
            app->model().cancelRecording();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
                dialog->done(0);
        AppInProcess::TearDown();
    }

    QStringList recordings() const
    {
        return QDir(m_preferences->recordingsFolder()).entryList({ QStringLiteral("*.tavrin") }, QDir::Dirs);
    }

    // The bundle a recording started after `before` writes into, once its movie holds frames; empty after 60 s.
    QString recordingUnderWay(const QStringList& before) const
    {
        QString bundle;
        waitTurningEvents(
            [&] {
                for (const QString& name : recordings())
                    if (!before.contains(name))
                        bundle = QDir(m_preferences->recordingsFolder()).filePath(name);
                return !bundle.isEmpty() && QFileInfo(bundle + QStringLiteral("/capture.mov")).size() > 0;
            },
            60);
        return QFileInfo(bundle + QStringLiteral("/capture.mov")).size() > 0 ? bundle : QString();
    }

    // The display hot key, then a click on the display confirmation's Start Recording (just left of the primary
    // screen's centre): the bundle being recorded once its movie holds frames, else empty.
    QString recordWithTheHotKey() const
    {
        const QStringList before = recordings();
        if (!key("ctrl+alt+shift+d"))
            return {};
        const bool shows = waitTurningEvents([] { return shownTitled(QStringLiteral("Tavrin Selection")); }, 30);
        EXPECT_TRUE(shows) << "the display confirmation shows";
        if (!shows || !clickAt(QPoint(920, 528)))
            return {};
        return recordingUnderWay(before);
    }

    // One click on the recording pill's Stop once the recording has gone on for a moment; the recording must end
    // then, its movie no longer than the time until the click.
    void stopWithOneClick(const QString& bundle, QElapsedTimer& recorded)
    {
        RecordingPill* pill = nullptr;
        ASSERT_TRUE(waitTurningEvents([&] { return (pill = shown<RecordingPill>()) != nullptr; }, 30))
            << "the pill shows";
        QTest::qWait(int(std::max<qint64>(0, 2500 - recorded.elapsed())));
        keepScreen(QStringLiteral("%1-before-stop.png").arg(QFileInfo(bundle).completeBaseName()));
        const QPoint stop = pill->mapToGlobal(pill->stopButton().center().toPoint());
        const double clickedAt = recorded.elapsed() / 1000.0;
        ASSERT_TRUE(clickAt(stop));
        EXPECT_TRUE(waitTurningEvents(
            [&] {
                return app->model().phase().isIdle() && QFileInfo::exists(bundle + QStringLiteral("/project.json"))
                    && !QFileInfo::exists(bundle + QStringLiteral("/recording.json"));
            },
            60))
            << "one click on Stop ends the recording and saves it";
        ASSERT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/project.json")));
        const double duration = RecordingProject::load(bundle).metadata.duration;
        // The movie began at most a fragment (about a second) before its first bytes were seen.
        EXPECT_GT(duration, 1.0);
        EXPECT_LT(duration, clickedAt + 2.0) << "the movie ends at the click, " << clickedAt << " s in";
    }

    EditorWindow* editor = nullptr;
};

} // namespace

// A recording started by the display hot key beside an open Save As panel (its Start Recording clicked), and one
// during which a later launch's refusal comes up: each stops with one click on the pill's Stop, its movie as long as
// the recording went on. The panel and the refusal are still waiting afterwards.
TEST_F(CaptureBesideQuestions, ARecordingStopsWithOneClickWhateverQuestionWaits)
{
    const QString unreadable = m_home.filePath(QStringLiteral("nope & <b>.txt"));
    writeFile(unreadable, "a shopping list");

    // The Save As panel of Ctrl+Shift+S stays open over the editor; the hot key starts the recording beside it.
    {
        SCOPED_TRACE("beside the Save As panel");
        ASSERT_TRUE(key("ctrl+shift+s"));
        QPointer<QFileDialog> panel;
        ASSERT_TRUE(waitTurningEvents([&] { return (panel = shown<QFileDialog>()) != nullptr; }, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 20000));
        const QString bundle = recordWithTheHotKey();
        ASSERT_FALSE(bundle.isEmpty()) << "the click on Start Recording starts the recording";
        QElapsedTimer recorded;
        recorded.start();
        stopWithOneClick(bundle, recorded);
        EXPECT_TRUE(panel && panel->isVisible()) << "the panel still waits";
        if (panel)
            panel->reject();
    }

    // A later launch's refusal comes up while it records.
    {
        SCOPED_TRACE("with a later launch's refusal");
        const QString bundle = recordWithTheHotKey();
        ASSERT_FALSE(bundle.isEmpty()) << "the recording starts";
        QElapsedTimer recorded;
        recorded.start();
        ASSERT_TRUE(launchAgainWith(unreadable));
        QMessageBox* refusal = ShownAlert::showing();
        ASSERT_TRUE(refusal) << "the refusal shows";
        stopWithOneClick(bundle, recorded);
        EXPECT_EQ(ShownAlert::showingNow(), refusal) << "the refusal still waits for its answer";
    }
}

// With the save question of Ctrl+W up over an editor low on the screen, the screenshot hot key's area picker takes a
// drag and stores the picture, and the capture bar of its hot key shows clear of the question (which moves out from
// under it) and takes a click (its Display target shows the display confirmation). The question
// waits meanwhile, unanswered; afterwards it is still above its editor, the editor brought forward gives it the
// keyboard, and Escape answers it.
TEST_F(CaptureBesideQuestions, ThePickersAndTheBarTakeTheMouseWhileASaveQuestionWaits)
{
    ProjectDocument& document = *editor->document();
    document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end -= 0.25; });
    // The editor sits low on the screen, where its question stands in the capture bar's place.
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("windowmove"), QStringLiteral("--sync"),
        QString::number(editor->winId()), QStringLiteral("400"), QStringLiteral("560") }));
    ASSERT_TRUE(waitTurningEvents([&] { return editor->geometry().top() > 500; }, 20));
    ASSERT_TRUE(key("ctrl+w"));
    QPointer<QMessageBox> question = ShownAlert::showing();
    ASSERT_TRUE(question) << "it asks";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, 20000));

    // The area picker of the screenshot hot key.
    const auto pictures = [&] { return app->screenshots().raw().size(); };
    const size_t before = pictures();
    ASSERT_TRUE(key("ctrl+alt+shift+s"));
    ASSERT_TRUE(waitTurningEvents([] { return shownTitled(QStringLiteral("Tavrin Selection")); }, 30))
        << "the area picker shows";
    keepScreen(QStringLiteral("area-picker-over-the-question.png"));
    ASSERT_TRUE(drag(QPoint(300, 200), QPoint(700, 500)));
    EXPECT_TRUE(waitTurningEvents([&] { return pictures() == before + 1; }, 60)) << "the dragged area is stored";
    EXPECT_TRUE(waitTurningEvents([] { return !shownTitled(QStringLiteral("Tavrin Selection")); }, 30));

    // The capture bar of its hot key: a click on its Display target.
    ASSERT_TRUE(key("ctrl+alt+shift+space"));
    QPointer<CaptureBarView> bar;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            bar = app->captureBar().view();
            return bar && bar->isVisible() && QTest::qWaitForWindowExposed(bar, 1);
        },
        30))
        << "the bar shows";
    QTest::qWait(300); // the window manager has the bar where Qt put it
    keepScreen(QStringLiteral("bar-beside-the-question.png"));
    EXPECT_FALSE(question->frameGeometry().intersects(bar->frameGeometry()))
        << "the bar, above every window, does not cover the question: " << question->frameGeometry().y() << " "
        << bar->frameGeometry().y();
    ASSERT_TRUE(clickAt(bar->mapToGlobal(QPoint(90, 76))));
    EXPECT_TRUE(waitTurningEvents(
        [] {
            QWidget* selection = shownTitled(QStringLiteral("Tavrin Selection"));
            return selection && QWidget::keyboardGrabber() == selection;
        },
        30))
        << "the bar took the click: the display confirmation shows and has the keyboard";
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(waitTurningEvents([] { return !shownTitled(QStringLiteral("Tavrin Selection")); }, 30));

    // The question waited through all of it, above its editor; a click on the editor hands it the keyboard.
    ASSERT_TRUE(question && question->isVisible()) << "the question waits";
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(waitTurningEvents([&] { return standsAbove(question, editor); }, 20)) << stackingNow().toStdString();
    // The screenshots window opened with the picture stands over the editor: the editor is raised as a taskbar
    // does, through the window manager.
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("windowactivate"), QString::number(editor->winId()) }));
    EXPECT_TRUE(waitTurningEvents([&] { return standsAbove(question, editor); }, 20)) << stackingNow().toStdString();

    EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == uint32_t(question->winId()); }, 20))
        << "the question has the keyboard";
    keepScreen(QStringLiteral("question-after-the-capture.png"));
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(waitTurningEvents([&] { return !question; }, 20)) << "Escape answers it";
    EXPECT_TRUE(document.isDirty()) << "Cancel keeps the editor and its changes";
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == uint32_t(editor->winId()); }, 20))
        << "the keyboard is back in the editor";
}

namespace {

// The unsaved-changes questions of a quit, each over its editor, while every other window stays usable.
class QuitQuestions : public CaptureBesideQuestions {
protected:
    // Every alert shown from now on, with the window it stands over, in the order they showed.
    class AlertsShown : public QObject {
    public:
        AlertsShown() { qApp->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                if (auto* box = qobject_cast<QMessageBox*>(watched); box && box->parentWidget())
                    shown.emplace_back(box, box->parentWidget()->window());
            return false;
        }
        int over(const QWidget* window) const
        {
            return int(std::count_if(
                shown.begin(), shown.end(), [window](const auto& one) { return one.second == window; }));
        }
        std::vector<std::pair<QPointer<QMessageBox>, QWidget*>> shown;
    };

    EditorWindow* openDirty(const QString& name)
    {
        RecordingProject project
            = indexedProject(m_home.filePath(name + QStringLiteral(".tavrin")), { .frameCount = 20, .fps = 10 });
        project.render = RenderSettings::plain();
        project.saveManifest();
        const size_t before = app->editors().windows().size();
        app->openFiles({ project.url });
        EXPECT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() > before; }, 60));
        EditorWindow* window = app->editors().windows().back();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
        dirty(window);
        return window;
    }
    static void dirty(EditorWindow* window)
    {
        window->document()->changeEdits(
            QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end -= 0.25; });
    }
    // A click where nothing else of Tavrin's covers the window (its title bar, else one of its edges), as a person
    // brings a window forward; then the keyboard is in it, or in the question it hands it to.
    static bool activate(QWidget* window, QWidget* takesTheKeyboard = nullptr)
    {
        const QPoint places[] = { { 100, -8 }, { window->width() - 12, window->height() / 2 },
            { 12, window->height() - 12 }, { window->width() - 12, window->height() - 12 } };
        for (const QPoint& place : places) {
            const QPoint at = window->mapToGlobal(place);
            const QList<QWidget*> windows = QApplication::topLevelWidgets();
            if (std::any_of(windows.begin(), windows.end(), [&](QWidget* other) {
                    const Qt::WindowType type = other->windowType();
                    return other != window && other->isVisible() && (type == Qt::Window || type == Qt::Dialog)
                        && other->frameGeometry().contains(at);
                }))
                continue;
            const uint32_t expected = uint32_t((takesTheKeyboard ? takesTheKeyboard : window)->winId());
            // Apart from any click before, so that two on a title bar never make the window manager's double click
            // (which maximizes the window).
            QTest::qWait(600);
            return clickAt(at) && waitTurningEvents([&] { return activeWindowNow() == expected; }, 20);
        }
        QString covering;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != window && other->isVisible())
                covering += QStringLiteral(" [%1 %2 %3,%4 %5x%6]")
                                .arg(QString::fromLatin1(other->metaObject()->className()), other->windowTitle())
                                .arg(other->frameGeometry().x())
                                .arg(other->frameGeometry().y())
                                .arg(other->frameGeometry().width())
                                .arg(other->frameGeometry().height());
        ADD_FAILURE() << "no place of the window is free to click:" << covering.toStdString();
        return false;
    }
    // The question on screen over window, once there is one; null after 20 s.
    static QMessageBox* questionOver(const QWidget* window)
    {
        QMessageBox* found = nullptr;
        waitTurningEvents(
            [&] {
                for (QWidget* shown : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible() && box->parentWidget()
                        && box->parentWidget()->window() == window)
                        found = box;
                return found != nullptr;
            },
            20);
        return found;
    }
    // Clicks the button titled title in the question.
    static bool click(QMessageBox* question, const QString& title)
    {
        for (QAbstractButton* button : question->buttons())
            if (button->text() == title && QTest::qWaitForWindowExposed(question, 20000))
                return clickAt(button->mapToGlobal(button->rect().center()));
        return false;
    }
};

} // namespace

// Three editors with unsaved changes; the last one's close question waits. Ctrl+Q in the middle one asks about it
// first, over it; Don’t Save goes on to the oldest; the last one's waiting question answers for the quit too, so no
// document is asked about twice. Its Cancel stops the quit, the keyboard goes back to the editor the quit was asked
// from, and the editors answered before ask again at their next close.
TEST_F(QuitQuestions, TheActiveEditorIsAskedFirstAndEachDocumentOnce)
{
    EditorWindow* first = editor;
    dirty(first);
    EditorWindow* middle = openDirty(QStringLiteral("Middle"));
    EditorWindow* last = openDirty(QStringLiteral("Last"));
    const AlertsShown alerts;

    ASSERT_TRUE(activate(last));
    ASSERT_TRUE(key("ctrl+w"));
    QPointer<QMessageBox> closing = questionOver(last);
    ASSERT_TRUE(closing) << "the last editor's close asks";

    ASSERT_TRUE(waitTurningEvents([&] { return activeWindowNow() == uint32_t(closing->winId()); }, 20));
    ASSERT_TRUE(activate(middle)) << "the other editors stay usable: " << stackingNow().toStdString();
    ASSERT_TRUE(key("ctrl+q"));
    QPointer<QMessageBox> asked = questionOver(middle);
    ASSERT_TRUE(asked) << "the quit asks about the active editor first";
    EXPECT_EQ(alerts.over(first), 0);
    ASSERT_TRUE(click(asked, QStringLiteral("Don’t Save")));
    ASSERT_TRUE(waitTurningEvents([&] { return !asked; }, 20));

    asked = questionOver(first);
    ASSERT_TRUE(asked) << "then about the oldest";
    ASSERT_TRUE(click(asked, QStringLiteral("Don’t Save")));
    ASSERT_TRUE(waitTurningEvents([&] { return !asked; }, 20));

    QTest::qWait(500); // a question the quit would ask about the last editor has shown by now
    EXPECT_EQ(alerts.over(last), 1) << "the last editor is asked about once";
    ASSERT_TRUE(closing && closing->isVisible()) << "its close question answers for the quit";
    ASSERT_TRUE(activate(last, closing)) << "a click on its editor brings the question forward with the keyboard";
    ASSERT_TRUE(click(closing, QStringLiteral("Cancel")));
    EXPECT_TRUE(waitTurningEvents([&] { return !closing; }, 20));
    QTest::qWait(300);
    EXPECT_EQ(app->editors().windows().size(), 3u) << "Cancel stops the quit and the close";
    EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == uint32_t(middle->winId()); }, 20))
        << "the keyboard is back in the editor the quit was asked from";

    // The oldest one, answered Don’t Save for the cancelled quit, asks again at its close.
    ASSERT_TRUE(activate(first));
    ASSERT_TRUE(key("ctrl+w"));
    asked = questionOver(first);
    EXPECT_TRUE(asked) << "the oldest editor asks again";
    if (asked)
        asked->done(0);
    EXPECT_EQ(alerts.over(middle), 1);
}

// Ctrl+Q in Settings with an editor's changes unsaved: the question stands over the editor, and its Cancel brings
// Settings back in front with the keyboard.
TEST_F(QuitQuestions, ACancelledQuitGivesSettingsBackTheKeyboard)
{
    dirty(editor);
    ASSERT_TRUE(key("ctrl+comma"));
    QPointer<SettingsWindow> settings;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            settings = SettingsWindowController::shared().window();
            return settings && settings->isVisible() && activeWindowNow() == uint32_t(settings->winId());
        },
        20))
        << "Settings opens and has the keyboard";
    ASSERT_TRUE(key("ctrl+q"));
    QPointer<QMessageBox> asked = questionOver(editor);
    ASSERT_TRUE(asked) << "the quit asks about the editor";
    ASSERT_TRUE(waitTurningEvents([&] { return activeWindowNow() == uint32_t(asked->winId()); }, 20));
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(waitTurningEvents([&] { return !asked; }, 20));
    EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == uint32_t(settings->winId()); }, 20))
        << "Settings has the keyboard again";
    EXPECT_TRUE(waitTurningEvents([&] { return inFrontOfOurWindows(settings); }, 20)) << stackingNow().toStdString();
    keepScreen(QStringLiteral("settings-after-a-cancelled-quit.png"));
    ASSERT_TRUE(key("ctrl+w"));
    EXPECT_TRUE(waitTurningEvents([&] { return !settings || !settings->isVisible(); }, 20))
        << "its next key is Settings' own";
}

// A question over an editor steps aside with it when another editor's File ▸ New Screen Recording (Ctrl+N) puts the
// editors aside for the capture bar, and comes back over it, at the size it had, once the bar is closed: a later
// launch's refusal tall enough to scroll its words, and the sheet asking whether to delete the recording.
TEST_F(QuitQuestions, AQuestionStepsAsideWithItsEditorAndComesBackAsItWas)
{
    EditorWindow* other = openDirty(QStringLiteral("Other"));
    // A name of 100 lines, its words taller than two thirds of the screen.
    const QString unreadable
        = m_home.filePath(QStringLiteral("notes ") + QStringLiteral("a\n").repeated(100) + QStringLiteral("end.txt"));
    writeFile(unreadable, "a shopping list");
    const struct {
        const char* name;
        std::function<QDialog*()> ask;
    } cases[] = {
        { "a later launch's tall refusal",
            [&]() -> QDialog* {
                return launchAgainWith(unreadable) ? questionOver(editor) : nullptr;
            } },
        { "the deletion sheet",
            [&]() -> QDialog* {
                editor->model()->askToDelete(editor->document()->project().edits.cuts.segments[0].id);
                waitTurningEvents([&] { return editor->deletionSheet() && editor->deletionSheet()->isVisible(); });
                return editor->deletionSheet();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(activate(editor));
        QPointer<QDialog> question = c.ask();
        ASSERT_TRUE(question);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question, 20000));
        const QSize size = question->size();
        ASSERT_GT(size.height(), 100);

        ASSERT_TRUE(activate(other));
        ASSERT_TRUE(key("ctrl+n"));
        ASSERT_TRUE(waitTurningEvents([&] { return !editor->isVisible(); }, 20)) << "the editors step aside";
        EXPECT_FALSE(question->isVisible()) << "the question steps aside with its editor";
        QPointer<CaptureBarView> bar;
        ASSERT_TRUE(waitTurningEvents(
            [&] { return (bar = app->captureBar().view()) && bar->isVisible() && bar->isActiveWindow(); }, 20));
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(waitTurningEvents([&] { return editor->isVisible() && question && question->isVisible(); }, 20))
            << "the question comes back with its editor";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question, 20000));
        EXPECT_EQ(question->size(), size) << "at the size it had";
        EXPECT_TRUE(waitTurningEvents([&] { return standsAbove(question, editor); }, 20))
            << stackingNow().toStdString();
        keepScreen(QStringLiteral("question-back-with-its-editor-%1.png").arg(&c - cases));
        ASSERT_TRUE(activate(editor, question))
            << "a click on its editor hands the question the keyboard: " << stackingNow().toStdString();
        ASSERT_TRUE(key("Escape"));
        EXPECT_TRUE(waitTurningEvents([&] { return !question || !question->isVisible(); }, 20)) << "Escape answers it";
    }
}

namespace {

// The same with a tray host on the desktop (trayer), started before Tavrin so that its icon is there.
class TrayBesideQuestions : public CaptureBesideQuestions {
protected:
    void SetUp() override
    {
        m_tray.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                QStringLiteral("32"), QStringLiteral("--SetDockType"), QStringLiteral("false") });
        ASSERT_TRUE(m_tray.waitForStarted());
        ASSERT_TRUE(waitTurningEvents([] { return systemTrayRuns(); }, 10));
        CaptureBesideQuestions::SetUp();
    }
    void TearDown() override
    {
        CaptureBesideQuestions::TearDown();
        m_tray.terminate();
        m_tray.waitForFinished();
    }

    QProcess m_tray;
};

} // namespace

// With the save question of Ctrl+W waiting over its editor, a click on the tray icon opens the tray panel; the
// question still waits above its editor.
TEST_F(TrayBesideQuestions, TheTrayIconTakesAClickWhileAQuestionWaits)
{
    editor->document()->changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end -= 0.25; });
    ASSERT_TRUE(key("ctrl+w"));
    QPointer<QMessageBox> question = ShownAlert::showing();
    ASSERT_TRUE(question) << "it asks";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, 20000));

    // The icon: the window of this process that the tray's panel ("panel", trayer's name for it) embeds, 2x pixels
    // wide.
    QString icon;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            for (const QString& window : commandOutput(QStringLiteral("xdotool"),
                     { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^panel$") })
                                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window })
                        .contains(QStringLiteral("Geometry: 2")))
                    icon = window;
            return !icon.isEmpty();
        },
        30))
        << "the tray holds the icon";
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), icon,
        QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(waitTurningEvents([] { return shown<MenuBarPanel>() != nullptr; }, 30)) << "the tray panel opens";
    QTest::qWait(500); // the panel has drawn
    keepScreen(QStringLiteral("tray-panel-beside-the-question.png"));
    EXPECT_TRUE(question && question->isVisible()) << "the question waits";
    EXPECT_TRUE(waitTurningEvents([&] { return question && standsAbove(question, editor); }, 20))
        << stackingNow().toStdString();
}
