#pragma once

#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ShellHints.h"
#include "Project/RecordingMarker.h"
#include "Project/RecordingProject.h"
#include "Project/RecordingRecovery.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/InterruptedBundle.h"
#include "TestSupport/PrivateSessionBus.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QtTest/QTest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/stat.h>

namespace tavrin::test {

// Tavrin processes on a private X server, with a home and a runtime folder of the test's own.
class ShellLaunch : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.running());
        ASSERT_TRUE(m_home.isValid() && m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A user who has been through the permission checklist: the bar shows alone.
        QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("hasCompletedPermissionSetup"), true);
    }

    void TearDown() override
    {
        for (QProcess* process : m_started) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
            // What the program logged tells why a step it was driven through did not happen.
            if (HasFailure())
                std::cerr << "tavrin " << process->arguments().join(QLatin1Char(' ')).toStdString() << " logged:\n"
                          << process->readAllStandardError().toStdString() << std::endl;
            delete process;
        }
    }

    // Starts Tavrin; waits until it runs unless told not to (a test that starts several at the same moment waits
    // for each itself).
    QProcess* start(const QStringList& arguments, bool waitUntilStarted = true)
    {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("app.tavrin.*=true"));
        // No session bus: Qt's tray then talks to the X tray host, as on a desktop without one.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(kNoSessionBus));
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tavrin"), arguments);
        m_started.append(process);
        if (waitUntilStarted) {
            EXPECT_TRUE(process->waitForStarted());
        }
        m_tavrin = process;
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
    QString settingsFile() const { return m_home.filePath(QStringLiteral(".config/Tavrin/Tavrin.conf")); }

    // The capture bar on a 1920-pixel-wide screen (46 % of it and its 14-pixel margin) and the recording pill.
    static constexpr const char* kBarSize = "912x124";
    static constexpr const char* kPillSize = "232x48";

    // The ids of the shown windows of the Tavrin last started.
    QStringList shownWindowsOfTavrin() const
    {
        return commandOutput(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(m_tavrin->processId()) })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QString geometryOf(const QString& window)
    {
        return commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window });
    }
    static constexpr const char* kTrayPanelSize = "392x";

    // The managed windows, front first, as the window manager stacks them (its list starts at the bottom).
    static QStringList frontToBack()
    {
        const QString listed = commandOutput(
            QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
        QStringList windows;
        const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
        for (auto match = id.globalMatch(listed.section(QLatin1Char('#'), 1)); match.hasNext();)
            windows.prepend(QString::number(match.next().captured().toULongLong(nullptr, 16)));
        return windows;
    }

    // Reads what tavrin logs into log until it holds text count times; false after 60 s.
    static bool waitForLogLines(QProcess* tavrin, QByteArray& log, const char* text, int count = 1)
    {
        return waitTurningEvents(
            [&] {
                log += tavrin->readAllStandardError();
                return log.count(text) >= count;
            },
            60);
    }

    // Keeps a grab of the whole 1920 × 1080 screen as it is.
    static void keepWholeScreen(const QString& name)
    {
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(frame->image, name);
    }

    // The id of a shown Tavrin window whose geometry starts with size; empty when none shows.
    static QString windowOfSize(const char* size)
    {
        for (const QString& window : shownWindows())
            if (commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), window })
                    .contains(QStringLiteral("Geometry: ") + QLatin1String(size)))
                return window;
        return {};
    }
    // The same once there is one; empty after 30 s.
    static QString waitForWindow(const char* size)
    {
        QString found;
        waitFor([&] { return !(found = windowOfSize(size)).isEmpty(); }, 30);
        return found;
    }

    // The one bundle in the recordings folder that was not there when the last recording from the bar started;
    // empty while there is none or more than one.
    QString recordingBundle() const
    {
        const QDir recordings(m_home.filePath(QStringLiteral("Videos/Tavrin")));
        QStringList bundles = recordings.entryList({ QStringLiteral("*.tavrin") }, QDir::Dirs);
        for (const QString& earlier : m_earlierBundles)
            bundles.removeAll(earlier);
        return bundles.size() == 1 ? recordings.filePath(bundles.first()) : QString();
    }

    // Starts a recording from the capture bar of the running Tavrin: a click on its Display target and Start on
    // the display confirmation, or (with an area) a click on its Area target, the area dragged out and Return;
    // then the countdown. Returns the bundle being recorded once its movie holds frames, or nothing when a step
    // failed.
    QString startRecordingFromTheBar(std::optional<QRect> area = std::nullopt)
    {
        m_earlierBundles = QDir(m_home.filePath(QStringLiteral("Videos/Tavrin")))
                               .entryList({ QStringLiteral("*.tavrin") }, QDir::Dirs);
        const auto bundle = [&] { return recordingBundle(); };
        const auto bundleHas = [&](const char* file) {
            return !bundle().isEmpty() && QFileInfo::exists(bundle() + "/" + file);
        };
        if (!askToRecordFromTheBar(area))
            return {};
        if (!waitFor([&] { return bundleHas("recording.json"); }, 30)) {
            ADD_FAILURE() << "the recording started";
            return {};
        }
        // Stopped before its first frame, a recording fails ("No frames were captured"): on a busy machine the
        // first frames can take a while, so the recording counts from the movie's first fragment.
        if (!waitFor([&] { return QFileInfo(bundle() + "/capture.mov").size() > 0; }, 30)) {
            ADD_FAILURE() << "frames were captured";
            return {};
        }
        return bundle();
    }

    // The clicks of startRecordingFromTheBar() up to the display's Start (or the area's Return); false when a step
    // failed.
    bool askToRecordFromTheBar(std::optional<QRect> area = std::nullopt)
    {
        const QString bar = waitForWindow(kBarSize);
        EXPECT_FALSE(bar.isEmpty()) << "the capture bar shows";
        // The Display target is the first after the close button, the Area target the third (the targets are as
        // wide as their hot keys' names, "Ctrl+Alt+Shift+R": the Area target's middle is 333 px in).
        if (!m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), bar,
                QString::number(area ? 333 : 90), QStringLiteral("76"), QStringLiteral("click"), QStringLiteral("1") }))
            return false;
        EXPECT_TRUE(waitFor([&] { return windowOfSize(kBarSize).isEmpty(); }, 10)) << "the bar goes for the recording";
        // The display is confirmed on the selection overlay: its Start button sits just left of the screen's centre.
        if (!waitForSelection(30)) {
            ADD_FAILURE() << "the display confirmation shows";
            return false;
        }
        if (area)
            return dragArea(*area);
        return m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("920"), QStringLiteral("528"),
            QStringLiteral("click"), QStringLiteral("1") });
    }

    // Drags area out on the selection overlay already on screen and confirms it with Return; false when xdotool
    // failed.
    bool dragArea(const QRect& area)
    {
        const auto at = [](int x, int y) { return QStringList { QString::number(x), QString::number(y) }; };
        return m_server.xdotool(QStringList { QStringLiteral("mousemove") } + at(area.left(), area.top())
            + QStringList { QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove") }
            + at(area.center().x(), area.center().y()) + QStringList { QStringLiteral("mousemove") }
            + at(area.left() + area.width(), area.top() + area.height())
            + QStringList { QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("key"),
                QStringLiteral("Return") });
    }

    // Whether the selection overlay shows within seconds.
    static bool waitForSelection(int seconds)
    {
        return waitFor(
            [] {
                return !commandOutput(QStringLiteral("xdotool"),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Tavrin Selection$") })
                            .isEmpty();
            },
            seconds);
    }

    // Records from the capture bar (startRecordingFromTheBar()), then whileRecording once the movie holds frames,
    // 3 s of recording in all, and a click on Stop Recording. Returns the saved bundle, or nothing when a step
    // failed.
    QString recordFromTheBar(const std::function<void()>& whileRecording, std::optional<QRect> area = std::nullopt)
    {
        if (startRecordingFromTheBar(area).isEmpty())
            return {};
        const auto bundle = [&] { return recordingBundle(); };
        const auto bundleHas = [&](const char* file) {
            return !bundle().isEmpty() && QFileInfo::exists(bundle() + "/" + file);
        };
        QElapsedTimer recorded;
        recorded.start();
        whileRecording();
        QTest::qWait(int(std::max<qint64>(0, 3000 - recorded.elapsed())));
        // While it records, the recording pill is the only window of Tavrin's on screen (the camera bubble and
        // the shade's windows aside, which this recording has none of).
        QString pill;
        EXPECT_TRUE(waitFor(
            [&] {
                for (const QString& window : shownWindowsOfTavrin())
                    if (geometryOf(window).contains(QStringLiteral("Geometry: ") + QLatin1String(kPillSize)))
                        pill = window;
                return !pill.isEmpty();
            },
            30))
            << "the recording pill shows";
        if (pill.isEmpty())
            return {};
        for (const QString& window : shownWindowsOfTavrin())
            EXPECT_TRUE(
                window == pill || !geometryOf(window).contains(QStringLiteral("Geometry: ") + QLatin1String(kBarSize)))
                << "no capture bar beside the pill";
        // Stop is the first of the pill's two round buttons at its right end.
        if (!m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), pill, QStringLiteral("161"),
                QStringLiteral("24"), QStringLiteral("click"), QStringLiteral("1") }))
            return {};
        if (!waitFor([&] { return bundleHas("cursor.json") && bundleHas("project.json") && !bundleHas("recording.json"); },
                30)) {
            ADD_FAILURE() << "the recording was saved";
            return {};
        }
        return bundle();
    }

    PrivateXServer m_server;
    PrivateSoundServer m_sound;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QTemporaryDir m_temporary; // the application's temporary folder
    QList<QProcess*> m_started;
    QProcess* m_tavrin = nullptr; // the last started
    QStringList m_earlierBundles; // in the recordings folder when the last recording from the bar started
};

} // namespace tavrin::test
