#include "ShellLaunch.h"

#include "Platform/X11/ScreenGrabber.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingMarker.h"
#include "Project/RecordingProject.h"
#include "Project/RecordingRecovery.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/InterruptedBundle.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <QSysInfo>

#include <csignal>
#include <sys/stat.h>

using namespace tavrin;
using namespace tavrin::test;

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

// Two launches at the same moment with one home and nothing running (a launcher started twice, an autostart beside
// a click), pair after pair: one stays as the instance and shows its window, the other hands over and ends with 0.
// Every other pair's instance is killed outright, so the next pair starts beside the socket it left.
TEST_F(ShellLaunch, ColdLaunchesAtOnceLeaveOneTavrin)
{
    constexpr int kPairs = 12;
    for (int pair = 0; pair < kPairs; ++pair) {
        SCOPED_TRACE(testing::Message() << "pair " << pair);
        QProcess* first = start({}, false);
        QProcess* second = start({}, false);
        ASSERT_TRUE(first->waitForStarted() && second->waitForStarted());
        ASSERT_TRUE(waitTurningEvents(
            [&] { return first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning; }, 60))
            << "neither launch handed over";
        QProcess* ended = first->state() == QProcess::NotRunning ? first : second;
        QProcess* stays = ended == first ? second : first;
        EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended->exitCode(), 0) << ended->readAllStandardError().toStdString();
        ASSERT_TRUE(waitFor([] { return !shownWindows().isEmpty(); }, 30)) << "the instance shows its window";
        EXPECT_EQ(stays->state(), QProcess::Running);

        if (pair % 2 == 0)
            ::kill(pid_t(stays->processId()), SIGKILL);
        else
            stays->terminate();
        ASSERT_TRUE(stays->waitForFinished(30000));
        ASSERT_TRUE(waitFor([] { return shownWindows().isEmpty(); }));
    }
}

// A running Tavrin that answers no launch (stopped here) still takes what a later launch writes to it: the later
// launch does not take its place; once its time is up it says in a window that the project was handed over and
// opens when Tavrin answers, and ends with 0 when that is dismissed. Once the running Tavrin goes on, it opens it.
TEST_F(ShellLaunch, ALaunchTheRunningTavrinDoesNotAnswerSaysItWasHandedOver)
{
    QProcess* first = start({});
    ASSERT_TRUE(waitFor([] { return !shownWindows().isEmpty(); }, 30)) << first->readAllStandardError().toStdString();
    QTemporaryDir recordings;
    const QString bundle = makeBundle(recordings.path(), QStringLiteral("Demo")).url;
    ::kill(pid_t(first->processId()), SIGSTOP);
    QProcess* second = start({ QStringLiteral("--open"), bundle });
    QString alert;
    EXPECT_TRUE(waitFor(
        [&] {
            alert = shownWindowsOfTavrin().value(0);
            return !alert.isEmpty();
        },
        60))
        << "the late launch shows an alert";
    EXPECT_EQ(second->state(), QProcess::Running);
    if (!alert.isEmpty()) {
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(frame->image, QStringLiteral("instance-does-not-answer-yet.png"));
        EXPECT_TRUE(m_server.xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), alert,
            QStringLiteral("key"), QStringLiteral("Return") }));
    }
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    const QByteArray told = second->readAllStandardError();
    EXPECT_TRUE(told.contains("Tavrin is already running but does not answer yet. \u201cDemo.tavrin\u201d was handed "
                              "over to it and opens when Tavrin answers."))
        << told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(socket())) << "the running instance keeps its socket";

    ::kill(pid_t(first->processId()), SIGCONT);
    QByteArray log;
    EXPECT_TRUE(waitTurningEvents(
        [&] {
            log += first->readAllStandardError();
            return log.contains("opened editor for Demo");
        },
        30))
        << log.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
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
        // Choosing it opens the microphone once to see that it records, through a sound server that a full test run
        // keeps busy: on a fresh clone at load 17 that took longer than 10 s.
        30))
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

