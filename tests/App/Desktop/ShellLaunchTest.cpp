#include "Platform/X11/ShellHints.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingProject.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/InterruptedBundle.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#include <QtTest/QTest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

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

    // The capture bar on a 1920-pixel-wide screen (46 % of it and its 14-pixel margin), the panel's window and
    // the recording pill.
    static constexpr const char* kBarSize = "912x124";
    static constexpr const char* kPanelSize = "260x";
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

    // Records from the capture bar of the running Tavrin: a click on its Display target and Start on the display
    // confirmation, or (with an area) a click on its Area target, the area dragged out and Return; the countdown,
    // then whileRecording once the movie holds frames, 3 s of recording in all, and a click on Stop Recording.
    // Returns the saved bundle, or nothing when a step failed.
    QString recordFromTheBar(const std::function<void()>& whileRecording, std::optional<QRect> area = std::nullopt)
    {
        const QString bar = waitForWindow(kBarSize);
        EXPECT_FALSE(bar.isEmpty()) << "the capture bar shows";
        const QDir recordings(m_home.filePath(QStringLiteral("Videos/Tavrin")));
        const auto bundle = [&]() -> QString {
            const QStringList bundles = recordings.entryList({ QStringLiteral("*.tavrin") }, QDir::Dirs);
            return bundles.size() == 1 ? recordings.filePath(bundles.first()) : QString();
        };
        const auto bundleHas = [&](const char* file) {
            return !bundle().isEmpty() && QFileInfo::exists(bundle() + "/" + file);
        };
        // The Display target is the first after the close button, the Area target the third.
        if (!m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), bar,
                QString::number(area ? 272 : 90), QStringLiteral("76"), QStringLiteral("click"), QStringLiteral("1") }))
            return {};
        EXPECT_TRUE(waitFor([&] { return windowOfSize(kBarSize).isEmpty(); }, 10)) << "the bar goes for the recording";
        // The display is confirmed on the selection overlay: its Start button sits just left of the screen's centre.
        if (!waitFor(
                [] {
                    return !commandOutput(QStringLiteral("xdotool"),
                        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            QStringLiteral("^Tavrin Selection$") })
                                .isEmpty();
                },
                30)) {
            ADD_FAILURE() << "the display confirmation shows";
            return {};
        }
        const auto at = [](int x, int y) { return QStringList { QString::number(x), QString::number(y) }; };
        if (area) {
            if (!m_server.xdotool(QStringList { QStringLiteral("mousemove") } + at(area->left(), area->top())
                    + QStringList { QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove") }
                    + at(area->center().x(), area->center().y()) + QStringList { QStringLiteral("mousemove") }
                    + at(area->left() + area->width(), area->top() + area->height())
                    + QStringList { QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("key"),
                        QStringLiteral("Return") }))
                return {};
        } else if (!m_server.xdotool(QStringList { QStringLiteral("mousemove") } + at(920, 528)
                       + QStringList { QStringLiteral("click"), QStringLiteral("1") })) {
            return {};
        }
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
            EXPECT_TRUE(window == pill || !geometryOf(window).contains(QStringLiteral("Geometry: 260x")))
                << "no panel window beside the pill";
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
    QList<QProcess*> m_started;
    QProcess* m_tavrin = nullptr; // the last started
};

} // namespace

// A launch shows the capture bar. A second launch with --open hands the bundle to the first and exits 0; the
// first opens it in an editor window. A first killed outright leaves its socket behind, and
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

namespace {

// The names of the sound server's sinks.
QStringList sinkNames()
{
    QStringList names;
    for (const QString& line : commandOutput(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"),
             QStringLiteral("sinks") }).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char('\t'), 1, 1);
    return names;
}

} // namespace

