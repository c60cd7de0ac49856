#include "Shell/AppModel.h"
#include "Platform/Media/CutOffMovie.h"
#include "Platform/Media/MediaProbe.h"
#include "Capture/RecordingSession.h"
#include "Capture/RecordingWriter.h"
#include "Project/Autosave.h"
#include "Project/RecentProjects.h"
#include "Project/RecordLimits.h"
#include "Project/RecordingMarker.h"
#include "Project/RecordingRecovery.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"
#include "Shell/ShortcutActions.h"
#include "Shell/Prompter.h"
#include "Support/Clock.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/DecodedMedia.h"
#include "TestSupport/PrivateSoundServer.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/Tones.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <limits>
#include <map>
#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = RecorderPhase::Kind;

// The windows of the application as the state drives them, written down call by call. The display
// confirmation answers with the display offered; the other pickers cancel.
struct RecordedStage : AppStage {
    QStringList calls;
    std::optional<RecordingProject> shown; // the project last given to an editor or the quick-export widget
    double countdownHidden = 0;            // on the capture clock

    void hideCaptureBar() override { calls << "hide bar"; }
    void showCaptureBar(std::optional<CaptureTab> tab, bool focus) override
    {
        calls << QStringLiteral("show bar %1 %2").arg(tab ? int(*tab) : -1).arg(focus);
    }
    void confirmDisplay(uint32_t initial, std::function<void(uint32_t)> onSelect, std::function<void()>) override
    {
        calls << "confirm display";
        onSelect(initial);
    }
    void showShade(const CaptureTarget&) override { calls << "show shade"; }
    void hideShade() override { calls << "hide shade"; }
    void showCountdown(int seconds, std::optional<uint32_t>) override { calls << QStringLiteral("count %1").arg(seconds); }
    void hideCountdown() override
    {
        calls << "hide count";
        countdownHidden = monotonicSeconds();
    }
    void showRecordingPill(bool recordsCamera) override { calls << (recordsCamera ? "show pill, camera" : "show pill"); }
    void hideRecordingPill() override { calls << "hide pill"; }
    void bringBackEditors() override { calls << "editors back"; }
    void presentEditor(const RecordingProject& project, bool unsaved) override
    {
        calls << QStringLiteral("editor%1").arg(unsaved ? " unsaved" : "");
        shown = project;
    }
    void presentQuickExport(const RecordingProject& project) override
    {
        calls << "quick export";
        shown = project;
    }
    void presentRecovered(const AutosaveRecord&, const RecordingProject& project) override
    {
        calls << "recovered";
        shown = project;
    }
    void presentError(const QString& message, const QString& detail, std::function<void()>) override
    {
        calls << "error: " + message + (detail.isEmpty() ? QString() : " | " + detail);
    }
    void showRecoveryBanner(const AutosaveRecord& record) override { calls << "banner " + record.name; }
    void closeRecoveryBanner() override { calls << "close banner"; }
};

// Writes the capture options a settings file holds, when there are any to write.
bool storeCapture(const QString& settingsFile, const std::optional<QByteArray>& options)
{
    if (options)
        QSettings(settingsFile, QSettings::IniFormat).setValue(QStringLiteral("captureOptions"), *options);
    return options.has_value();
}

// A real desktop, sound server and recordings folder, the application state over them, and the phases it
// went through.
struct Flow {
    PrivateXServer server;
    PrivateSoundServer sound;
    QTemporaryDir scratch;
    QString settingsFile = scratch.filePath(QStringLiteral("Tavrin.conf"));
    QString recordings = scratch.filePath(QStringLiteral("Recordings"));
    std::optional<QByteArray> storedCapture; // the capture options the settings file holds before it is read
    bool stored = storeCapture(settingsFile, storedCapture);
    Preferences preferences{settingsFile};
    RecordedStage stage;
    std::unique_ptr<AppModel> model;
    std::vector<RecorderPhase> phases;
    uint32_t display = 0;

    explicit Flow(int countdown, std::optional<QByteArray> storedOptions = std::nullopt,
                  PrivateSoundServer::Sinks sinks = PrivateSoundServer::Sinks::listened)
        : sound(sinks)
        , storedCapture(std::move(storedOptions))
    {
        preferences.setRecordingsDirectory(recordings);
        CaptureOptions options;
        options.frameRate = 30;
        options.countdown = countdown;
        if (!stored)
            preferences.setCapture(options);
        RenderSettings look;
        look.padding = 0.25;
        preferences.setRender(look);
        model = std::make_unique<AppModel>(preferences, settingsFile, scratch.filePath(QStringLiteral("Autosave")),
                                           &stage);
        QObject::connect(model.get(), &AppModel::phaseChanged, [this] { phases.push_back(model->phase()); });
        if (server.running())
            display = Desktop().displays().value(0).id;
    }

    bool reaches(Kind kind) { return waitTurningEvents([&] { return model->phase().kind == kind; }, 20); }
    // Records the first display for at least `seconds` and stops; true once the project is finished.
    bool records(double seconds)
    {
        model->beginRecording(CaptureTarget::Display{display});
        if (!reaches(Kind::recording) || !waitTurningEvents([&] { return model->elapsed() > seconds; }))
            return false;
        model->stopRecording();
        return reaches(Kind::idle) && model->finishedProject();
    }
    QStringList bundles() const { return QDir(recordings).entryList({QStringLiteral("*.tavrin")}, QDir::Dirs); }
};

