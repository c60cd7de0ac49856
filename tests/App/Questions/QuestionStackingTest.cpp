// Where the window manager keeps Tavrin's questions while they wait, and where the keyboard goes once they are
// answered: openbox on an X server of this program's own, with another program's window on the desktop.
#include "App/Desktop/AppInProcess.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Project/ProjectDocument.h"
#include "Shell/FileMenu.h"
#include "Shell/Preferences.h"
#include "Shell/Prompter.h"
#include "Shell/ScreenshotWindows.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/Artefacts.h"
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
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

QFileDialog* shownPanel()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<QFileDialog*>(window); panel && panel->isVisible())
            return panel;
    return nullptr;
}

uint32_t idOf(const QWidget* window)
{
    return uint32_t(window->winId());
}

// Tavrin's application in this process.
class QuestionStacking : public AppInProcess {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kServer->running() && kManaged);
        AppInProcess::SetUp();
    }
    void TearDown() override
    {
        if (QMessageBox* left = ShownAlert::showingNow())
            left->done(0);
        AppInProcess::TearDown();
    }

    static void keepScreen(const QString& name)
    {
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(frame->image, name);
    }
};

} // namespace

// Ctrl+Q and Ctrl+W on an editor with unsaved changes ask whether to save them. The question stays in front of its
// editor whatever the user does to it meanwhile: a click on its body or on its title bar, Ctrl+O (which opens nothing
// behind it). It keeps only its editor waiting: another editor opened by a later launch, and that launch's refusal,
// take the keyboard, Alt+Tab goes between the windows, and a click on its editor brings the question back in front with
// the keyboard. Escape
// or Return, pressed where the user is, answers it; after it the keyboard is back in Tavrin's window, not in the other
// program's beside it.
TEST_F(QuestionStacking, TheEditorsQuestionsStayInFrontUntilAnswered)
{
    const OtherProgramWindow other(*kServer);
    ASSERT_TRUE(other.shows());
    RecordingProject project
        = indexedProject(m_home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.render = RenderSettings::plain();
    project.saveManifest();
    const QString notes = m_home.filePath(QStringLiteral("notes.txt"));
    writeFile(notes, "a shopping list");
    const QString movie = m_home.filePath(QStringLiteral("Later.mov"));
    writeMovie(movie, { .frameCount = 20, .fps = 10 });
    app->openFiles({ project.url });
    ASSERT_TRUE(waitTurningEvents([&] { return !app->editors().windows().empty(); }, 60)) << "the editor opens";
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    ProjectDocument& document = *editor->document();

    struct Case {
        const char* name;
        const char* ask; // typed into the editor
        const char* answer; // pressed where the keyboard is
        bool closes; // the answer closes the editor (Save)
    };
    const Case cases[] = {
        { "quit, Escape", "ctrl+q", "Escape", false },
        { "close window, Return", "ctrl+w", "Return", true },
    };
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end -= 0.25; });
        ASSERT_TRUE(document.isDirty());
        ASSERT_TRUE(kServer->xdotool(
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(editor->winId()) }));
        ASSERT_TRUE(waitTurningEvents([&] { return editor->isActiveWindow(); }, 20));
        ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QString::fromLatin1(c.ask) }));
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitTurningEvents([&] { return (question = ShownAlert::showingNow()) != nullptr; }, 20))
            << "it asks";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question, 20000));
        EXPECT_TRUE(waitTurningEvents([&] { return inFrontOfOurWindows(question); }, 20))
            << stackingNow().toStdString();

        const auto clickOn = [&](QWidget* window, int x, int y) {
            return kServer->xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"),
                QString::number(window->winId()), QString::number(x), QString::number(y), QStringLiteral("click"),
                QStringLiteral("1") });
        };
        // What the user does to the question's own editor: the question stays in front and keeps the keyboard.
        const struct {
            const char* name;
            std::function<bool()> act;
        } meanwhile[] = {
            { "a click on the editor's body", [&] { return clickOn(editor, 300, 300); } },
            { "a click on the editor's title bar", [&] { return clickOn(editor, 300, -8); } },
            { "Ctrl+O", [&] { return kServer->xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+o") }); } },
        };
        for (const auto& step : meanwhile) {
            SCOPED_TRACE(step.name);
            ASSERT_TRUE(step.act());
            QTest::qWait(300); // the window manager and the application have done what the step starts
            EXPECT_TRUE(waitTurningEvents([&] { return inFrontOfOurWindows(question); }, 20))
                << stackingNow().toStdString();
            EXPECT_EQ(ShownAlert::showingNow(), question) << "the question waits";
            EXPECT_EQ(prompter.asked, 0) << "no key acts behind it";
            keepScreen(QStringLiteral("question-in-front-%1.png").arg(++shot));
        }

        // Other windows stay usable: a later launch opens another editor, its refusal is answered, and the newer
        // editor takes the keyboard (its Ctrl+O asks for a panel) while the question waits over its own editor.
        {
            SCOPED_TRACE("other windows");
            const size_t before = app->editors().windows().size();
            ASSERT_TRUE(launchAgainWith(movie));
            ASSERT_TRUE(waitTurningEvents(
                [&] {
                    const std::vector<EditorWindow*> open = app->editors().windows();
                    return open.size() > before && QTest::qWaitForWindowExposed(open.back(), 1);
                },
                60));
            EditorWindow* newer = app->editors().windows().back();
            QPointer<QMessageBox> refusal;
            const auto shown = [&] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(window); box && box != question && box->isVisible())
                        refusal = box;
                return refusal != nullptr;
            };
            ASSERT_TRUE(launchAgainWith(notes) && waitTurningEvents(shown, 20)
                && QTest::qWaitForWindowExposed(refusal, 20000));
            EXPECT_TRUE(waitTurningEvents([&] { return inFrontOfOurWindows(refusal); }, 20))
                << "the later launch's refusal in front: " << stackingNow().toStdString();
            ASSERT_TRUE(waitTurningEvents([&] { return activeWindowNow() == idOf(refusal); }, 20));
            ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
            EXPECT_TRUE(waitTurningEvents([&] { return !refusal || !refusal->isVisible(); }, 20));
            EXPECT_TRUE(waitTurningEvents([&] { return standsAbove(question, editor); }, 20))
                << "the question stays above its editor: " << stackingNow().toStdString();
            ASSERT_TRUE(clickOn(newer, 200, 200));
            ASSERT_TRUE(waitTurningEvents([&] { return activeWindowNow() == idOf(newer); }, 20))
                << "the newer editor takes the keyboard";
            ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+o") }));
            EXPECT_TRUE(waitTurningEvents([&] { return prompter.asked == 1; }, 20)) << "its Ctrl+O acts";
            prompter.asked = 0;
            // Alt+Tab goes from window to window; the question stays over its own.
            ASSERT_TRUE(kServer->xdotool(
                { QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("key"), QStringLiteral("Tab") }));
            ASSERT_TRUE(kServer->xdotool({ QStringLiteral("keyup"), QStringLiteral("alt") }));
            QTest::qWait(300);
            EXPECT_TRUE(waitTurningEvents([&] { return standsAbove(question, editor); }, 20))
                << stackingNow().toStdString();
            EXPECT_EQ(ShownAlert::showingNow(), question) << "the question waits";
            keepScreen(QStringLiteral("question-beside-another-editor-%1.png").arg(++shot));
            // A click on the question's editor brings it forward with its question, which takes the keyboard.
            ASSERT_TRUE(clickOn(editor, 300, -8));
            EXPECT_TRUE(waitTurningEvents([&] { return inFrontOfOurWindows(question); }, 20))
                << stackingNow().toStdString();
            EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == idOf(question); }, 20));
        }

        const size_t open = app->editors().windows().size();
        const QByteArray manifest = readFile(project.path(RecordingProject::manifestFile));
        ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QString::fromLatin1(c.answer) }));
        EXPECT_TRUE(waitTurningEvents([&] { return !ShownAlert::showingNow(); }, 20)) << "the key answers the question";
        if (QMessageBox* left = ShownAlert::showingNow())
            left->done(0); // the case failed; the next one starts without it
        if (c.closes) {
            EXPECT_TRUE(waitTurningEvents([&] { return app->editors().windows().size() == open - 1; }, 20))
                << "Save closes the editor";
            EXPECT_NE(readFile(project.path(RecordingProject::manifestFile)), manifest) << "the changes were saved";
            std::vector<uint32_t> left;
            for (EditorWindow* window : app->editors().windows())
                left.push_back(idOf(window));
            EXPECT_TRUE(waitTurningEvents(
                [&] { return std::find(left.begin(), left.end(), activeWindowNow()) != left.end(); }, 20))
                << "the keyboard is in one of Tavrin's editors: " << activeWindowNow();
        } else {
            EXPECT_TRUE(document.isDirty()) << "Cancel saves nothing";
            EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == idOf(editor); }, 20))
                << "the keyboard is back in the editor: " << activeWindowNow() << " not " << idOf(editor)
                << "; the other program's window is " << other.id();
        }
    }
}

