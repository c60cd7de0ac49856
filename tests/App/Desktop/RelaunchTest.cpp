#include "App/AppDelegate.h"
#include "App/LaunchRequest.h"
#include "OwnFolders.h"
#include "Shell/AppHooks.h"
#include "Shell/Preferences.h"
#include "Shell/SingleInstance.h"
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

// A quit that no relaunch asked for starts nothing.
TEST(Relaunch, APlainQuitStartsNothing)
{
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    const OwnFolders folders(home);
    const QString socket = QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance"));
    SingleInstance instance(socket);
    ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
    Preferences preferences(home.filePath(QStringLiteral("settings.ini")));
    AppDelegate delegate(preferences, instance);
    ASSERT_EQ(delegate.finishLaunching(LaunchRequest {}, {}), std::nullopt);
    QTimer::singleShot(0, [] { QApplication::quit(); });
    QApplication::exec();
    delegate.relaunchIfAsked(QStringLiteral("/nonexistent/program"));
    EXPECT_TRUE(QFile::exists(socket)) << "the instance let go of its socket without a relaunch";
}