// A small file system of the test's own (tmpfs), mounted while it lives: the test runs as root. mounted() is false,
// with why in refusal(), when mounting is refused.
class SmallDisk {
public:
    explicit SmallDisk(const QString& size)
    {
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {"-t", "tmpfs", "-o", "size=" + size + ",mode=0700", "tmpfs", m_folder.path()});
        mount.waitForFinished(20000);
        m_mounted = mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        m_refusal = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {"-l", m_folder.path()});
    }
    bool mounted() const { return m_mounted; }
    std::string refusal() const
    {
        return "mounting a tmpfs was refused (the test needs root): " + m_refusal.toStdString();
    }
    QString path() const { return m_folder.path(); }

    // Writes filler until the disk takes no more, and returns its path. The filler stays until removed.
    QString fill(const QString& name) const
    {
        const QString path = QDir(m_folder.path()).filePath(name);
        QFile filler(path);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return path;
        for (const qint64 block : {qint64(1) << 20, qint64(4096), qint64(1)}) {
            const QByteArray bytes(block, 'x');
            while (filler.write(bytes) == block)
                continue;
        }
        return path;
    }
    qint64 freeBytes() const { return QStorageInfo(m_folder.path()).bytesFree(); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_refusal;
};

// How long the picture of a movie being written runs in what a stop would keep of it: a copy cut back to its whole
// boxes, read as the stop reads it. 0 while it holds no stretch of picture.
double keptPictureSeconds(const QString& movie, const QString& scratch)
{
    QFile::remove(scratch);
    if (!QFile::copy(movie, scratch))
        return 0;
    try {
        trimCutOffMovie(scratch);
        const MediaStreamInfo* video = MediaProbe::of(scratch).firstVideo();
        return video && video->hasSamples ? video->end() : 0;
    } catch (const Error&) {
        return 0;
    }
}

// Every file of a bundle with its bytes.
std::map<QString, QByteArray> contents(const QString& bundle)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo& file : QDir(bundle).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(file.filePath());
        if (f.open(QIODevice::ReadOnly))
            files[file.fileName()] = f.readAll();
    }
    return files;
}

// The future's last step runs on the main thread, so the event loop turns while it is waited for.
void finish(QFuture<void> future)
{
    ASSERT_TRUE(waitTurningEvents([&] { return future.isFinished(); }));
}

std::vector<RecorderPhase> phasesOf(std::initializer_list<RecorderPhase> list)
{
    return list;
}

} // namespace