// A recording whose process was killed is completed at the next start, joins the recent list (the tray's Recent,
// the bar's Library and Open Recent read it) and is offered by the recovery banner, whose Open Recording opens
// it in an editor. The private sink the killed process left in the sound server is removed; one whose process
// still runs stays.
TEST_F(ShellLaunch, ARecordingCutOffByAKillIsOfferedAtTheNextStart)
{
    const QString recordings = m_home.filePath(QStringLiteral("Videos/Tavrin"));
    makeInterruptedBundle(recordings, QStringLiteral("Cut off"));
    const QString bundle = QDir(recordings).filePath(QStringLiteral("Cut off.tavrin"));
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QString abandoned = QStringLiteral("tavrin_own_playback_%1_0").arg(endedPid);
    const QString stillOwned = QStringLiteral("tavrin_own_playback_%1_0").arg(QCoreApplication::applicationPid());
    for (const QString& name : { abandoned, stillOwned })
        ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"),
                      { QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                          QStringLiteral("sink_properties=tavrin.host=") + QSysInfo::machineHostName() }),
            0);

    QProcess* tavrin = start({});
    const QString banner = waitForWindow("780x");
    ASSERT_FALSE(banner.isEmpty()) << "the recovery banner shows";
    EXPECT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/cursor.json")));
    EXPECT_TRUE(waitFor([&] {
        return QSettings(settingsFile(), QSettings::IniFormat)
            .value(QLatin1String(RecentProjects::key))
            .toStringList()
            .contains(bundle);
    })) << "the recording is in the recent list";
    EXPECT_TRUE(waitFor([&] { return !sinkNames().contains(abandoned); })) << sinkNames().join(", ").toStdString();
    EXPECT_TRUE(sinkNames().contains(stillOwned));

    // Open Recording sits left of the banner's close button, at its right end.
    const QRegularExpressionMatch height
        = QRegularExpression(QStringLiteral("Geometry: 780x(\\d+)")).match(geometryOf(banner));
    ASSERT_TRUE(height.hasMatch());
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), banner, QStringLiteral("690"),
        QString::number(height.captured(1).toInt() / 2), QStringLiteral("click"), QStringLiteral("1") }));
    QByteArray log;
    EXPECT_TRUE(waitTurningEvents(
        [&] {
            log += tavrin->readAllStandardError();
            return log.contains("opened editor for Cut off");
        },
        30))
        << log.toStdString();
    EXPECT_TRUE(waitFor([] { return windowOfSize("780x").isEmpty(); })) << "the banner went";
}

// The capture bar is what a launch shows. Its Display target records the primary display after the countdown;
// the recording pill stops it, and the project is saved in the recordings folder with
// its movie, pointer track and manifest, loads, and goes on to the editor.
TEST_F(ShellLaunch, TheBarRecordsTheDisplayUntilStopped)
{
    // The user switched the quick-export widget off in the settings: the recording goes on to the editor.
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("showQuickExportWidget"), false);
    QProcess* tavrin = start({});
    const QString bundle = recordFromTheBar([] { });
    ASSERT_FALSE(bundle.isEmpty());
    const RecordingProject project = RecordingProject::load(bundle);
    EXPECT_GE(project.metadata.duration, 2.5) << "recorded for 3 s";
    EXPECT_FALSE(project.timeline.originSamples.empty());
    EXPECT_GT(decodeMovieVideo(project.path(RecordingProject::captureFile)).times.size(), 10u);
    QByteArray log;
    EXPECT_TRUE(waitTurningEvents([&] {
        log += tavrin->readAllStandardError();
        return log.contains("opened editor for " + QFileInfo(bundle).completeBaseName().toUtf8() + " (");
    })) << log.toStdString();
}

// With the widget on (the default) a recording ends with the quick-export widget; the user has met it before, so
// it opens 24/24 in from the work area's bottom-left corner: a 320 x 180 card for the 16:9 display in its 16-pixel
// margin. Its Copy, under the pointer, writes the edited recording as an H.264 movie into the private clipboard
// folder.
TEST_F(ShellLaunch, ARecordingEndsWithTheQuickExportWidgetWhoseCopyIsH264)
{
    QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("hasSeenQuickExportWidget"), true);
    QProcess* tavrin = start({});
    const QString bundle = recordFromTheBar([] { });
    ASSERT_FALSE(bundle.isEmpty());
    const QString name = QFileInfo(bundle).completeBaseName();
    QByteArray log;
    ASSERT_TRUE(waitTurningEvents([&] {
        log += tavrin->readAllStandardError();
        return log.contains("quick export ready for " + name.toUtf8());
    })) << log.toStdString();
    EXPECT_FALSE(log.contains("opened editor for")) << "the widget shows instead of the editor";
    QString widget;
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList found = commandOutput(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Tavrin Quick Export$") })
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            widget = found.size() == 1 ? found.front() : QString();
            const QString geometry
                = commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), widget });
            return !widget.isEmpty() && geometry.contains(QStringLiteral("Position: 24,844"))
                && geometry.contains(QStringLiteral("Geometry: 352x212"));
        },
        30))
        << "the widget rises to its place";

    // Copy is the right button of the first row: 165 to 283 across and 39 to 79 down the card, which starts 16 in.
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), widget,
        QStringLiteral("240"), QStringLiteral("75"), QStringLiteral("click"), QStringLiteral("1") }));
    // The copy lands in the private clipboard folder of the support folder, under the project's name.
    const QString copy
        = m_home.filePath(QStringLiteral(".local/share/Tavrin/Clipboard/") + name + QStringLiteral(".mp4"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(copy); }, 300)) << "the copy was written";
    EXPECT_EQ(commandOutput(QStringLiteral("ffprobe"),
                  { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                      QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
                      QStringLiteral("-of"), QStringLiteral("csv=p=0"), copy }),
        QStringLiteral("h264"));
}