// The screenshots window's Export over a file that exists, answered Replace with Return: the picture is written, and
// the keyboard is back in the screenshots window once the question and its panel have gone, not in the other
// program's window; the next key (Ctrl+Shift+E) is Tavrin's and opens the panel again.
TEST_F(QuestionStacking, AfterReplaceTheKeyboardIsBackInTheScreenshotsWindow)
{
    const OtherProgramWindow other(*kServer);
    ASSERT_TRUE(other.shows());
    const QString picture = m_home.filePath(QStringLiteral("Shot.png"));
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(40, 140, 220));
    ASSERT_TRUE(image.save(picture));
    prompter.chosen = QStringList { picture };
    QMenu menu;
    attachFileMenu(&menu, app->fileMenuHooks());
    for (QAction* action : menu.actions())
        if (action->data() == int(FileCommand::importFiles))
            action->trigger();
    QWidget* window = nullptr;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            window = ScreenshotWindows::current() ? ScreenshotWindows::current()->window() : nullptr;
            return window && window->isVisible();
        },
        60))
        << "the picture opens in the screenshots window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    const QString existing = m_home.filePath(QStringLiteral("Taken.png"));
    writeFile(existing, "kept");

    for (const char* answer : { "Return", "click" }) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(kServer->xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"),
            QString::number(window->winId()), QStringLiteral("key"), QStringLiteral("ctrl+shift+e") }));
        QFileDialog* panel = nullptr;
        ASSERT_TRUE(waitTurningEvents([&] { return (panel = shownPanel()) != nullptr; }, 20)) << "the panel opens";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 20000));
        ASSERT_TRUE(waitTurningEvents([&] { return activeWindowNow() == idOf(panel); }, 20));
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(field);
        field->setText(existing);
        ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitTurningEvents([&] { return (question = ShownAlert::showingNow()) != nullptr; }, 20))
            << "it asks";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(question, 20000));
        ASSERT_TRUE(waitTurningEvents([&] { return activeWindowNow() == idOf(question); }, 20));
        if (QString::fromLatin1(answer) == QLatin1String("Return")) {
            ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
        } else {
            QAbstractButton* replace = question->buttons().value(0);
            ASSERT_TRUE(replace && replace->text() == QStringLiteral("Replace"));
            const QPoint at = replace->mapToGlobal(replace->rect().center());
            ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QString::number(at.x()),
                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") }));
        }
        EXPECT_TRUE(waitTurningEvents([&] { return !ShownAlert::showingNow() && !shownPanel(); }, 20));
        EXPECT_TRUE(waitTurningEvents([&] { return readFile(existing).startsWith("\x89PNG"); }, 30))
            << "the picture replaced the file";
        // Focus settles after the panel's window has gone: a moment for the window manager to hand it elsewhere.
        QTest::qWait(500);
        EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == idOf(window); }, 20))
            << "the keyboard is back in the screenshots window: " << activeWindowNow() << " not " << idOf(window)
            << "; the other program's window is " << other.id();
        writeFile(existing, "kept");
    }
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+e") }));
    EXPECT_TRUE(waitTurningEvents([&] { return shownPanel() != nullptr; }, 20)) << "the next key is Tavrin's";
    if (QFileDialog* panel = shownPanel())
        panel->reject();
}