// Countdown, recording and stop with a real session: the phases in order, the shade, countdown and pill shown
// and hidden, the project saved with the look of the preferences, noted as recent and opened in the quick-export
// widget; a second start or stop meanwhile, by call or by hot key, changes nothing.
TEST(RecordingFlow, CountsDownRecordsStopsAndOpensTheSavedProject)
{
    Flow flow(2);
    ASSERT_TRUE(flow.server.running());
    ASSERT_TRUE(flow.sound.running());
    GlobalHotKeys keys;
    std::vector<ShortcutAction> pressed;
    keys.handler = [&](ShortcutAction action) {
        pressed.push_back(action);
        ShortcutActions::perform(action, *flow.model);
    };
    keys.apply(ShortcutSettings());

    flow.model->beginRecording(CaptureTarget::Display{flow.display});
    flow.model->beginRecording(CaptureTarget::Display{flow.display}); // counting down: ignored
    ASSERT_TRUE(flow.reaches(Kind::starting));
    flow.model->beginRecording(CaptureTarget::Display{flow.display}); // starting: ignored
    ASSERT_TRUE(flow.reaches(Kind::recording));
    ASSERT_TRUE(waitTurningEvents([&] { return flow.model->elapsed() > 0.3; }));

    // Shortcuts do nothing while the recorder is busy.
    ASSERT_TRUE(flow.server.xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+d") }));
    ASSERT_TRUE(waitTurningEvents([&] { return pressed.size() == 1; }));
    EXPECT_EQ(flow.model->phase().kind, Kind::recording);

    flow.model->stopRecording();
    flow.model->stopRecording(); // finishing: ignored
    ASSERT_TRUE(flow.reaches(Kind::idle));

    EXPECT_EQ(flow.phases, phasesOf({{Kind::countingDown, 2}, {Kind::countingDown, 1}, {Kind::starting},
                                     {Kind::recording}, {Kind::finishing}, {Kind::idle}}));
    EXPECT_EQ(flow.stage.calls, QStringList({"hide bar", "show shade", "count 2", "count 1", "hide count", "show pill",
                                             "hide pill", "hide shade", "editors back", "quick export"}));
    EXPECT_EQ(flow.model->elapsed(), 0);
    EXPECT_FALSE(flow.model->errorMessage());
    ASSERT_EQ(flow.bundles().size(), 1);
    ASSERT_TRUE(flow.model->finishedProject());
    const QString bundle = flow.model->finishedProject()->url;
    EXPECT_EQ(QFileInfo(bundle).fileName(), flow.bundles().first());
    const RecordingProject saved = RecordingProject::load(bundle);
    EXPECT_DOUBLE_EQ(saved.render.padding, 0.25);
    EXPECT_GT(saved.metadata.duration, 0.3);
    EXPECT_EQ(flow.model->recentProjects(), QStringList{bundle});
    EXPECT_EQ(RecentProjects(flow.settingsFile).urls(), QStringList{bundle});

    // From an editor's new-capture command the next recording opens in an editor; no countdown this time.
    CaptureOptions options = flow.preferences.capture();
    options.countdown = 0;
    flow.preferences.setCapture(options);
    flow.model->setOpensEditorNext(true);
    flow.stage.calls.clear();
    flow.phases.clear();
    flow.model->beginRecording(CaptureTarget::Display{flow.display});
    ASSERT_TRUE(flow.reaches(Kind::recording));
    ASSERT_TRUE(waitTurningEvents([&] { return flow.model->elapsed() > 0.2; }));
    flow.model->stopRecording();
    ASSERT_TRUE(flow.reaches(Kind::idle));
    EXPECT_EQ(flow.phases, phasesOf({{Kind::starting}, {Kind::recording}, {Kind::finishing}, {Kind::idle}}));
    EXPECT_EQ(flow.stage.calls, QStringList({"hide bar", "show shade", "show pill", "hide pill", "hide shade",
                                             "editors back", "editor"}));
    EXPECT_FALSE(flow.model->opensEditorNext());
    EXPECT_EQ(flow.bundles().size(), 2);
    EXPECT_EQ(flow.model->recentProjects().size(), 2);
}

// A countdown stored below one second (a hand-edited or older settings file) means none: the recording starts at
// once, without a number on screen.
TEST(RecordingFlow, AStoredCountdownBelowOneSecondStartsAtOnce)
{
    QJsonObject stored = CaptureOptions().toJson().toObject();
    stored.insert(QStringLiteral("frameRate"), 30);
    stored.insert(QStringLiteral("countdown"), -5);
    Flow flow(0, QJsonDocument(stored).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(flow.server.running());
    ASSERT_TRUE(flow.sound.running());
    EXPECT_EQ(flow.preferences.capture().countdown, 0);
    ASSERT_TRUE(flow.records(0.2));
    EXPECT_EQ(flow.phases, phasesOf({{Kind::starting}, {Kind::recording}, {Kind::finishing}, {Kind::idle}}));
    EXPECT_FALSE(flow.stage.calls.join(' ').contains(QStringLiteral("count")))
        << flow.stage.calls.join(", ").toStdString();
}

// System audio and the microphone meet idle sinks (nothing recorded them before: a new monitor stream hears nothing
// for up to two seconds), each fed a tone. The sources open while the countdown runs: both have delivered sound
// before the countdown ends, the first frame follows the countdown's end without waiting for them, and both tracks
// have the tone from the first frame to the end.
TEST(RecordingFlow, TheSoundIsOpenBeforeTheCountdownEndsSoTheFirstFrameFollowsIt)
{
    Flow flow(2, std::nullopt, PrivateSoundServer::Sinks::idle);
    ASSERT_TRUE(flow.server.running());
    ASSERT_TRUE(flow.sound.running());
    CaptureOptions options = flow.preferences.capture();
    options.captureSystemAudio = true;
    options.captureMicrophone = true;
    flow.preferences.setCapture(options);
    ServerTone systemTone("tavrin_sink", 440);
    ServerTone microphoneTone("mic_feed", 660);
    ASSERT_TRUE(systemTone.running());
    ASSERT_TRUE(microphoneTone.running());
    QThread::msleep(500);

    flow.model->beginRecording(CaptureTarget::Display{flow.display});
    ASSERT_TRUE(waitTurningEvents(
        [&] { return flow.model->session() && flow.model->session()->writer().state().started; }, 20));
    const RecordingSession& session = *flow.model->session();
    const double countdownEnded = flow.stage.countdownHidden;
    ASSERT_GT(countdownEnded, 0);
    const RecordingSession::FirstSound heard = session.firstSound();
    ASSERT_TRUE(heard.systemAudio && heard.microphone);
    EXPECT_LT(*heard.systemAudio, countdownEnded);
    EXPECT_LT(*heard.microphone, countdownEnded);
    // The first frame is taken after the countdown's end, on the one clock of the recording; how soon after is
    // measured by bench/RecordingStart.cpp.
    const double firstFrame = session.writer().state().firstTime;
    EXPECT_GT(firstFrame, countdownEnded);

    ASSERT_TRUE(waitTurningEvents([&] { return flow.model->elapsed() > 1.5; }));
    flow.model->stopRecording();
    ASSERT_TRUE(flow.reaches(Kind::idle));
    ASSERT_TRUE(flow.model->finishedProject());
    const RecordingProject& project = *flow.model->finishedProject();
    EXPECT_TRUE(project.metadata.hasSystemAudio);
    EXPECT_TRUE(project.metadata.hasMicrophone);
    const QString movie = project.path(RecordingProject::captureFile);
    keepFile(movie, QStringLiteral("sound opened during the countdown.mov"));
    const double duration = project.metadata.duration;
    const double frame = 1.0 / options.frameRate;
    for (const auto& [name, index] : {std::pair{"system audio", 0}, std::pair{"microphone", 1}}) {
        SCOPED_TRACE(name);
        const MovieSound track = decodeMovieSound(movie, index);
        EXPECT_GE(track.seconds(), duration - 0.01);
        const std::vector<MovieSound::Silence> silences = track.silences(0.003f, frame, 0, duration);
        EXPECT_TRUE(silences.empty()) << silences.size() << " silences, the first at " << silences.front().start
                                      << " s for " << silences.front().duration << " s";
        EXPECT_GT(track.peak(0, frame), 0.5);
    }
}

// Discard at each point of the flow: during the countdown nothing starts; while the session starts, it is
// stopped the moment it exists; while recording, it is cancelled. Every time no bundle is left and the editors
// put aside come back.
TEST(RecordingFlow, DiscardLeavesNothingAtEveryPoint)
{
    const struct {
        const char* name;
        int countdown;
        Kind discardAt;
        std::vector<RecorderPhase> expected;
    } cases[] = {
        {"during the countdown", 3, Kind::countingDown, {{Kind::countingDown, 3}, {Kind::idle}}},
        {"while starting", 0, Kind::starting, {{Kind::starting}, {Kind::finishing}, {Kind::idle}}},
        {"while recording", 0, Kind::recording,
         {{Kind::starting}, {Kind::recording}, {Kind::finishing}, {Kind::idle}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow(c.countdown);
        ASSERT_TRUE(flow.server.running());
        flow.model->setOpensEditorNext(true);
        flow.model->beginRecording(CaptureTarget::Display{flow.display});
        ASSERT_TRUE(flow.reaches(c.discardAt));
        flow.model->cancelRecording();
        ASSERT_TRUE(flow.reaches(Kind::idle));
        // A start that was under way has its session by now, and its bundle is gone with it.
        ASSERT_TRUE(waitTurningEvents([&] { return flow.phases == c.expected; }));
        EXPECT_TRUE(flow.bundles().isEmpty()) << flow.bundles().join(", ").toStdString();
        EXPECT_TRUE(flow.stage.calls.contains("editors back"));
        EXPECT_TRUE(flow.stage.calls.contains("hide shade"));
        EXPECT_FALSE(flow.stage.calls.contains("quick export"));
        EXPECT_FALSE(flow.model->opensEditorNext());
        EXPECT_FALSE(flow.model->finishedProject());
    }
}

// A session that cannot start (the window closed before): the message is kept, the shade goes, the editors come
// back and the recorder is idle again, ready for the next start.
TEST(RecordingFlow, AFailedStartSaysWhyAndReturnsToIdle)
{
    Flow flow(0);
    ASSERT_TRUE(flow.server.running());
    flow.model->beginRecording(CaptureTarget::Window{0x7ffffff, "Gone", "Nothing"});
    ASSERT_TRUE(waitTurningEvents([&] { return flow.phases.size() == 2; }, 20));
    EXPECT_EQ(flow.phases, phasesOf({{Kind::starting}, {Kind::idle}}));
    ASSERT_TRUE(flow.model->errorMessage());
    EXPECT_FALSE(flow.model->errorMessage()->isEmpty());
    ASSERT_EQ(flow.stage.calls.size(), 5);
    EXPECT_EQ(flow.stage.calls.mid(0, 4), QStringList({"hide bar", "show shade", "hide shade", "editors back"}));
    EXPECT_EQ(flow.stage.calls[4], "error: " + *flow.model->errorMessage()) << "said where the user is";
    EXPECT_TRUE(flow.bundles().isEmpty());

    // The next start clears the message.
    flow.model->startDisplayRecording(std::nullopt, true); // no display listed yet: refresh first
    EXPECT_EQ(flow.model->errorMessage(), QStringLiteral("No display available to record."));
    finish(flow.model->refreshShareableContent());
    ASSERT_TRUE(flow.model->selectedDisplayID());
    flow.model->startDisplayRecording(std::nullopt, true);
    ASSERT_TRUE(flow.reaches(Kind::recording));
    EXPECT_FALSE(flow.model->errorMessage());
    flow.model->cancelRecording();
    ASSERT_TRUE(flow.reaches(Kind::idle));
}

// A recordings folder that cannot be made stops the start with a window that names the folder and what is in
// its way; the file in its way is left as it is.
TEST(RecordingFlow, ARecordingsFolderThatCannotBeMadeIsSaidWithItsPathAndCause)
{
    Flow flow(0);
    ASSERT_TRUE(flow.server.running());
    const QString blocker = flow.scratch.filePath(QStringLiteral("Movies"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    struct Case {
        const char* name;
        QString folder;
        QString cause;
    };
    const Case cases[] = {
        {"a file in its place", blocker, QStringLiteral("a file of that name is in its place")},
        {"a file in place of a folder above it", blocker + QStringLiteral("/Tavrin"),
         QStringLiteral("\u201c%1\u201d is a file, not a folder").arg(blocker)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flow.preferences.setRecordingsDirectory(c.folder);
        flow.stage.calls.clear();
        flow.phases.clear();
        flow.model->beginRecording(CaptureTarget::Display{flow.display});
        ASSERT_TRUE(waitTurningEvents([&] { return flow.phases.size() == 2; }, 20));
        EXPECT_EQ(flow.phases, phasesOf({{Kind::starting}, {Kind::idle}}));
        const QString sentence
            = QStringLiteral("Could not create the folder \u201c%1\u201d: %2.").arg(c.folder, c.cause);
        EXPECT_EQ(flow.model->errorMessage(), sentence);
        EXPECT_TRUE(flow.stage.calls.contains("error: " + sentence)) << flow.stage.calls.join('\n').toStdString();
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("mine"));
    }
}

// Windows in a known stacking order under openbox are offered front first; the program's own windows, small,
// untitled and minimized ones are not; the first display is chosen and a chosen one is kept.
TEST(AppModelTargets, OffersTitledWindowsFrontFirst)
{
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("Tavrin.conf")));
    AppModel model(preferences, preferences.fileName(), scratch.filePath(QStringLiteral("Autosave")), nullptr);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    {
        TestWindow a(c, 100, 100, 300, 200, 0xff0000, "Alpha");
        TestWindow b(c, 150, 150, 300, 200, 0x00ff00, "Beta");
        TestWindow d(c, 200, 200, 300, 200, 0x0000ff, "Delta");
        TestWindow untitled(c, 250, 250, 300, 200, 0xffffff);
        TestWindow narrow(c, 300, 300, 90, 400, 0x808080, "Narrow"); // the frame adds decorations
        TestWindow flat(c, 300, 300, 400, 60, 0x808080, "Flat");
        TestWindow hidden(c, 350, 350, 300, 200, 0x404040, "Hidden");
        TestWindow own(c, 400, 400, 300, 200, 0x202020, "Tavrin's own");
        const uint32_t pid = uint32_t(getpid());
        own.setProperty("_NET_WM_PID", "CARDINAL", 32, &pid, 1);
        ASSERT_TRUE(waitFor([&] { return Desktop().windowsFrontToBack().size() == 8; }));
        ASSERT_TRUE(server.xdotool({"windowminimize", "--sync", QString::number(hidden.id)}));
        for (const TestWindow* w : {&b, &d, &a}) // Alpha ends in front, Beta at the back
            ASSERT_TRUE(server.xdotool({"windowactivate", "--sync", QString::number(w->id)}));

        const auto titles = [&] {
            finish(model.refreshShareableContent());
            QStringList list;
            for (const WindowInfo& window : model.availableWindows())
                list << window.title;
            return list;
        };
        ASSERT_TRUE(waitFor([&] { return titles() == QStringList({"Alpha", "Delta", "Beta"}); }))
            << titles().join(", ").toStdString();
        ASSERT_EQ(model.availableDisplays().size(), 1);
        EXPECT_EQ(model.selectedDisplayID(), model.availableDisplays().first().id);
        EXPECT_EQ(model.displayFor(CaptureTarget::Window{a.id, "Alpha", {}}), model.availableDisplays().first().id);
        for (TestWindow* w : {&own, &hidden, &flat, &narrow, &untitled, &d, &b, &a})
            w->destroy();
    }
    xcb_disconnect(c);
}

// Twelve bundles and an ordinary folder, with no stored recent list: the ten newest bundles, newest first; a
// stored list wins. A claimed auto-save is offered and reopened over its project.
TEST(AppModelProjects, RecentsAndRecovery)
{
    QTemporaryDir scratch;
    const QString recordings = scratch.filePath(QStringLiteral("Recordings"));
    ASSERT_TRUE(QDir().mkpath(recordings));
    Preferences preferences(scratch.filePath(QStringLiteral("Tavrin.conf")));
    preferences.setRecordingsDirectory(recordings);
    RecordedStage stage;
    const QString autosaveFolder = scratch.filePath(QStringLiteral("Autosave"));
    AppModel model(preferences, preferences.fileName(), autosaveFolder, &stage);

    QStringList newestFirst;
    for (int i = 0; i < 12; ++i) {
        const QString bundle = QDir(recordings).filePath(QStringLiteral("Take %1.tavrin").arg(i));
        ASSERT_TRUE(QDir().mkpath(bundle));
        const timeval times[2] = {{1700000000 + i * 60, 0}, {1700000000 + i * 60, 0}};
        ASSERT_EQ(utimes(QFile::encodeName(bundle).constData(), times), 0);
        newestFirst.prepend(bundle);
    }
    ASSERT_TRUE(QDir().mkpath(QDir(recordings).filePath(QStringLiteral("Not a bundle"))));
    ASSERT_TRUE(QDir().mkpath(QDir(recordings).filePath(QStringLiteral("Capitals.TAVRIN"))));
    model.refreshRecentProjects();
    EXPECT_EQ(model.recentProjects(), newestFirst.mid(0, 10));

    const RecordingProject project = makeBundle(scratch.path(), QStringLiteral("Kept"));
    RecentProjects(preferences.fileName()).add(project.url);
    model.refreshRecentProjects();
    EXPECT_EQ(model.recentProjects(), QStringList{project.url});

    // Work auto-saved before a crash is claimed at launch and reopened with its look.
    AutosaveRecord record{project.url, QStringLiteral("Kept"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC),
                          project.render, project.edits};
    record.render.padding = 0.3;
    Autosave(autosaveFolder).write(record);
    model.checkForRecovery();
    ASSERT_TRUE(model.pendingRecovery());
    EXPECT_EQ(model.pendingRecovery()->render.padding, 0.3);
    model.recoverAutosave();
    EXPECT_FALSE(model.pendingRecovery());
    EXPECT_EQ(stage.calls, QStringList({"banner Kept", "hide bar", "recovered", "close banner"}));
    EXPECT_FALSE(QFile::exists(Autosave(autosaveFolder).recoveredPath()));
    const auto rewritten = Autosave::read(Autosave(autosaveFolder).livePath());
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->render.padding, 0.3);

    // A bundle that does not load names itself, says why and opens nothing.
    stage.calls.clear();
    model.openProject(scratch.filePath(QStringLiteral("Missing.tavrin")));
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("Could not open that recording: ")));
    ASSERT_EQ(stage.calls.size(), 1);
    EXPECT_TRUE(stage.calls.first().startsWith(QStringLiteral("error: \u201cMissing\u201d could not be opened. | ")))
        << stage.calls.first().toStdString();
}

// The microphones come from the sound server; choosing one sets both the device and the switch once access is
// granted (a microphone that opens is granted); choosing no camera asks nothing and clears it.
TEST(AppModelDevices, ChoosingAMicrophoneSetsTheDeviceAndTheSwitch)
{
    Flow flow(0);
    ASSERT_TRUE(flow.sound.running());
    QStringList microphones;
    for (const CaptureDeviceOption& option : flow.model->microphones())
        microphones << option.id;
    EXPECT_TRUE(microphones.contains(QStringLiteral("virtual_mic"))) << microphones.join(", ").toStdString();

    // A microphone plugged in later appears without asking.
    test::SignalCount changes(flow.model.get(), &AppModel::microphonesChanged);
    ASSERT_TRUE(runCommand(QStringLiteral("pactl"), {"load-module", "module-remap-source", "master=mic_feed.monitor",
                                                     "source_name=second_mic"}));
    ASSERT_TRUE(waitTurningEvents([&] {
        return std::any_of(flow.model->microphones().begin(), flow.model->microphones().end(),
                           [](const CaptureDeviceOption& option) { return option.id == "second_mic"; });
    }));
    EXPECT_GE(changes.count(), 1);

    CaptureOptions options = flow.preferences.capture();
    options.cameraDeviceID = QStringLiteral("/dev/video9");
    flow.preferences.setCapture(options);
    flow.model->selectMicrophone(QStringLiteral("virtual_mic"));
    ASSERT_TRUE(waitTurningEvents([&] { return flow.preferences.capture().captureMicrophone; }));
    EXPECT_EQ(flow.preferences.capture().microphoneDeviceID, QStringLiteral("virtual_mic"));
    flow.model->selectCamera(std::nullopt);
    EXPECT_FALSE(flow.preferences.capture().cameraDeviceID);
    EXPECT_FALSE(QSettings(flow.settingsFile, QSettings::IniFormat).contains(Permissions::askedKey(OrvelPermission::camera)));
}

// What each shortcut does while the recorder is idle: the capture bar toggles, the editor opens regardless, and
// screenshots are taken when the screen can be captured, else the capture bar opens on their tab.
TEST(ShortcutActions, DependOnTheBarAndOnScreenCapture)
{
    struct Stage : RecordedStage {
        bool barActive = false;
        bool captureBarIsActive() const override { return barActive; }
        void takeScreenshot(ScreenshotKind kind, bool returnToBar) override
        {
            calls << QStringLiteral("screenshot %1%2").arg(int(kind)).arg(returnToBar ? " from the bar" : "");
        }
        void openNewestInEditor() override { calls << "newest"; }
    };
    PrivateXServer server;
    ASSERT_TRUE(server.running());
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("Tavrin.conf")));
    Stage stage;
    AppModel model(preferences, preferences.fileName(), scratch.filePath(QStringLiteral("Autosave")), &stage);

    ShortcutActions::perform(ShortcutAction::showCaptureBar, model);
    stage.barActive = true;
    ShortcutActions::perform(ShortcutAction::showCaptureBar, model);
    ShortcutActions::perform(ShortcutAction::screenshotArea, model);
    ShortcutActions::perform(ShortcutAction::openEditor, model);
    EXPECT_EQ(stage.calls, QStringList({"show bar -1 1", "hide bar", "screenshot 2", "newest"}));

    // A Wayland session cannot be recorded through X11: the bar opens where it says why.
    stage.calls.clear();
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", "wayland");
    ShortcutActions::perform(ShortcutAction::screenshotWindow, model);
    ShortcutActions::perform(ShortcutAction::recordArea, model);
    ShortcutActions::perform(ShortcutAction::openEditor, model);
    if (session.isNull())
        qunsetenv("XDG_SESSION_TYPE");
    else
        qputenv("XDG_SESSION_TYPE", session);
    EXPECT_EQ(stage.calls, QStringList({"show bar 1 1", "show bar 0 1", "newest"}));
}