// Logout and shutdown end Tavrin with SIGTERM: a recording under way is stopped and saved as its Stop button
// does, and the program ends normally, leaving a bundle that opens as it is, with nothing to recover.
TEST_F(ShellLaunch, SigtermWhileRecordingSavesTheRecordingBeforeTheQuit)
{
    QProcess* tavrin = start({});
    const QString bundle = startRecordingFromTheBar();
    ASSERT_FALSE(bundle.isEmpty());
    QTest::qWait(1000);
    ASSERT_EQ(::kill(pid_t(tavrin->processId()), SIGTERM), 0);
    ASSERT_TRUE(tavrin->waitForFinished(30000));
    EXPECT_EQ(tavrin->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrin->exitCode(), 0);

    EXPECT_FALSE(RecordingMarker::isMarked(bundle)) << "the recording was finished, not cut off";
    EXPECT_EQ(RecordingRecovery::complete(bundle), RecordingRecovery::Outcome::notMarked);
    const RecordingProject project = RecordingProject::load(bundle);
    EXPECT_GT(project.metadata.duration, 0.5);
    EXPECT_FALSE(project.timeline.originSamples.empty()) << "the pointer track was saved";
    EXPECT_GT(decodeMovieVideo(project.path(RecordingProject::captureFile)).times.size(), 5u);
}

// Started with a cut-off recording whose records are links out of its bundle, and a settings file that is a link
// (to a file, a device or a FIFO) or a FIFO itself: Tavrin starts all the same, completes nothing through the
// links, keeps its settings to itself until it quits (and then leaves none of them behind), and the links and
// everything they lead to stay exactly as they were.
TEST_F(ShellLaunch, TheStartWritesNothingThroughLinksNorWaitsOnAFifo)
{
    QTemporaryDir outside;
    const auto out = [&](const char* name) { return outside.filePath(QLatin1String(name)); };
    {
        QFile record(out("record.json"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write("[General]\nshowInDock=false\n");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(out("fifo")).constData(), 0600), 0);
    makeStandInDevice(out("device"));
    const auto outsideState = [&] { return folderState(outside.path()); };

    struct Case {
        const char* name;
        QString target; // what the links lead to
        bool settingsIsFifo;
    };
    const Case cases[] = {
        { "links to a file", out("record.json"), false },
        { "links to a device", out("device"), false },
        { "links to a FIFO", out("fifo"), false },
        { "a FIFO as the settings file", out("fifo"), true },
    };
    const QString recordings = m_home.filePath(QStringLiteral("Videos/Tavrin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(settingsFile());
        if (c.settingsIsFifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(c.target, settingsFile()));
        const RecordingProject cut = makeInterruptedBundle(recordings, QLatin1String(c.name)).atStart;
        for (const char* file : { RecordingProject::manifestFile, RecordingProject::cursorFile }) {
            QFile::remove(cut.path(file));
            ASSERT_TRUE(QFile::link(c.target, cut.path(file)));
        }
        const QStringList before = outsideState() << fileState(settingsFile()) << fileState(cut.path("project.json"))
                                                  << fileState(cut.path("cursor.json"));

        QProcess* tavrin = start({});
        EXPECT_TRUE(waitFor([&] { return !shownWindowsOfTavrin().isEmpty(); }, 30)) << "Tavrin started";
        tavrin->terminate();
        EXPECT_TRUE(tavrin->waitForFinished(30000));
        EXPECT_TRUE(tavrin->readAllStandardError().contains("The settings file")) << "the refusal is logged";
        EXPECT_EQ(
            QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
            << "the settings kept meanwhile went with the process";

        EXPECT_EQ(outsideState() << fileState(settingsFile()) << fileState(cut.path("project.json"))
                                 << fileState(cut.path("cursor.json")),
            before);
    }
}

// A logout's SIGTERM that comes while Tavrin is still starting (its settings file a FIFO, so it keeps its settings
// aside and has an alert to show) ends it as a quit does: the settings kept aside go with it, and the next launch
// starts as usual.
TEST_F(ShellLaunch, ASignalDuringTheStartEndsItAsAQuitDoes)
{
    QFile::remove(settingsFile());
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
    QProcess* tavrin = start({});
    tavrin->setReadChannel(QProcess::StandardError);
    QByteArray said;
    // The settings are kept aside as soon as they are read, well before the first window.
    ASSERT_TRUE(waitFor(
        [&] {
            tavrin->waitForReadyRead(10);
            said += tavrin->readAllStandardError();
            return said.contains("is not used");
        },
        30))
        << said.toStdString();
    tavrin->terminate();
    ASSERT_TRUE(tavrin->waitForFinished(30000));
    said += tavrin->readAllStandardError();
    EXPECT_EQ(tavrin->exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(tavrin->exitCode(), 0);
    EXPECT_EQ(QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "the settings kept aside went with the process";
    start({});
    EXPECT_TRUE(waitFor([&] { return !shownWindowsOfTavrin().isEmpty(); }, 30)) << "the next launch starts";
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