// The bar's Area target: an area dragged out on the selection overlay is recorded, and the project says so.
TEST_F(ShellLaunch, TheBarRecordsADraggedArea)
{
    start({});
    const QRect area(400, 300, 600, 400);
    const QString bundle = recordFromTheBar([] { }, area);
    ASSERT_FALSE(bundle.isEmpty());
    const RecordingProject project = RecordingProject::load(bundle);
    const auto* region = std::get_if<CaptureTarget::Region>(&project.metadata.target.value);
    ASSERT_TRUE(region) << "an area was recorded";
    EXPECT_EQ(region->rect, QRectF(area));
    EXPECT_EQ(decodeMovieVideo(project.path(RecordingProject::captureFile)).size, area.size());
    EXPECT_GE(project.metadata.duration, 2.5);
}

// The microphone chip switched on from its menu (the virtual microphone, chosen with the keyboard) records what
// is played into that microphone on the movie's second sound track.
TEST_F(ShellLaunch, TheMicrophoneChipRecordsTheMicrophone)
{
    ASSERT_TRUE(m_sound.running());
    start({});
    const QString bar = waitForWindow(kBarSize);
    ASSERT_FALSE(bar.isEmpty());
    const QStringList before = shownWindowsOfTavrin();
    // The microphone chip stands in the middle of the option group, which is about centred on the bar.
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), bar, QStringLiteral("570"),
        QStringLiteral("76"), QStringLiteral("click"), QStringLiteral("1") }));
    QString menu;
    ASSERT_TRUE(waitFor([&] {
        for (const QString& window : shownWindowsOfTavrin())
            if (!before.contains(window))
                menu = window;
        return !menu.isEmpty();
    })) << "the chip's menu opened";
    // The menu lists "No microphone", a divider and the virtual microphone. The keys go to the menu's window
    // itself: a popup takes the keyboard only some time after it is mapped, and keys typed before that would go
    // to no window.
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("key"), QStringLiteral("--window"), menu, QStringLiteral("Down"),
        QStringLiteral("Down"), QStringLiteral("Return") }));
    QByteArray options;
    EXPECT_TRUE(waitFor(
        [&] {
            options = QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("captureOptions")).toByteArray();
            return options.contains("\"captureMicrophone\":true") && options.contains("virtual_mic");
        },
        10))
        << "the microphone was chosen from the menu window " << menu.toStdString() << "; the options: "
        << options.toStdString();

    double played = -1;
    const QString bundle = recordFromTheBar([&] { played = playTone(QStringLiteral("mic_feed"), 440, 2); });
    ASSERT_FALSE(bundle.isEmpty());
    ASSERT_GT(played, 0);
    const RecordingProject project = RecordingProject::load(bundle);
    EXPECT_TRUE(project.metadata.hasMicrophone);
    const QString movie = project.path(RecordingProject::captureFile);
    ASSERT_EQ(streamList(movie), QStringList({ "video:h264", "audio:pcm_f32le", "audio:pcm_f32le" }));
    const MovieSound microphone = decodeMovieSound(movie, 1);
    EXPECT_GT(microphone.peak(0, microphone.seconds()), 0.2) << "the tone reached the microphone's track";
    double loudest = 0;
    for (double from = 0; from + 0.5 <= microphone.seconds(); from += 0.25)
        loudest = std::max(loudest, microphone.toneAmplitude(from, from + 0.5, 440));
    EXPECT_GT(loudest, 0.2);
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

    // At launch the capture bar shows; a click on the icon opens the tray panel under it, Escape closes the panel
    // and another click brings it back; a click on the icon while it is open closes it.
    EXPECT_FALSE(waitForWindow(kBarSize).isEmpty());
    const auto panelShown = [] { return !windowOfSize(kTrayPanelSize).isEmpty(); };
    const auto clickIcon = [&] {
        return m_server.xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
            QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1") });
    };
    ASSERT_TRUE(clickIcon());
    ASSERT_TRUE(waitFor(panelShown, 30));
    const QString place = commandOutput(
        QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), windowOfSize(kTrayPanelSize) });
    const QRegularExpressionMatch position
        = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(place);
    ASSERT_TRUE(position.hasMatch()) << place.toStdString();
    EXPECT_GT(position.captured(2).toInt(), 8) << "under the 32-pixel tray's icon: " << place.toStdString();
    EXPECT_LE(position.captured(2).toInt(), 40) << "under the 32-pixel tray's icon: " << place.toStdString();
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    ASSERT_TRUE(waitFor([&] { return !panelShown(); }));
    ASSERT_TRUE(clickIcon());
    EXPECT_TRUE(waitFor(panelShown, 10));
    tray.terminate();
    tray.waitForFinished();
}