// When the finished project cannot be saved again with the preferences' look (here a look that cannot be
// written), the failure is logged, the bundle keeps what the session saved, and the project opens in an editor
// marked unsaved instead of the quick-export widget.
TEST(RecordingFlow, AFailedSaveOpensTheProjectUnsavedInAnEditor)
{
    Flow flow(0);
    ASSERT_TRUE(flow.server.running());
    const QByteArray storedLook = QSettings(flow.settingsFile, QSettings::IniFormat).value("renderSettings").toByteArray();
    RenderSettings look = flow.preferences.render();
    look.padding = std::numeric_limits<double>::quiet_NaN();
    flow.preferences.setRender(look); // kept in memory; the stored look stays
    EXPECT_EQ(QSettings(flow.settingsFile, QSettings::IniFormat).value("renderSettings").toByteArray(), storedLook);

    flow.model->beginRecording(CaptureTarget::Display{flow.display});
    ASSERT_TRUE(flow.reaches(Kind::recording));
    ASSERT_TRUE(waitTurningEvents([&] { return flow.model->elapsed() > 0.2; }));
    flow.model->stopRecording();
    ASSERT_TRUE(flow.reaches(Kind::idle));
    EXPECT_EQ(flow.stage.calls, QStringList({"hide bar", "show shade", "show pill", "hide pill", "hide shade",
                                             "editors back", "editor unsaved"}));
    EXPECT_FALSE(flow.model->errorMessage());
    ASSERT_EQ(flow.bundles().size(), 1);
    ASSERT_TRUE(flow.model->finishedProject());
    EXPECT_EQ(RecordingProject::load(flow.model->finishedProject()->url).render, RenderSettings::defaultSettings());
    EXPECT_EQ(flow.model->recentProjects(), QStringList{flow.model->finishedProject()->url});
}

