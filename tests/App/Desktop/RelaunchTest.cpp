#include "App/AppDelegate.h"
#include "App/LaunchRequest.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "OwnFolders.h"
#include "Project/ProjectDocument.h"
#include "Shell/AppModel.h"
#include "Shell/AppHooks.h"
#include "Shell/Preferences.h"
#include "Shell/SingleInstance.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A program for the relaunch to start that notes whether the instance socket was still there when it ran.
QString observingProgram(const QTemporaryDir& folder, const QString& socket, const QString& note)
{
    const QString path = folder.filePath(QStringLiteral("next-instance"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QStringLiteral("#!/bin/sh\nif [ -e '%1' ]; then state=held; else state=free; fi\n"
                                "echo $state > '%2.part' && mv '%2.part' '%2'\n")
                     .arg(socket, note)
                     .toLocal8Bit());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// The relaunch hook quits; the next instance starts only once the event loop has ended and this instance has let
// go of its socket, so it becomes the instance rather than handing its launch back to the one that is quitting.
TEST(Relaunch, StartsTheNextInstanceOnlyAfterTheQuit)
{
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    const OwnFolders folders(home);
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance"));
    const QString note = home.filePath(QStringLiteral("next-instance.txt"));
    const QString program = observingProgram(home, socket, note);
    ASSERT_FALSE(program.isEmpty());

    SingleInstance instance(socket);
    ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
    Preferences preferences(home.filePath(QStringLiteral("settings.ini")));
    {
        AppDelegate delegate(preferences, instance);
        ASSERT_EQ(delegate.finishLaunching(LaunchRequest {}, {}), std::nullopt);
        ASSERT_TRUE(AppHooks::relaunch()) << "start-up installs the hook";

        QTimer::singleShot(0, [] { AppHooks::relaunch()(); });
        QApplication::exec();
        EXPECT_FALSE(QFile::exists(note)) << "the next instance started before the quit";
        EXPECT_TRUE(QFile::exists(socket)) << "the quitting instance still holds its socket until it relaunches";

        delegate.relaunchIfAsked(program);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(note); })) << "the next instance never started";
        QFile seen(note);
        ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
        EXPECT_EQ(seen.readAll().trimmed(), QByteArray("free")) << "the next instance found the old one's socket";
    }
    EXPECT_FALSE(AppHooks::relaunch()) << "no hook outlives the delegate";

    // What the next Tavrin does first: it claims the socket and becomes the instance.
    SingleInstance next(socket);
    EXPECT_EQ(next.claim({ QStringLiteral("tavrin") }, home.path(), 1000), SingleInstance::Role::running);
}

namespace {

// The instance of a Tavrin in folders of the test's own, claimed, and its preferences.
struct ClaimedInstance {
    QTemporaryDir home;
    QTemporaryDir runtime;
    const OwnFolders folders { home };
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance"));
    SingleInstance instance { socket };
    Preferences preferences { home.filePath(QStringLiteral("settings.ini")) };
    const bool claimed = home.isValid() && runtime.isValid()
        && instance.claim({ QStringLiteral("tavrin") }, home.path()) == SingleInstance::Role::running;
};

} // namespace

// A quit that no relaunch asked for starts nothing.
TEST(Relaunch, APlainQuitStartsNothing)
{
    ClaimedInstance running;
    ASSERT_TRUE(running.claimed);
    AppDelegate delegate(running.preferences, running.instance);
    ASSERT_EQ(delegate.finishLaunching(LaunchRequest {}, {}), std::nullopt);
    QTimer::singleShot(0, [] { QApplication::quit(); });
    QApplication::exec();
    delegate.relaunchIfAsked(QStringLiteral("/nonexistent/program"));
    EXPECT_TRUE(QFile::exists(running.socket)) << "the instance let go of its socket without a relaunch";
}

// A relaunch whose quit the user cancelled (Cancel in the unsaved-changes question) is forgotten: the next ordinary
// quit, from the editor's Quit Tavrin, ends Tavrin without starting it again.
TEST(Relaunch, ACancelledRelaunchIsForgotten)
{
    ClaimedInstance running;
    ASSERT_TRUE(running.claimed);
    RecordingPrompter prompter;
    AppDelegate delegate(running.preferences, running.instance);
    ASSERT_EQ(delegate.finishLaunching(LaunchRequest {}, {}), std::nullopt);
    RecordingProject project = indexedProject(running.home.filePath(QStringLiteral("Edited.tavrin")), { .frameCount = 20, .fps = 10 });
    project.saveManifest();
    delegate.model().openProject(project.url);
    ASSERT_EQ(delegate.editors().windows().size(), 1u);
    EditorWindow* editor = delegate.editors().windows().front();
    editor->document()->changeEdits(QStringLiteral("Add Text"), [](EditState& edits) {
        Annotation text;
        text.start = 1;
        text.end = 2;
        edits.annotations.push_back(text);
    });
    ASSERT_TRUE(editor->document()->isDirty());
    QAction* quit = nullptr;
    for (QAction* action : editor->actions())
        if (action->text() == QStringLiteral("Quit Tavrin"))
            quit = action;
    ASSERT_TRUE(quit) << "the editor has Quit Tavrin";

    prompter.alerts.clear();
    prompter.answers = { 1 }; // Cancel
    AppHooks::relaunch()();
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_EQ(prompter.alerts[0].buttons.value(1), QStringLiteral("Cancel"));
    EXPECT_TRUE(editor->isVisible()) << "the cancelled quit closed nothing";

    prompter.answers = { 2 }; // Don't Save
    QTimer::singleShot(0, quit, &QAction::trigger);
    QApplication::exec();
    EXPECT_EQ(prompter.alerts.size(), 2u);
    delegate.relaunchIfAsked(QStringLiteral("/nonexistent/program"));
    EXPECT_TRUE(QFile::exists(running.socket)) << "the ordinary quit let go of the socket to start Tavrin again";
}
