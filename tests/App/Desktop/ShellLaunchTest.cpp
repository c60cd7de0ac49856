#include "Platform/X11/ShellHints.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Tavrin processes on a private X server, with a home and a runtime folder of the test's own.
class ShellLaunch : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.running());
        ASSERT_TRUE(m_home.isValid() && m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess* process : m_started) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
            delete process;
        }
    }

    QProcess* start(const QStringList& arguments)
    {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("app.tavrin.*=true"));
        // No session bus: Qt's tray then talks to the X tray host, as on a desktop without one.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"), arguments);
        m_started.append(process);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // The ids of the windows titled exactly "Tavrin" (only the viewable ones when onlyVisible).
    static QStringList windows(bool onlyVisible)
    {
        QStringList arguments = { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Tavrin$") };
        if (onlyVisible)
            arguments.insert(1, QStringLiteral("--onlyvisible"));
        return commandOutput(QStringLiteral("xdotool"), arguments).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QStringList shownWindows() { return windows(true); }

    QString socket() const { return QDir(m_runtime.path()).filePath(QStringLiteral("app.tavrin.instance")); }

    PrivateXServer m_server;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QList<QProcess*> m_started;
};

} // namespace

// Without a tray host Tavrin shows a window of its own. A second launch with --open hands the bundle to the
// first and exits 0; the first opens it in an editor window. A first killed outright leaves its socket behind, and
// the next launch still starts.
TEST_F(ShellLaunch, SecondLaunchForwardsAndAStaleSocketDoesNotStopTheNext)
{
    ASSERT_FALSE(systemTrayRuns());
    QProcess* first = start({});
    ASSERT_TRUE(waitFor([] { return !shownWindows().isEmpty(); }, 30)) << first->readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(socket()));

    QTemporaryDir recordings;
    const QString bundle = makeBundle(recordings.path(), QStringLiteral("Demo")).url;
    QProcess* second = start({ QStringLiteral("--open"), bundle });
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);

    QByteArray log;
    EXPECT_TRUE(waitTurningEvents(
        [&] {
            log += first->readAllStandardError();
            return log.contains("opened editor for Demo (2880x1800, 12.50s)");
        },
        30))
        << log.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(socket())) << "a killed instance leaves its socket";
    ASSERT_TRUE(waitFor([] { return shownWindows().isEmpty(); }));

    QProcess* next = start({});
    EXPECT_TRUE(waitFor([] { return !shownWindows().isEmpty(); }, 30)) << next->readAllStandardError().toStdString();
    EXPECT_EQ(next->state(), QProcess::Running);
}

// The window's Record Screen records the primary display, once confirmed on the overlay, after the countdown and
// turns into Stop Recording, which saves the recording as a project in the recordings folder and hands it on for
// the editor.
TEST_F(ShellLaunch, TheWindowRecordsTheDisplayUntilStopped)
{
    QProcess* tavrin = start({});
    ASSERT_TRUE(waitFor([] { return !shownWindows().isEmpty(); }, 30));
    const QString window = shownWindows().first();
    const QDir recordings(m_home.filePath(QStringLiteral("Videos/Tavrin")));
    const auto bundleHas = [&](const char* file) {
        const QStringList bundles = recordings.entryList({ QStringLiteral("*.tavrin") }, QDir::Dirs);
        return bundles.size() == 1 && QFileInfo::exists(recordings.filePath(bundles.first() + "/" + file));
    };
    // The record button is the first row under the menu bar and the section title.
    const auto clickRecordButton = [&] {
        return m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window,
            QStringLiteral("130"), QStringLiteral("70"), QStringLiteral("click"), QStringLiteral("1") });
    };
    ASSERT_TRUE(clickRecordButton());
    // The display is confirmed on the selection overlay: its Start button sits just left of the screen's centre.
    ASSERT_TRUE(waitFor(
        [] {
            return !commandOutput(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Tavrin Selection$") })
                        .isEmpty();
        },
        30))
        << "the display confirmation shows";
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("920"), QStringLiteral("528"),
        QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(waitFor([&] { return bundleHas("recording.json"); }, 30)) << "the recording started";
    ASSERT_TRUE(waitFor([] { return !shownWindows().isEmpty(); }, 10)) << "the window is back with Stop Recording";
    // Stopped before its first frame, a recording fails ("No frames were captured"): on a busy machine the
    // first frames can take a while, so the stop waits until the movie holds its first fragment.
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList bundles = recordings.entryList({ QStringLiteral("*.tavrin") }, QDir::Dirs);
            return bundles.size() == 1
                && QFileInfo(recordings.filePath(bundles.first() + "/capture.mov")).size() > 0;
        },
        30))
        << "frames were captured";
    ASSERT_TRUE(clickRecordButton());
    EXPECT_TRUE(waitFor([&] { return bundleHas("cursor.json") && !bundleHas("recording.json"); }, 30));
    QByteArray log;
    EXPECT_TRUE(waitTurningEvents([&] {
        log += tavrin->readAllStandardError();
        const QStringList bundles = recordings.entryList({ QStringLiteral("*.tavrin") }, QDir::Dirs);
        return bundles.size() == 1
            && log.contains("opened editor for " + QFileInfo(bundles.first()).completeBaseName().toUtf8() + " (");
    })) << log.toStdString();
}

// With a tray host the icon appears in its panel, and a click on it opens the panel.
TEST_F(ShellLaunch, TrayIconClickOpensThePanel)
{
    QProcess tray;
    tray.start(QStringLiteral("trayer"),
        { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32"),
            QStringLiteral("--SetDockType"), QStringLiteral("false") });
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(waitFor([] { return systemTrayRuns(); }, 10));

    QProcess* tavrin = start({});
    // The tray's panel (trayer names it "panel") grows from nothing to hold Tavrin's icon, its only one.
    QString icon;
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList panels = commandOutput(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^panel$") })
                                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& window : panels)
                if (commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window })
                        .contains(QStringLiteral("Geometry: 2")))
                    icon = window;
            return !icon.isEmpty();
        },
        30))
        << tavrin->readAllStandardError().toStdString();

    // At launch the panel opens under the icon, standing in for the capture bar; Escape closes it and a click
    // on the icon brings it back.
    const auto panelShown = [] {
        for (const QString& window : windows(true))
            if (commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window })
                    .contains(QStringLiteral("260x")))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(panelShown, 30));
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitFor([&] { return !panelShown(); }));
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
        QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(waitFor(panelShown, 10));
    tray.terminate();
    tray.waitForFinished();
}