// The recordings folder is on a small disk that fills up while a recording runs: the recording stops at once by
// itself, what capture.mov holds up to then is finished as a bundle that opens while the disk stays full, and a
// window says why, after how long and where it is; the recording before it is untouched. Where the disk was too
// full at the start to keep room for the end, the window says the recording could not be finished and that it
// is completed later, and it is once there is room again. Where the disk had room only for what the start writes,
// no fragment of the movie is ever whole: nothing of it reads as a recording, its folder goes with the room it
// kept, and the window says so.
TEST(RecordingFlow, AFullDiskStopsTheRecordingAtOnceAndSaysWhereWhatWasRecordedIs)
{
    enum class Room {
        forTheEnd, // the disk had room at the start for what a stop writes (RecordingMarker's reserve)
        notForTheEnd,
        onlyForTheStart, // the marker, the manifest and the reserve fit, and not a byte more
    };
    const struct {
        const char* name;
        Room room;
        const char* grab;
    } cases[] = {
        {"room kept for the end", Room::forTheEnd, "finished"},
        {"no room for the end", Room::notForTheEnd, "unfinished"},
        {"room only for the start", Room::onlyForTheStart, "nothing-kept"},
    };
    // What the start writes besides the reserve: recording.json and project.json, a page of the disk each.
    constexpr qint64 kPage = 4096;
    constexpr qint64 kStartFiles = 2 * kPage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow(0);
        ASSERT_TRUE(flow.server.running());
        ASSERT_TRUE(flow.sound.running());
        const SmallDisk disk(QStringLiteral("24m"));
        ASSERT_TRUE(disk.mounted()) << disk.refusal();
        flow.preferences.setRecordingsDirectory(disk.path());

        ASSERT_TRUE(flow.records(0.5));
        const QString earlier = flow.model->finishedProject()->url;
        const std::map<QString, QByteArray> earlierFiles = contents(earlier);
        const auto newBundle = [&]() -> QString {
            for (const QString& name : QDir(disk.path()).entryList({QStringLiteral("*.tavrin")}, QDir::Dirs))
                if (name != QFileInfo(earlier).fileName())
                    return QDir(disk.path()).filePath(name);
            return {};
        };

        QString before;
        if (c.room != Room::forTheEnd) {
            before = disk.fill(QStringLiteral("before"));
            ASSERT_EQ(QFileInfo(before).size() % kPage, 0);
            const qint64 room = c.room == Room::notForTheEnd ? RecordingMarker::reserveBytes / 2
                                                             : RecordingMarker::reserveBytes + kStartFiles;
            QFile(before).resize(QFileInfo(before).size() - room);
        }
        const qint64 freeAtTheStart = disk.freeBytes();
        flow.stage.calls.clear();
        flow.phases.clear();
        flow.model->beginRecording(CaptureTarget::Display{flow.display});
        ASSERT_TRUE(flow.reaches(Kind::recording));
        const QString bundle = newBundle();
        ASSERT_FALSE(bundle.isEmpty());
        QString filler;
        if (c.room == Room::onlyForTheStart) {
            ASSERT_EQ(disk.freeBytes(), 0) << "the start took the room that was left";
        } else {
            // The disk fills up once what is written of the movie whole holds a stretch of picture (the writer may
            // be anywhere in the next fragment, and on a loaded machine a fragment may hold a single frame).
            const QString copy = flow.scratch.filePath(QStringLiteral("capture copy.mov"));
            ASSERT_TRUE(waitTurningEvents([&] { return keptPictureSeconds(bundle + "/capture.mov", copy) > 0.3; }));
            filler = disk.fill(QStringLiteral("filler"));
            ASSERT_LT(disk.freeBytes(), 4096);
        }

        // No stop is asked for.
        ASSERT_TRUE(flow.reaches(Kind::idle));
        EXPECT_EQ(flow.phases, phasesOf({{Kind::starting}, {Kind::recording}, {Kind::finishing}, {Kind::idle}}));
        EXPECT_EQ(contents(earlier), earlierFiles);
        ASSERT_TRUE(flow.model->errorMessage());
        const QString told = *flow.model->errorMessage();
        EXPECT_TRUE(flow.stage.calls.contains("error: " + told)) << flow.stage.calls.join('\n').toStdString();
        EXPECT_TRUE(told.startsWith("Tavrin stopped the recording after 00:0")) << told.toStdString();
        EXPECT_TRUE(told.contains(": There is no space left on the disk that holds the recording.\n\n"))
            << told.toStdString();
        EXPECT_TRUE(flow.stage.calls.contains("hide pill"));

        if (c.room == Room::onlyForTheStart) {
            EXPECT_TRUE(told.endsWith("\n\nToo little of it had been written to keep it as a recording: its folder "
                                      "\u201c" + bundle + "\u201d was removed."))
                << told.toStdString();
            EXPECT_FALSE(QFileInfo::exists(bundle));
            EXPECT_EQ(QDir(disk.path()).entryList({QStringLiteral("*.tavrin")}, QDir::Dirs).join(", ").toStdString(),
                      QFileInfo(earlier).fileName().toStdString());
            EXPECT_GE(disk.freeBytes(), freeAtTheStart) << "the room the recording took is free again";
            EXPECT_FALSE(flow.model->finishedProject() && flow.model->finishedProject()->url == bundle);
        } else {
            ASSERT_TRUE(QFileInfo::exists(filler));
            EXPECT_TRUE(told.contains("What was recorded until then is in \u201c" + bundle + "\u201d"))
                << told.toStdString();
            if (c.room == Room::forTheEnd) {
                EXPECT_TRUE(told.endsWith("\u201d.")) << told.toStdString();
                EXPECT_FALSE(RecordingMarker::isMarked(bundle));
            } else {
                EXPECT_TRUE(told.contains("\u201d, but it could not be finished there. Could not save"))
                    << told.toStdString();
                EXPECT_TRUE(told.endsWith("Tavrin finishes it the next time it starts with room on the disk."))
                    << told.toStdString();
                EXPECT_TRUE(RecordingMarker::isMarked(bundle));
                QFile::remove(filler);
                QFile::remove(before);
                EXPECT_EQ(RecordingRecovery::complete(bundle), RecordingRecovery::Outcome::recovered);
            }
            const RecordingProject project = RecordingProject::load(bundle);
            EXPECT_GT(project.metadata.duration, 0.2);
            const MovieVideo video = decodeMovieVideo(project.path(RecordingProject::captureFile));
            ASSERT_FALSE(video.times.empty());
            EXPECT_NEAR(video.times.back(), project.metadata.duration, 0.1);
        }

        // The window as a person sees it.
        Prompter::current().alert(nullptr, {QStringLiteral("Tavrin"), told, {}, {}, Prompter::Severity::critical},
            [](int) {});
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                keepGrab(box->grab().toImage(), QStringLiteral("full-disk-%1.png").arg(QLatin1String(c.grab)));
                box->close();
                box->deleteLater();
            }
    }
}

