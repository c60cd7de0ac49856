// The keys of the editor's questions of three buttons, typed through a window manager (openbox) on an X server of
// this program's own: Escape, or closing the alert's window, answers Cancel, and the next key works.
#include "App/AppDelegate.h"
#include "App/Desktop/OwnFolders.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Project/ProjectDocument.h"
#include "Shell/Preferences.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QDir>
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

// Keys typed into the window as a person does: the window manager makes it the active one first.
bool typeInto(QWidget* window, const QString& keys)
{
    return kServer->xdotool(
               { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId()) })
        && waitTurningEvents([&] { return window->isActiveWindow(); }, 20)
        && kServer->xdotool({ QStringLiteral("key"), keys });
}

} // namespace

// Ctrl+S on a dirty project asks "Export the video, or save the project?"; Ctrl+Q and Ctrl+W ask whether to save the
// changes. Escape answers each with Cancel, so does closing the alert with Alt+F4: nothing is saved or exported, the
// editor stays open and dirty, and the same key asks again.
TEST(QuestionKeys, EscapeAndClosingAnswerCancelInEveryThreeButtonQuestion)
{
    ASSERT_TRUE(kServer->running() && kManaged);
    QTemporaryDir home;
    QTemporaryDir runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    const OwnFolders folders { home };
    SingleInstance instance { QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")) };
    ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
    Preferences preferences { home.filePath(QStringLiteral("settings.ini")) };
    QSettings(preferences.fileName(), QSettings::IniFormat)
        .setValue(QStringLiteral("shortcuts.takenNoticeShown"), true);
    AppDelegate app(preferences, instance);

    RecordingProject project
        = indexedProject(home.filePath(QStringLiteral("Demo.tavrin")), { .frameCount = 20, .fps = 10 });
    project.render = RenderSettings::plain();
    project.saveManifest();
    app.openFiles({ project.url });
    ASSERT_TRUE(waitTurningEvents([&] { return !app.editors().windows().empty(); }, 60)) << "the editor opens";
    EditorWindow* editor = app.editors().windows().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, 20000));
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    ProjectDocument& document = *editor->document();
    document.changeEdits(QStringLiteral("Trim"), [](EditState& e) { e.cuts.segments[0].end = 1.25; });
    ASSERT_TRUE(document.isDirty());
    const QByteArray manifest = readFile(project.path(RecordingProject::manifestFile));

    struct Case {
        const char* name;
        const char* ask; // typed into the editor
        const char* question; // the alert's text starts so
        const char* answer; // typed into the alert
    };
    const Case cases[] = {
        { "save or export, Escape", "ctrl+s", "Export the video, or save the project?", "Escape" },
        { "save or export, closed", "ctrl+s", "Export the video, or save the project?", "alt+F4" },
        { "quit, Escape", "ctrl+q", "Do you want to save the changes you made to \u201cDemo\u201d?", "Escape" },
        { "quit, closed", "ctrl+q", "Do you want to save the changes you made to \u201cDemo\u201d?", "alt+F4" },
        { "close window, Escape", "ctrl+w", "Do you want to save the changes you made to \u201cDemo\u201d?", "Escape" },
        { "close window, closed", "ctrl+w", "Do you want to save the changes you made to \u201cDemo\u201d?", "alt+F4" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(ShownAlert::showingNow());
        ASSERT_TRUE(typeInto(editor, QString::fromLatin1(c.ask)));
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitTurningEvents([&] { return (alert = ShownAlert::showingNow()) != nullptr; }, 20))
            << "the question shows";
        EXPECT_EQ(alert->text(), QString::fromUtf8(c.question));
        ASSERT_EQ(alert->buttons().size(), 3);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 20000));
        keepGrab(alert->grab().toImage(), QStringLiteral("three-button-question-%1.png").arg(++n));
        ASSERT_TRUE(typeInto(alert, QString::fromLatin1(c.answer)));
        EXPECT_TRUE(waitTurningEvents([&] { return !ShownAlert::showingNow(); }, 20)) << "the question is answered";
        if (QMessageBox* left = ShownAlert::showingNow())
            left->done(0); // the case failed; the next one starts without it
        QTest::qWait(100); // what an answer would start has begun
        EXPECT_EQ(app.editors().windows().size(), 1u) << "the editor stays open";
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(document.isDirty()) << "nothing was saved";
        EXPECT_FALSE(editor->model()->showingExport()) << "nothing is exported";
        EXPECT_EQ(readFile(project.path(RecordingProject::manifestFile)), manifest);
    }
    // The edit goes on after the last question: its next key takes the change back.
    ASSERT_TRUE(typeInto(editor, QStringLiteral("ctrl+z")));
    EXPECT_TRUE(waitTurningEvents([&] { return !document.isDirty(); }, 20)) << "Ctrl+Z undid the edit";
}