// Every stored capture option with values the settings never offer: below 0, 0, the largest int, just past what a
// recording can be made with (the numbers), and a value of the wrong type. What is read counts down, records and
// gives a recording that opens, with the frame rate read; each value that is not taken is logged once as it is
// read.
TEST(RecordingFlow, StoredCaptureOptionsTheSettingsNeverOfferStillMakeARecordingThatOpens)
{
    const QJsonObject defaults = CaptureOptions().toJson().toObject();
    struct Row {
        QString key;
        QJsonValue value;
    };
    std::vector<Row> rows;
    for (const char* key : {"frameRate", "captureSystemAudio", "captureMicrophone", "microphoneDeviceID",
             "cameraDeviceID", "countdown", "hideDesktopIcons", "enableDoNotDisturb", "excludeOrvelItself"}) {
        const bool number = defaults.value(key).isDouble();
        const bool text = !defaults.contains(key) || defaults.value(key).isString();
        for (const QJsonValue& value : {QJsonValue(-5), QJsonValue(0), QJsonValue(2147483647),
                 text ? QJsonValue(true) : QJsonValue(QStringLiteral("60"))})
            rows.push_back({key, value});
        if (number)
            rows.push_back({key, QString(key) == "frameRate" ? RecordLimits::kMaxFrameRate + 1
                                                             : CaptureOptions::kMaxCountdown + 1});
    }

    // What each row reads as, and the recordings to make: one for each distinct set of options read.
    std::map<QByteArray, QByteArray> storedFor; // options read -> a stored form that reads so
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key.toStdString() + " = "
                     + QJsonDocument(QJsonArray{row.value}).toJson(QJsonDocument::Compact).toStdString());
        QJsonObject object = defaults;
        object.insert(row.key, row.value);
        const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
        QTemporaryDir scratch;
        const QString file = scratch.filePath(QStringLiteral("Tavrin.conf"));
        storeCapture(file, bytes);
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
                  if (line.startsWith(QStringLiteral("the stored captureOptions")))
                      logged << line;
              });
        const CaptureOptions read = Preferences(file).capture();
        qInstallMessageHandler(previous);
        const bool taken = read.toJson().toObject().value(row.key) == row.value;
        EXPECT_EQ(logged.size(), taken ? 0 : 1) << logged.join('\n').toStdString();
        storedFor.emplace(QJsonDocument(read.toJson().toObject()).toJson(QJsonDocument::Compact), bytes);
    }

    for (const auto& [read, stored] : storedFor) {
        SCOPED_TRACE(read.toStdString());
        Flow flow(0, stored);
        ASSERT_TRUE(flow.server.running());
        ASSERT_TRUE(flow.sound.running());
        ASSERT_TRUE(flow.records(0.3));
        const RecordingProject project = RecordingProject::load(flow.model->finishedProject()->url);
        EXPECT_EQ(project.metadata.frameRate, flow.preferences.capture().frameRate);
        EXPECT_GT(project.metadata.duration, 0.2);
    }
}
