#include "Capture/PreparedFrames.h"
#include "Capture/RecordingSession.h"
#include "Capture/RecordingWriter.h"
#include "CaptureTestKit.h"
#include "Project/ExportSettings.h"
#include "Export/VideoExporter.h"
#include "Platform/Media/MediaProbe.h"
#include "MovieTimestamps.h"
#include "ExtensionHidingDisplay.h"
#include "Platform/Pulse/PulseError.h"
#include "Platform/X11/Desktop.h"
#include "Project/CursorJournal.h"
#include "Project/RecordingLibrary.h"
#include "Project/RecordingMarker.h"
#include "Project/RecordingRecovery.h"
#include "Render/RenderEngine.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/Waiting.h"
#include "Support/Clock.h"

#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <mutex>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A small screen keeps the recordings quick.
const QStringList kSmallScreen { "-screen", "0", "640x480x24" };

CaptureOptions testOptions(bool systemAudio, bool microphone)
{
    CaptureOptions options;
    options.frameRate = 30;
    options.captureSystemAudio = systemAudio;
    options.captureMicrophone = microphone;
    return options;
}

std::shared_ptr<RecordingSession> startSession(const CaptureTarget& target, const CaptureOptions& options,
    const QString& folder)
{
    return RecordingSession::start(target, options, folder).result();
}

// A green window with a red one of the program's own over it at (120, 120); the windows go while their connection
// is still open.
struct OwnWindowOverAnother {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow other { c, 50, 50, 400, 300, 0x00ff00 };
    TestWindow own { c, 120, 120, 60, 40, 0xff0000 };

    OwnWindowOverAnother()
    {
        const uint32_t pid = uint32_t(getpid());
        own.setProperty("_NET_WM_PID", "CARDINAL", 32, &pid, 1);
    }
    ~OwnWindowOverAnother()
    {
        own.destroy();
        other.destroy();
        xcb_disconnect(c);
    }
};

// A recording of the area (100, 100) 200 x 150 over a green window, with a red window of the program's own at
// (120, 120) left out: every step-th picture is green where the own window is.
void expectOwnWindowLeftOut(const MovieVideo& video, size_t step)
{
    for (size_t i = 0; i < video.images.size(); i += step) {
        SCOPED_TRACE(i);
        const QRgb covered = video.images[i].pixel(50, 30); // where the own window is, (150, 130) on the screen
        EXPECT_LT(qRed(covered), 40);
        EXPECT_GT(qGreen(covered), 200);
    }
}

void sleepUntil(double time)
{
    const double wait = time - monotonicSeconds();
    if (wait > 0)
        QThread::usleep(static_cast<unsigned long>(wait * 1e6));
}

// Threads of a recording (ours, the sound server's client loops) running beyond those of `before`.
QStringList recordingThreads(const QStringList& before = {})
{
    QStringList names = threadNames();
    names.removeIf([](const QString& name) { return !name.startsWith("tavrin.") && name != "threaded-ml"; });
    for (const QString& name : before)
        names.removeOne(name);
    return names;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

std::vector<CursorEvent> ofKind(const CursorTimeline& timeline, CursorEventKind kind)
{
    std::vector<CursorEvent> result;
    std::copy_if(timeline.events.begin(), timeline.events.end(), std::back_inserter(result),
        [&](const CursorEvent& e) { return e.kind == kind; });
    return result;
}

// This program run again as a recorder of the display (with system audio and the microphone) into folder,
// until it is killed: RecordingSession.DISABLED_ChildRecordsUntilKilled.
class RecorderChild {
public:
    explicit RecorderChild(const QString& folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TAVRIN_CAPTURE_TEST_CHILD", folder);
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(),
            { "--gtest_also_run_disabled_tests", "--gtest_filter=RecordingSession.DISABLED_ChildRecordsUntilKilled" });
    }
    ~RecorderChild()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

    // Waits until the child records and its first frame arrived.
    bool waitUntilRecording()
    {
        return m_process.waitForStarted()
            && waitFor(
                [&] {
                    m_process.waitForReadyRead(10);
                    const QStringList lines = QString::fromUtf8(m_process.peek(1 << 16)).split('\n');
                    for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // the last piece is no whole line yet
                        if (lines[i].startsWith("recording into "))
                            m_bundle = lines[i].mid(15).trimmed();
                        else if (lines[i].startsWith("first frame at "))
                            m_firstFrame = lines[i].mid(15).toDouble();
                    }
                    return !m_bundle.isEmpty() && m_firstFrame > 0;
                },
                30);
    }
    // SIGKILL: no chance to finish anything. True when the child ended by it.
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::CrashExit;
    }

    QString bundle() const { return m_bundle; }
    // The monotonic time of the recording's first frame.
    double firstFrame() const { return m_firstFrame; }
    std::string errors() { return m_process.readAllStandardError().toStdString(); }

private:
    QProcess m_process;
    QString m_bundle;
    double m_firstFrame = 0;
};

// What a recording in progress has on the disk at one moment, read from copies of its files: how long the picture
// of the movie's whole fragments runs (a fragment still being written is left out), and the journal's pointer events
// and first frame, in monotonic seconds.
struct WrittenSoFar {
    double picture = 0;
    std::vector<double> events;
    std::optional<double> firstFrame;

    // The time in the recording of the latest journaled event that a recording of that length keeps; none when no
    // event was journaled within it.
    std::optional<double> latestEventWithin(double duration, double start) const
    {
        std::optional<double> latest;
        for (const double t : events) {
            const double at = t - firstFrame.value_or(start);
            if (at <= duration + CursorTimeline::capturedMargin)
                latest = std::max(latest.value_or(at), at);
        }
        return latest;
    }

    static WrittenSoFar of(const QString& bundle, const QString& copies)
    {
        WrittenSoFar written;
        QFile movie(QDir(bundle).filePath(QLatin1String(RecordingProject::captureFile)));
        QFile journal(QDir(bundle).filePath(QLatin1String(RecordingProject::cursorJournalFile)));
        if (!movie.open(QIODevice::ReadOnly) || !journal.open(QIODevice::ReadOnly))
            return written;
        const QByteArray movieBytes = movie.readAll();
        const QByteArray journalBytes = journal.readAll();
        // Whole top-level boxes only, up to the end of the last whole media data box: a fragment's tables come
        // before its samples, and the last pair may still be on its way.
        qint64 whole = 0;
        for (qint64 at = 0; at + 8 <= movieBytes.size();) {
            qint64 size = qFromBigEndian<quint32>(movieBytes.constData() + at);
            if (size == 1 && at + 16 <= movieBytes.size())
                size = qint64(qFromBigEndian<quint64>(movieBytes.constData() + at + 8));
            if (size < 8 || at + size > movieBytes.size())
                break;
            if (movieBytes.mid(at + 4, 4) == "mdat")
                whole = at + size;
            at += size;
        }
        const QString movieCopy = QDir(copies).filePath(QStringLiteral("written-so-far.mov"));
        const QString journalCopy = QDir(copies).filePath(QStringLiteral("written-so-far.journal"));
        QFile movieOut(movieCopy);
        QFile journalOut(journalCopy);
        if (!movieOut.open(QIODevice::WriteOnly) || !journalOut.open(QIODevice::WriteOnly))
            return written;
        movieOut.write(movieBytes.left(whole));
        journalOut.write(journalBytes);
        movieOut.close();
        journalOut.close();
        try {
            if (const MediaStreamInfo* video = MediaProbe::of(movieCopy).firstVideo())
                written.picture = video->end();
        } catch (const Error&) {
        }
        const CursorJournal::Contents journaled = CursorJournal::read(journalCopy);
        for (const CursorEvent& event : journaled.recorded.events)
            written.events.push_back(event.t);
        written.firstFrame = journaled.firstFrame;
        return written;
    }
};

// Plays a tone from another process (this program run again), so that it is another program's sound, not
// Tavrin's. The child plays at startAt (monotonic seconds: the clock is the same in every process) or, when it
// took longer to start, at once.
class ToneElsewhere {
public:
    ToneElsewhere(const QString& sink, double frequency, double seconds, double startAt)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TAVRIN_TONE_CHILD",
            QStringLiteral("%1 %2 %3 %4").arg(sink).arg(frequency).arg(seconds).arg(startAt, 0, 'f', 6));
        m_child.setProcessEnvironment(environment);
        m_child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_also_run_disabled_tests", "--gtest_filter=RecordingSession.DISABLED_ChildPlaysATone" });
    }
    // Waits until the tone has played; returns the monotonic time at which its first sample went to the server,
    // or -1.
    double played()
    {
        if (!m_child.waitForFinished(60000))
            return -1;
        for (const QString& line : QString::fromUtf8(m_child.readAllStandardOutput()).split('\n'))
            if (line.startsWith("played "))
                return line.mid(7).toDouble();
        return -1;
    }

private:
    QProcess m_child;
};

// A sine played by this process the way Tavrin plays sound, through Qt Multimedia's QAudioSink into the default
// output, fed from a thread with an event loop of its own while the test's thread waits.
class QtTone {
public:
    QtTone(double frequency, double seconds)
    {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        QByteArray samples(int(seconds * 48000) * 2 * int(sizeof(float)), Qt::Uninitialized);
        auto* data = reinterpret_cast<float*>(samples.data());
        for (int i = 0; i < int(seconds * 48000); ++i)
            data[2 * i] = data[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * frequency * i / 48000));
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_buffer = new QBuffer;
                m_buffer->setData(samples);
                m_buffer->open(QIODevice::ReadOnly);
                m_sink = new QAudioSink(output, format);
                m_sink->start(m_buffer);
            },
            Qt::BlockingQueuedConnection);
    }
    ~QtTone()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_sink->stop();
                delete m_sink;
                delete m_buffer;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QObject m_context;
    QAudioSink* m_sink = nullptr; // owned on m_thread
    QBuffer* m_buffer = nullptr;
};

QJsonArray pactlList(const QString& what)
{
    QProcess pactl;
    pactl.start("pactl", { "-f", "json", "list", what });
    pactl.waitForFinished(10000);
    return QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
}

QStringList sinkNames()
{
    QStringList names;
    for (const QJsonValue sink : pactlList("sinks"))
        names << sink["name"].toString();
    return names;
}

// The sinks this process's playback streams play on, one entry a stream.
QStringList ownStreamSinks()
{
    QMap<qint64, QString> sinks;
    for (const QJsonValue sink : pactlList("sinks"))
        sinks[sink["index"].toInteger()] = sink["name"].toString();
    QStringList result;
    for (const QJsonValue stream : pactlList("sink-inputs"))
        if (stream["properties"]["application.process.id"].toString() == QString::number(getpid()))
            result << sinks.value(stream["sink"].toInteger(), "?");
    return result;
}

// Busy loops in processes of their own, as many as make the machine's load about 20 on eight cores, for as long as
// the object lives (and never more than a minute, should the test die first).
class BusyLoad {
public:
    BusyLoad()
    {
        const int count = 2 * std::max(1, QThread::idealThreadCount()) + 4;
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start("timeout", { "60", "sh", "-c", "while :; do :; done" });
            m_processes.push_back(std::move(process));
        }
    }
    ~BusyLoad()
    {
        // SIGTERM, which timeout passes on to its loop; a killed timeout would leave the loop running for ever.
        for (const auto& process : m_processes)
            process->terminate();
        for (const auto& process : m_processes)
            process->waitForFinished(5000);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

QString describe(const std::vector<MovieSound::Silence>& silences)
{
    QStringList parts;
    for (const MovieSound::Silence& silence : silences)
        parts << QStringLiteral("%1 s at %2 s").arg(silence.duration, 0, 'f', 3).arg(silence.start, 0, 'f', 3);
    return parts.join(", ");
}

// A tone of 440 Hz played at `before` and one of 660 Hz at `after` (seconds of the track), each 0.4 s, are in the
// track where they were played, and the gap between them is silent.
void expectTonesAroundTheGap(const MovieSound& track, double before, double after, const SoundGap& gap)
{
    const struct {
        const char* name;
        double played;
        double frequency;
        double other;
    } tones[] = { { "the tone before", before, 440, 660 }, { "the tone after", after, 660, 440 } };
    for (const auto& tone : tones) {
        SCOPED_TRACE(tone.name);
        EXPECT_NEAR(track.onset(0.25, tone.played - 0.3), tone.played, 0.1);
        // A loaded machine may let the player's 20 ms buffer run dry now and then: the level is judged by its
        // peaks, and the tone told from the other one by its frequency.
        EXPECT_GT(track.peak(tone.played + 0.1, tone.played + 0.3), 0.45);
        const double level = track.toneAmplitude(tone.played + 0.1, tone.played + 0.3, tone.frequency);
        EXPECT_GT(level, 0.1);
        EXPECT_GT(level, 5 * track.toneAmplitude(tone.played + 0.1, tone.played + 0.3, tone.other));
    }
    EXPECT_LT(track.peak(gap.start + 0.05, gap.start + gap.duration - 0.05), 0.01) << "silence while away";
}

} // namespace

// A recording's surroundings of its own, in a process of its own: a small private X server, a private sound
// server and a folder. Qt Multimedia talks to the first sound server it meets for the rest of a process's life, so
// each test runs alone in a new process (this program, run again for that one test), where Qt meets the test's
// sound server first. In the process that hands the test over, handedOver() is true once the other process
// passed or failed, and the test's body returns at once.
class RecordingSessionWithSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name());
        if (qEnvironmentVariable("TAVRIN_TEST_ALONE") != name) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("TAVRIN_TEST_ALONE", name);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=" + name });
            const bool finished = child.waitForFinished(300000);
            EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
                << child.readAll().toStdString();
            return;
        }
        m_here = true;
        server = std::make_unique<PrivateXServer>(kSmallScreen);
        ASSERT_TRUE(server->running());
        sound = std::make_unique<PrivateSoundServer>();
        ASSERT_TRUE(sound->running());
    }

    bool handedOver() const { return !m_here; }

    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<PrivateSoundServer> sound;
    QTemporaryDir folder;

private:
    bool m_here = false;
};

TEST(RecordingSession, DISABLED_ChildPlaysATone)
{
    const QStringList tone = qEnvironmentVariable("TAVRIN_TONE_CHILD").split(' ');
    if (tone.size() != 4)
        GTEST_SKIP() << "runs only as the child of a test that plays a tone in another process";
    sleepUntil(tone[3].toDouble());
    std::printf("played %.6f\n", playTone(tone[0], tone[1].toDouble(), tone[2].toDouble()));
    std::fflush(stdout);
}

// Tavrin's own sound never reaches a system-audio recording, while every other program's does. This process
// plays one tone through Qt Multimedia from before the recording and starts another during it; another program
// plays a third into the same sink. The system-audio track holds only the other program's tone; meanwhile
// Tavrin's streams play on a private sink, and when the recording ends they are back on the sink and the private
// sink is gone.
TEST_F(RecordingSessionWithSound, LeavesTavrinsOwnSoundOutOfSystemAudio)
{
    if (handedOver())
        return;
    const QStringList sinksBefore = sinkNames();

    QtTone before(660, 8);
    ASSERT_TRUE(waitFor([] { return ownStreamSinks() == QStringList({ "tavrin_sink" }); }))
        << ownStreamSinks().join(", ").toStdString();
    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(true, false), folder.path());
    const double started = monotonicSeconds();
    const QStringList diverted = ownStreamSinks();
    ASSERT_EQ(diverted.size(), 1);
    EXPECT_TRUE(diverted.front().startsWith("tavrin_own_playback_")) << diverted.front().toStdString();
    ToneElsewhere otherProgram("tavrin_sink", 1000, 1.0, started + 0.8);
    sleepUntil(started + 0.3);
    QtTone during(880, 6);
    const double otherPlayed = otherProgram.played();
    ASSERT_GT(otherPlayed, 0);
    EXPECT_TRUE(waitFor([&] { return ownStreamSinks() == QStringList({ diverted.front(), diverted.front() }); }))
        << ownStreamSinks().join(", ").toStdString();
    sleepUntil(std::max(started + 3, otherPlayed + 1.8));
    const RecordingProject project = session->stop().result();
    const double first = session->writer().state().firstTime;

    EXPECT_EQ(ownStreamSinks(), QStringList({ "tavrin_sink", "tavrin_sink" }));
    EXPECT_EQ(sinkNames(), sinksBefore);

    // Tavrin's tones play throughout, the other program's for a second: before it the track is silent, Tavrin's
    // tones are nowhere in it, and within the other tone it is no louder than that tone alone (Tavrin's on top
    // would reach twice its level). A loaded machine may let the other player's buffer run dry now and then, which
    // stretches its tone, so its level is judged by its peaks.
    const MovieSound system = decodeMovieSound(project.path(RecordingProject::captureFile), 0);
    const double other = otherPlayed - first;
    EXPECT_NEAR(system.onset(0.25), other, 0.1);
    EXPECT_LT(system.peak(0, other - 0.05), 0.001);
    for (const double ownTone : { 660.0, 880.0 })
        EXPECT_LT(system.toneAmplitude(0, system.seconds(), ownTone), 0.01) << ownTone;
    EXPECT_GT(system.seconds(), other + 1.5);
    for (double from = other + 0.1; from < other + 0.9; from += 0.2) {
        SCOPED_TRACE(from);
        EXPECT_GT(system.peak(from, from + 0.2), 0.45);
        EXPECT_LT(system.peak(from, from + 0.2), 0.55);
    }
}

// A cancelled recording puts Tavrin's own streams back too. A private sink left behind by a process that ended
// during its recording (a crash) is removed by the next recording; one whose process still runs is left alone.
TEST_F(RecordingSessionWithSound, PutsItsOwnSoundBackWhenCancelled)
{
    if (handedOver())
        return;
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QString host = QSysInfo::machineHostName();
    const QString abandoned = QStringLiteral("tavrin_own_playback_%1_0").arg(endedPid);
    const QString stillOwned = QStringLiteral("tavrin_own_playback_%1_0").arg(getppid());
    for (const QString& name : { abandoned, stillOwned }) {
        QProcess pactl;
        pactl.start("pactl",
            { "load-module", "module-null-sink", "sink_name=" + name, "sink_properties=tavrin.host=" + host });
        ASSERT_TRUE(pactl.waitForFinished(10000) && pactl.exitCode() == 0) << name.toStdString();
    }
    QStringList sinksAfter = sinkNames();
    sinksAfter.removeOne(abandoned);

    QtTone own(660, 6);
    ASSERT_TRUE(waitFor([] { return ownStreamSinks() == QStringList({ "tavrin_sink" }); }));
    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(true, false), folder.path());
    const QStringList diverted = ownStreamSinks();
    ASSERT_EQ(diverted.size(), 1);
    EXPECT_TRUE(diverted.front().startsWith("tavrin_own_playback_")) << diverted.front().toStdString();
    EXPECT_FALSE(sinkNames().contains(abandoned));
    QThread::msleep(500);
    session->cancel().waitForFinished();
    EXPECT_EQ(ownStreamSinks(), QStringList({ "tavrin_sink" }));
    EXPECT_EQ(sinkNames(), sinksAfter);
}

// Under load the grabs come late and unevenly, and some are dropped. capture.mov's frames still keep a frame
// interval apart on the frame-rate grid, and FFmpeg reads the file without a complaint about its timestamps.
TEST_F(RecordingSessionWithSound, KeepsFrameTimesApartUnderLoad)
{
    if (handedOver())
        return;
    std::atomic<bool> busy { true };
    std::vector<std::thread> spinners;
    for (int i = 0; i < 4; ++i)
        spinners.emplace_back([&busy] {
            while (busy.load(std::memory_order_relaxed)) { }
        });
    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(true, false), folder.path());
    QThread::msleep(3000);
    const RecordingProject project = session->stop().result();
    busy = false;
    for (std::thread& spinner : spinners)
        spinner.join();

    const QString movie = project.path(RecordingProject::captureFile);
    const MovieVideo video = decodeMovieVideo(movie);
    ASSERT_GE(video.times.size(), 2u);
    EXPECT_GE(smallestStep(video.times), 1 / 30.0 - 1e-4);
    EXPECT_EQ(ffmpegComplaints(movie), QString());
}

// Three seconds of a whole display with system audio and the microphone: the bundle loads, capture.mov holds
// video, system audio and microphone, and tones played into the sink and the microphone are heard where they
// were played.
TEST(RecordingSession, RecordsADisplayWithSystemAudioAndTheMicrophone)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow backdrop(c, 40, 40, 300, 200, 0x2060c0);
    QTemporaryDir folder;
    const uint32_t display = Desktop().displays().first().id;

    const CaptureOptions options = testOptions(true, true);
    const auto session = startSession(CaptureTarget::Display { display }, options, folder.path());
    const double started = monotonicSeconds();
    EXPECT_TRUE(QDir(session->bundleURL()).exists());
    // Sound this process plays into the sink is Tavrin's own, which system audio leaves out: another program
    // plays the system tone.
    ToneElsewhere systemTone("tavrin_sink", 1000, 0.4, started + 0.8);
    const double systemPlayed = systemTone.played();
    ASSERT_GT(systemPlayed, 0);
    const double microphonePlayed = playTone("mic_feed", 440, 0.4);
    EXPECT_GT(session->elapsed(), 1.0);
    const double stopAt = std::max(started + 3, microphonePlayed + 0.8); // a child slow to start plays late
    sleepUntil(stopAt);
    const RecordingProject project = session->stop().result();
    const double first = session->writer().state().firstTime;
    // The windows go while their connection is still open.
    backdrop.destroy();
    xcb_disconnect(c);

    const RecordingProject loaded = RecordingProject::load(project.url);
    const CaptureMetadata& metadata = loaded.metadata;
    EXPECT_GE(metadata.duration, 2.7);
    EXPECT_LE(metadata.duration, stopAt - started + 0.5);
    EXPECT_EQ(metadata.pixelSize, QSizeF(640, 480));
    EXPECT_EQ(metadata.pointSize, QSizeF(640, 480));
    EXPECT_EQ(metadata.scale, 1);
    EXPECT_EQ(metadata.frameRate, 30);
    EXPECT_EQ(metadata.target, CaptureTarget(CaptureTarget::Display { display }));
    EXPECT_TRUE(metadata.hasSystemAudio);
    EXPECT_TRUE(metadata.hasMicrophone);
    EXPECT_FALSE(metadata.hasCamera);
    EXPECT_TRUE(metadata.hasClickEvents);
    EXPECT_FALSE(metadata.importedFrom.has_value());
    EXPECT_EQ(metadata.duration, project.metadata.duration);
    EXPECT_EQ(loaded.render, RenderSettings::defaultSettings());
    EXPECT_EQ(loaded.edits, project.edits);
    EXPECT_FALSE(loaded.edits.isEdited(metadata.duration));
    EXPECT_EQ(loaded.timeline, project.timeline);
    ASSERT_EQ(loaded.timeline.originSamples.size(), 1u);
    EXPECT_EQ(loaded.timeline.originSamples.front().t, 0);
    EXPECT_EQ(loaded.timeline.originSamples.front().rect, QRectF(0, 0, 640, 480));
    EXPECT_FALSE(ofKind(loaded.timeline, CursorEventKind::move).empty());

    const QString movie = loaded.path(RecordingProject::captureFile);
    EXPECT_EQ(streamList(movie), QStringList({ "video:h264", "audio:pcm_f32le", "audio:pcm_f32le" }));
    const MovieVideo video = decodeMovieVideo(movie);
    EXPECT_EQ(video.size, QSize(640, 480));
    EXPECT_GE(video.times.back(), 2.7);
    EXPECT_NEAR(video.times.back(), metadata.duration, 0.01);

    const MovieSound system = decodeMovieSound(movie, 0);
    // Each tone is heard on its own track from where it was played (a loaded test machine may let the
    // player's 20 ms buffer run dry now and then, so the level is judged by its peaks).
    const MovieSound microphone = decodeMovieSound(movie, 1);
    const struct {
        const char* name;
        const MovieSound& track;
        const MovieSound& other;
        double played;
    } tracks[] = { { "system audio", system, microphone, systemPlayed - first },
        { "microphone", microphone, system, microphonePlayed - first } };
    for (const auto& t : tracks) {
        SCOPED_TRACE(t.name);
        // The writer keeps sound contiguous through the server's timing wobbles of up to 0.1 s, so a track may
        // run that much past the picture.
        EXPECT_GE(t.track.seconds(), metadata.duration - 0.01);
        EXPECT_LE(t.track.seconds(), metadata.duration + 0.1);
        EXPECT_NEAR(t.track.onset(0.25), t.played, 0.1);
        EXPECT_GT(t.track.peak(t.played + 0.1, t.played + 0.2), 0.45);
        EXPECT_GT(t.track.peak(t.played + 0.2, t.played + 0.3), 0.45);
        EXPECT_LT(t.other.peak(t.played + 0.1, t.played + 0.3), 0.01);
    }
}

// A tone that plays from before Record is in the recording from its first frame to its end, on the microphone's
// track and on system audio's, on a quiet machine and on a loaded one: no silence longer than a frame at the start
// or inside. Each recording meets its sink idle, rendering far ahead as a sink nobody records does, and the
// microphone, a sink's monitor too, likewise.
TEST(RecordingSession, HearsAToneFromTheFirstFrameToTheEnd)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    const uint32_t display = Desktop().displays().first().id;
    const struct {
        const char* name;
        bool microphone;
        bool loaded;
    } cases[] = { { "microphone, quiet", true, false }, { "system audio, quiet", false, false },
        { "microphone, loaded", true, true }, { "system audio, loaded", false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateSoundServer sound(PrivateSoundServer::Sinks::idle);
        ASSERT_TRUE(sound.running());
        ServerTone tone(c.microphone ? "mic_feed" : "tavrin_sink", 440);
        ASSERT_TRUE(tone.running());
        QThread::msleep(500);
        QTemporaryDir folder;
        std::optional<BusyLoad> load;
        if (c.loaded)
            load.emplace();
        const auto session
            = startSession(CaptureTarget::Display { display }, testOptions(!c.microphone, c.microphone), folder.path());
        QThread::msleep(2500);
        const RecordingProject project = session->stop().result();
        load.reset();

        const QString movie = project.path(RecordingProject::captureFile);
        keepFile(movie, QStringLiteral("continuous tone, %1.mov").arg(c.name));
        const MovieSound track = decodeMovieSound(movie, 0);
        const double duration = project.metadata.duration;
        EXPECT_GE(track.seconds(), duration - 0.01);
        const double frame = 1.0 / testOptions(false, false).frameRate;
        const std::vector<MovieSound::Silence> silences = track.silences(0.003f, frame, 0, duration);
        EXPECT_TRUE(silences.empty()) << describe(silences).toStdString();
        EXPECT_GT(track.peak(0, frame), 0.5);
    }
}

// The sound server restarts in the middle of a recording of the microphone (as PipeWire does on an upgrade): the
// microphone is taken again once the server is back, a tone before and one after are each in the microphone track
// where they were played, the stretch between them is silence of the length the microphone was away, and the
// project names that stretch for the editor to tell.
TEST(RecordingSession, TakesTheMicrophoneAgainAfterTheSoundServerRestarts)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir folder;

    const uint32_t display = Desktop().displays().first().id;
    const auto session = startSession(CaptureTarget::Display { display }, testOptions(false, true), folder.path());
    const double before = playTone("mic_feed", 440, 0.4);
    ASSERT_GT(before, 0);
    sleepUntil(before + 0.6);
    const double away = monotonicSeconds();
    ASSERT_TRUE(sound.restart(1.5));
    // The microphone is back once its sound reaches the writer again.
    const int64_t received = session->writer().state().microphoneReceived;
    ASSERT_TRUE(waitFor([&] { return session->writer().state().microphoneReceived > received + 5; }, 10))
        << "the microphone is taken again";
    const double resumed = monotonicSeconds();
    const double after = playTone("mic_feed", 660, 0.4);
    ASSERT_GT(after, 0);
    sleepUntil(after + 0.8);
    const RecordingProject project = session->stop().result();
    const double first = session->writer().state().firstTime;

    ASSERT_TRUE(project.metadata.hasMicrophone);
    ASSERT_EQ(project.microphoneGaps.size(), 1u);
    const SoundGap gap = project.microphoneGaps.front();
    EXPECT_NEAR(gap.start, away - first, 0.15);
    EXPECT_GE(gap.duration, 1.5);
    EXPECT_LE(gap.start + gap.duration, resumed - first) << "the gap ends where the microphone's sound came back";

    const MovieSound microphone = decodeMovieSound(project.path(RecordingProject::captureFile), 0);
    EXPECT_GE(microphone.seconds(), project.metadata.duration - 0.01);
    EXPECT_LE(microphone.seconds(), project.metadata.duration + 0.1);
    expectTonesAroundTheGap(microphone, before - first, after - first, gap);
}

// The sound server restarts in the middle of a recording of system audio: system audio is taken again once the
// server is back, with Tavrin's own playback moved off the sink again on the new server. Another program's tone
// before and one after are each in the system-audio track where they were played, the stretch between them is
// silence of the length the sound was away, a tone of Tavrin's own played after the restart is not in it, and the
// project names the stretch for the editor and the quick-export widget to tell.
TEST(RecordingSession, TakesSystemAudioAgainAfterTheSoundServerRestarts)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir folder;

    const uint32_t display = Desktop().displays().first().id;
    const auto session = startSession(CaptureTarget::Display { display }, testOptions(true, false), folder.path());
    ToneElsewhere beforeTone("tavrin_sink", 440, 0.4, monotonicSeconds() + 0.2);
    const double before = beforeTone.played();
    ASSERT_GT(before, 0);
    sleepUntil(before + 0.6);
    const double away = monotonicSeconds();
    ASSERT_TRUE(sound.restart(1.5));
    const double back = monotonicSeconds();
    // System audio is back once its sound reaches the writer again.
    ASSERT_TRUE(waitFor([&] { return session->writer().state().systemAudioEnd > back + 0.3; }, 10))
        << "system audio is taken again";
    const double resumed = monotonicSeconds();
    const double own = playTone("tavrin_sink", 880, 0.4);
    ASSERT_GT(own, 0);
    ToneElsewhere afterTone("tavrin_sink", 660, 0.4, monotonicSeconds() + 0.2);
    const double after = afterTone.played();
    ASSERT_GT(after, 0);
    sleepUntil(after + 0.8);
    const RecordingProject project = session->stop().result();
    const double first = session->writer().state().firstTime;

    ASSERT_TRUE(project.metadata.hasSystemAudio);
    EXPECT_TRUE(project.microphoneGaps.empty());
    ASSERT_EQ(project.systemAudioGaps.size(), 1u);
    const SoundGap gap = project.systemAudioGaps.front();
    EXPECT_NEAR(gap.start, away - first, 0.15);
    EXPECT_GE(gap.duration, 1.5);
    EXPECT_LE(gap.start + gap.duration, resumed - first) << "the gap ends where system audio came back";

    const MovieSound system = decodeMovieSound(project.path(RecordingProject::captureFile), 0);
    EXPECT_GE(system.seconds(), project.metadata.duration - 0.01);
    expectTonesAroundTheGap(system, before - first, after - first, gap);
    EXPECT_LT(system.toneAmplitude(own - first, own - first + 0.4, 880), 0.02) << "Tavrin's own tone stays out";
}

// Three seconds of an odd-sized area with a window of Tavrin's own over it and the pointer at work: the
// window never appears, the video is even-sized, and moves, clicks, drags and scrolls land in cursor.json as
// the right kinds at the right places and times.
TEST(RecordingSession, RecordsAnAreaWithThePointerAndWithoutItsOwnWindows)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    auto windows = std::make_unique<OwnWindowOverAnother>();
    ASSERT_TRUE(server.xdotool({ "mousemove", "150", "150" }));
    QTemporaryDir folder;

    const CaptureTarget target = CaptureTarget::Region { 0, { 100, 100, 201, 151 } };
    const auto session = startSession(target, testOptions(true, false), folder.path());
    const double started = monotonicSeconds();
    struct Step {
        QStringList command;
        CursorEventKind kind;
        QPointF point;
        double before = 0, after = 0;
    };
    std::vector<Step> steps {
        { { "mousemove_relative", "20", "10" }, CursorEventKind::move, { 170, 160 } },
        { { "mousedown", "1" }, CursorEventKind::leftDown, { 170, 160 } },
        { { "mouseup", "1" }, CursorEventKind::leftUp, { 170, 160 } },
        { { "mousedown", "1" }, CursorEventKind::leftDown, { 170, 160 } },
        { { "mousemove_relative", "30", "0" }, CursorEventKind::drag, { 200, 160 } },
        { { "mouseup", "1" }, CursorEventKind::leftUp, { 200, 160 } },
        { { "click", "3" }, CursorEventKind::rightUp, { 200, 160 } },
        { { "click", "5" }, CursorEventKind::scroll, { 200, 160 } },
    };
    sleepUntil(started + 0.5);
    for (Step& step : steps) {
        step.before = monotonicSeconds();
        ASSERT_TRUE(server.xdotool(step.command));
        step.after = monotonicSeconds();
        QThread::msleep(150);
    }
    sleepUntil(started + 3);
    const RecordingProject project = RecordingProject::load(session->stop().result().url);
    const double first = session->writer().state().firstTime;
    windows.reset();

    EXPECT_EQ(project.metadata.pixelSize, QSizeF(200, 150));
    EXPECT_EQ(project.metadata.pointSize, QSizeF(201, 151));
    EXPECT_EQ(project.metadata.target, target);
    EXPECT_TRUE(project.metadata.hasSystemAudio);
    EXPECT_FALSE(project.metadata.hasMicrophone);
    EXPECT_GE(project.metadata.duration, 2.7);
    const QString movie = project.path(RecordingProject::captureFile);
    EXPECT_EQ(streamList(movie), QStringList({ "video:h264", "audio:pcm_f32le" }));
    EXPECT_LT(decodeMovieSound(movie, 0).peak(0, 10), 0.001); // nothing played: silence throughout

    const MovieVideo video = decodeMovieVideo(movie, true);
    EXPECT_EQ(video.size, QSize(200, 150));
    ASSERT_GE(video.images.size(), 60u);
    expectOwnWindowLeftOut(video, 10);

    const CursorTimeline& timeline = project.timeline;
    ASSERT_EQ(timeline.originSamples.size(), 1u);
    EXPECT_EQ(timeline.originSamples.front().rect, QRectF(100, 100, 201, 151));
    for (const Step& step : steps) {
        SCOPED_TRACE(toString(step.kind).toStdString() + " at " + std::to_string(step.before - first));
        const auto match = std::find_if(timeline.events.begin(), timeline.events.end(), [&](const CursorEvent& e) {
            return e.kind == step.kind && e.x == step.point.x() && e.y == step.point.y()
                && e.t >= step.before - first - 0.01 && e.t <= step.after - first + 0.05;
        });
        EXPECT_NE(match, timeline.events.end());
    }
    EXPECT_EQ(ofKind(timeline, CursorEventKind::leftDown).size(), 2u);
    EXPECT_EQ(ofKind(timeline, CursorEventKind::rightDown).size(), 1u);
    EXPECT_EQ(ofKind(timeline, CursorEventKind::scroll).size(), 1u);
    for (size_t i = 1; i < timeline.events.size(); ++i) {
        EXPECT_LE(timeline.events[i - 1].t, timeline.events[i].t);
    }
}

// The memory made during the countdown serves the area as it resolves at its end: made for another area it is
// let go, and either way the movie shows the area at its size without the program's own windows.
TEST(RecordingSession, RecordsTheAreaWhateverWasPreparedAhead)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    const OwnWindowOverAnother windows;
    const CaptureTarget target = CaptureTarget::Region { 0, { 100, 100, 201, 151 } };
    const CaptureOptions options = testOptions(false, false);
    const std::optional<CaptureTarget> preparedFor[]
        = { target, CaptureTarget { CaptureTarget::Display { 0 } }, std::nullopt };
    for (const std::optional<CaptureTarget>& prepared : preparedFor) {
        SCOPED_TRACE(prepared ? (prepared->as<CaptureTarget::Display>() ? "a display" : "the area") : "nothing");
        QFuture<std::shared_ptr<PreparedFrames>> ahead;
        if (prepared) {
            ahead = PreparedFrames::prepareAhead(*prepared, options);
            ahead.waitForFinished();
        }
        QTemporaryDir folder;
        const auto session = RecordingSession::start(target, options, folder.path(), {}, ahead).result();
        QThread::msleep(1000);
        const RecordingProject project = RecordingProject::load(session->stop().result().url);

        EXPECT_EQ(project.metadata.pixelSize, QSizeF(200, 150));
        const MovieVideo video = decodeMovieVideo(project.path(RecordingProject::captureFile), true);
        EXPECT_EQ(video.size, QSize(200, 150));
        ASSERT_GE(video.images.size(), 20u);
        expectOwnWindowLeftOut(video, 5);
    }
}

// A window recording follows the window: moving it adds an origin sample with its new frame.
TEST(RecordingSession, RecordsAWindowThatMoves)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.startWindowManager());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow window(c, 40, 40, 201, 121, 0xc08020, "Recorded");
    ASSERT_TRUE(waitFor([&] { return Desktop().windowFrame(window.id).has_value(); }));
    QThread::msleep(200); // placed and decorated
    const QRectF frame = *Desktop().windowFrame(window.id);
    QTemporaryDir folder;

    const CaptureTarget target = CaptureTarget::Window { window.id, "Recorded", {} };
    const auto session = startSession(target, testOptions(false, false), folder.path());
    QThread::msleep(1000);
    ASSERT_TRUE(server.xdotool({ "windowmove", "--sync", QString::number(window.id), "300", "200" }));
    QThread::msleep(1000);
    const RecordingProject project = session->stop().result();
    const QRectF moved = *Desktop().windowFrame(window.id);
    // The windows go while their connection is still open.
    window.destroy();
    xcb_disconnect(c);

    EXPECT_EQ(project.metadata.pointSize, frame.size());
    EXPECT_EQ(project.metadata.pixelSize, QSizeF(RecordingWriter::evenSize(frame.size())));
    EXPECT_FALSE(project.metadata.hasSystemAudio);
    EXPECT_EQ(streamList(project.path(RecordingProject::captureFile)), QStringList({ "video:h264" }));
    const auto& origins = RecordingProject::load(project.url).timeline.originSamples;
    ASSERT_GE(origins.size(), 2u);
    EXPECT_EQ(origins.front().t, 0);
    EXPECT_EQ(origins.front().rect, frame);
    EXPECT_EQ(origins.back().rect, moved);
    EXPECT_GT(origins.back().t, 0.5);
    EXPECT_NE(moved, frame);
}

// While it records, the bundle holds its metadata, a project of length 0 that loads, the marker and the
// pointer journal with the first frame's time; the recording is left alone by completion and not listed. A stop
// leaves a normal bundle.
TEST(RecordingSession, MarksItsBundleWhileItRecords)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    QTemporaryDir folder;
    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(false, false), folder.path());
    const QString bundle = session->bundleURL();
    QThread::msleep(1500);

    const RecordingProject atStart = RecordingProject::load(bundle);
    CaptureMetadata expected = session->metadata();
    expected.hasClickEvents = true;
    EXPECT_EQ(atStart.metadata.toJson(), expected.toJson());
    EXPECT_EQ(atStart.metadata.duration, 0);
    EXPECT_TRUE(RecordingMarker::isMarked(bundle));
    EXPECT_EQ(QFileInfo(QDir(bundle).filePath("recording.reserve")).size(), RecordingMarker::reserveBytes);
    const CursorJournal::Contents journal
        = CursorJournal::read(QDir(bundle).filePath(RecordingProject::cursorJournalFile));
    EXPECT_EQ(journal.firstFrame, session->writer().state().firstTime);
    EXPECT_FALSE(journal.recorded.events.empty());
    EXPECT_EQ(journal.recorded.originSamples.size(), 1u);
    EXPECT_EQ(RecordingRecovery::complete(bundle), RecordingRecovery::Outcome::inProgress);
    EXPECT_TRUE(RecordingLibrary::scan(folder.path(), {}).empty());

    const RecordingProject project = session->stop().result();
    EXPECT_EQ(entries(bundle), QStringList({ "capture.mov", "cursor.json", "project.json" }));
    QStringList recovered;
    EXPECT_EQ(RecordingLibrary::scan(folder.path(), {}, &recovered).size(), 1u);
    EXPECT_TRUE(recovered.isEmpty());
    EXPECT_EQ(RecordingProject::load(bundle).timeline, project.timeline);
}

// Where clicks cannot be listened to (the X server offers no XInput extension), a recording still records
// where the pointer is, its metadata says it has no click events, and the log says why.
TEST(RecordingSession, RecordsPositionsWhereClicksCannotBeHeard)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    ExtensionHidingDisplay display({ "XInputExtension" });
    ASSERT_TRUE(display.running());
    ASSERT_TRUE(server.xdotool({ "mousemove", "100", "80" }));
    QTemporaryDir folder;
    const auto framesAtLeast = [](const RecordingSession& session, int64_t count) {
        return waitFor([&] { return session.writer().state().videoFrames >= count; });
    };

    LogRecorder log;
    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(false, false), folder.path());
    ASSERT_TRUE(framesAtLeast(*session, 15));
    ASSERT_TRUE(server.xdotool({ "mousemove", "200", "150" }));
    ASSERT_TRUE(server.xdotool({ "click", "1" }));
    ASSERT_TRUE(framesAtLeast(*session, 30)); // the pointer sampler has seen the new place several times
    const RecordingProject project = RecordingProject::load(session->stop().result().url);

    EXPECT_FALSE(project.metadata.hasClickEvents);
    const CursorTimeline& timeline = project.timeline;
    for (const CursorEvent& event : timeline.events)
        EXPECT_EQ(event.kind, CursorEventKind::move) << toString(event.kind).toStdString();
    const auto at = [&](double x, double y) {
        return std::any_of(timeline.events.begin(), timeline.events.end(),
            [&](const CursorEvent& e) { return e.x == x && e.y == y; });
    };
    EXPECT_TRUE(at(100, 80));
    EXPECT_TRUE(at(200, 150));
    EXPECT_EQ(log.count("app.tavrin.recorder.cursor: could not listen to clicks; auto-zoom will use dwell detection"),
        1)
        << log.lines().join('\n').toStdString();
}

TEST(RecordingSession, CancelLeavesNoBundleAndNothingRunning)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir folder;
    const QStringList before = recordingThreads();
    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(true, true), folder.path());
    EXPECT_EQ(entries(folder.path()).size(), 1);
    QThread::msleep(1000);
    EXPECT_FALSE(recordingThreads(before).isEmpty());
    session->cancel().waitForFinished();
    EXPECT_TRUE(entries(folder.path()).isEmpty()) << entries(folder.path()).join(", ").toStdString();
    EXPECT_TRUE(recordingThreads(before).isEmpty()) << recordingThreads(before).join(", ").toStdString();
    try {
        session->stop().waitForFinished();
        ADD_FAILURE() << "a cancelled session stopped";
    } catch (const RecordingSession::Failure& failure) {
        EXPECT_EQ(failure.kind(), RecordingSession::Failure::Kind::alreadyEnded);
    }
}

// A recording in which no frame could be grabbed (a window recording on an X server without Composite) logs
// why as soon as grabbing ends; its stop fails with that reason, not the general sentence, and removes the
// bundle.
TEST(RecordingSession, AStopWithoutFramesRemovesTheBundleAndSaysWhy)
{
    PrivateXServer server(kSmallScreen + QStringList { "-extension", "COMPOSITE" });
    ASSERT_TRUE(server.running());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    TestWindow window(c, 40, 40, 200, 120, 0xc08020, "Recorded");
    ASSERT_TRUE(waitFor([&] { return Desktop().windowFrame(window.id).has_value(); }));
    QTemporaryDir folder;
    const QString reason = "The X server lacks a feature that screen recording needs.";
    const QString logged = "app.tavrin.recorder.session: stream stopped: " + reason;

    LogRecorder log;
    const auto session
        = startSession(CaptureTarget::Window { window.id, "Recorded", {} }, testOptions(false, false), folder.path());
    EXPECT_EQ(entries(folder.path()).size(), 1);
    ASSERT_TRUE(waitFor([&] { return log.count(logged) == 1; })) << log.lines().join('\n').toStdString();
    EXPECT_EQ(session->elapsed(), 0);
    try {
        session->stop().result();
        ADD_FAILURE() << "a recording without frames was saved";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), reason);
    }
    EXPECT_TRUE(entries(folder.path()).isEmpty()) << entries(folder.path()).join(", ").toStdString();
    EXPECT_EQ(log.count(logged), 1) << log.lines().join('\n').toStdString();
    window.destroy(); // while its connection is open
    xcb_disconnect(c);
}

// Starts that fail, before or after the bundle folder was made, leave no folder and nothing running, and say
// why.
TEST(RecordingSession, AFailedStartLeavesNothing)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* closed = new TestWindow(c, 10, 10, 100, 100, 0);
    const uint32_t closedId = closed->id;
    delete closed;
    xcb_flush(c);
    QTemporaryDir folder;
    QFile file(folder.filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const QStringList before = recordingThreads();
    CaptureOptions unknownMicrophone = testOptions(true, true);
    unknownMicrophone.microphoneDeviceID = "no_such_source";
    const struct {
        const char* name;
        CaptureTarget target;
        CaptureOptions options;
        const char* variable;
        QByteArray value;
        QString folder;
        QString message; // how the sentence starts
    } cases[] = {
        { "closed window", CaptureTarget::Window { closedId, {}, {} }, testOptions(false, false), nullptr, {},
            folder.path(), "That window has closed." },
        { "tiny area", CaptureTarget::Region { 0, { 0, 0, 15.9, 300 } }, testOptions(false, false), nullptr, {},
            folder.path(), "Select a larger area to record." },
        { "unknown microphone", CaptureTarget::Display { 0 }, unknownMicrophone, nullptr, {}, folder.path(),
            "That audio device is no longer available." },
        { "no sound server", CaptureTarget::Display { 0 }, testOptions(true, false), "PULSE_SERVER",
            "unix:/nonexistent/tavrin/native", folder.path(),
            "Tavrin cannot reach the sound server (PulseAudio or PipeWire)." },
        { "Wayland", CaptureTarget::Display { 0 }, testOptions(false, false), "WAYLAND_DISPLAY", "wayland-0",
            folder.path(), "This is a Wayland session. Tavrin records the screen through X11" },
        { "no folder", CaptureTarget::Display { 0 }, testOptions(false, false), nullptr, {},
            folder.filePath("a file/recordings"), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray previous = c.variable ? qgetenv(c.variable) : QByteArray();
        if (c.variable)
            qputenv(c.variable, c.value);
        try {
            startSession(c.target, c.options, c.folder);
            ADD_FAILURE() << "started";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().startsWith(c.message)) << error.message().toStdString();
            EXPECT_FALSE(error.message().isEmpty());
        }
        if (c.variable) {
            if (previous.isEmpty())
                qunsetenv(c.variable);
            else
                qputenv(c.variable, previous);
        }
        EXPECT_EQ(entries(folder.path()), QStringList({ "a file" }));
        EXPECT_TRUE(recordingThreads(before).isEmpty()) << recordingThreads(before).join(", ").toStdString();
    }
    xcb_disconnect(c);
}

// A recording of the display with system audio and the microphone onto a small disk of its own, until the disk is
// full: it stops by itself and says why, and the movie it keeps ends where its written data ends on every track:
// every packet of every track decodes without a complaint, and each sound track runs as long as its tables say.
TEST(RecordingSession, AFullDiskKeepsAMovieThatReadsWhole)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    // The room kept for the end of the recording, and a few seconds of sound and picture.
    const SmallDisk disk(RecordingMarker::reserveBytes + (3 << 20));
    ASSERT_TRUE(disk.mounted());

    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(true, true), disk.path());
    std::atomic<bool> interrupted { false };
    session->setInterruptionHandler([&] { interrupted = true; });
    ASSERT_TRUE(waitFor([&] { return interrupted.load(); }, 120));
    const RecordingProject project = session->stop().result();
    EXPECT_TRUE(session->interruptionReport().contains(
        ": There is no space left on the disk that holds the recording.\n\nWhat was recorded until then is in"))
        << session->interruptionReport().toStdString();

    const RecordingProject loaded = RecordingProject::load(project.url);
    EXPECT_GT(loaded.metadata.duration, 0.5);
    const QString movie = loaded.path(RecordingProject::captureFile);
    EXPECT_EQ(streamList(movie), QStringList({ "video:h264", "audio:pcm_f32le", "audio:pcm_f32le" }));
    EXPECT_EQ(ffmpegComplaints(movie), QString());
    const MovieVideo video = decodeMovieVideo(movie);
    ASSERT_FALSE(video.times.empty());
    EXPECT_NEAR(video.times.back(), loaded.metadata.duration, 0.01);
    const std::vector<TrackLength> lengths = trackLengths(movie);
    ASSERT_EQ(lengths.size(), 3u);
    for (int track = 0; track < 2; ++track) {
        SCOPED_TRACE(track == 0 ? "system audio" : "microphone");
        const MovieSound decoded = decodeMovieSound(movie, track);
        const TrackLength& length = lengths[size_t(track) + 1];
        EXPECT_NEAR(decoded.start + decoded.seconds(), length.claimed, length.longestPacket + 1e-6);
    }
}

// A recording whose process is killed keeps what was written up to its last fragment: capture.mov still reads
// with at least 4 of the 5 seconds of picture and sound. The recorder runs in a child process (this program,
// run again with a flag).
TEST(RecordingSession, AKilledRecordingLeavesAReadableMovie)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    QTemporaryDir folder;
    RecorderChild child(folder.path());
    ASSERT_TRUE(child.waitUntilRecording()) << child.errors();
    QThread::msleep(5000);
    ASSERT_TRUE(child.kill());

    const QString movie = QDir(child.bundle()).filePath("capture.mov");
    QProcess probe;
    probe.start("ffprobe", { "-v", "error", "-show_entries", "packet=stream_index,pts_time,duration_time", "-of",
                               "csv=p=0", movie });
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    double ends[3] = { 0, 0, 0 };
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(',');
        ASSERT_GE(fields.size(), 3) << line.toStdString();
        const int stream = fields[0].toInt();
        ASSERT_LT(stream, 3);
        ends[stream] = std::max(ends[stream], fields[1].toDouble() + fields[2].toDouble());
    }
    EXPECT_GE(ends[0], 4.0) << "video";
    EXPECT_GE(ends[1], 4.0) << "system audio";
    EXPECT_GE(ends[2], 4.0) << "microphone";
    EXPECT_EQ(streamList(movie), QStringList({ "video:h264", "audio:pcm_f32le", "audio:pcm_f32le" }));
}

// Recordings killed 3 and 7 seconds in, with the pointer moving all along, are completed by the library's scan:
// the bundle loads with everything the movie and the pointer journal held on the disk just before the kill (its
// length reaches the end of the movie's last whole fragment then, and no further than the kill), its pointer events
// reach as far and follow the moves as they were made, and it exports. What was written is the measure, not the
// clock: on a busy machine the writer lags behind the screen.
TEST(RecordingSession, AKilledRecordingIsCompletedWhole)
{
    PrivateXServer server(kSmallScreen);
    ASSERT_TRUE(server.running());
    PrivateSoundServer sound;
    ASSERT_TRUE(sound.running());
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    ASSERT_TRUE(compositor);
    for (const double killAfter : { 3.0, 7.0 }) {
        SCOPED_TRACE(killAfter);
        QTemporaryDir folder;
        ASSERT_TRUE(server.xdotool({ "mousemove", "100", "100" }));
        RecorderChild child(folder.path());
        ASSERT_TRUE(child.waitUntilRecording()) << child.errors();
        const double first = child.firstFrame();

        // Two points to the right every tenth of a second: each step's x, and when it was under way.
        struct Step {
            double before, after, x;
        };
        std::vector<Step> steps;
        double x = 100;
        while (monotonicSeconds() < first + killAfter) {
            const double before = monotonicSeconds();
            ASSERT_TRUE(server.xdotool({ "mousemove_relative", "2", "0" }));
            x += 2;
            steps.push_back({ before, monotonicSeconds(), x });
            QThread::msleep(100);
        }
        const WrittenSoFar written = WrittenSoFar::of(child.bundle(), folder.path());
        ASSERT_TRUE(child.kill());
        const double killed = monotonicSeconds() - first;

        QStringList recovered;
        const std::vector<RecordingLibrary::Entry> rows = RecordingLibrary::scan(folder.path(), {}, &recovered);
        EXPECT_EQ(recovered, QStringList { child.bundle() });
        EXPECT_EQ(entries(child.bundle()), QStringList({ "capture.mov", "cursor.json", "project.json" }));
        ASSERT_EQ(rows.size(), 1u);
        const RecordingProject project = RecordingProject::load(child.bundle());
        const double duration = project.metadata.duration;
        EXPECT_GE(duration, written.picture);
        EXPECT_LE(duration, killed);
        EXPECT_EQ(rows.front().duration, duration);
        EXPECT_EQ(project.metadata.pixelSize, QSizeF(640, 480));
        EXPECT_TRUE(project.metadata.hasSystemAudio);
        EXPECT_TRUE(project.metadata.hasMicrophone);
        EXPECT_TRUE(project.metadata.hasClickEvents);
        EXPECT_FALSE(project.edits.isEdited(duration));

        const std::vector<CursorEvent>& events = project.timeline.events;
        ASSERT_FALSE(events.empty());
        // The latest event journaled within the recording's length is kept.
        const std::optional<double> journaled = written.latestEventWithin(duration, first);
        ASSERT_TRUE(journaled);
        EXPECT_GE(events.back().t, *journaled);
        EXPECT_LE(events.back().t, duration + CursorTimeline::capturedMargin);
        // Each sample shows every step finished before it and none begun after it (the position is asked for
        // just after the sample's time is taken; a busy server may answer late).
        double reached = 100;
        for (const CursorEvent& event : events) {
            const double at = first + event.t;
            double least = 100, most = 100;
            for (const Step& step : steps) {
                if (step.after <= at)
                    least = step.x;
                if (step.before <= at + 0.1)
                    most = step.x;
            }
            EXPECT_GE(event.x, least) << "at " << event.t;
            EXPECT_LE(event.x, most) << "at " << event.t;
            reached = std::max(reached, event.x);
        }
        // Nothing is lost of the steps made before that event.
        for (const Step& step : steps) {
            if (step.after <= first + *journaled) {
                EXPECT_GE(reached, step.x);
            }
        }

        ExportSettings settings = ExportSettings::defaultSettings();
        settings.videoQuality = VideoQuality::native;
        settings.videoFrameRate = 10;
        const QString exported = folder.filePath("export.mp4");
        VideoExporter::exportMovie(project, settings, exported, compositor, QImage(), {}).waitForFinished();
        const MediaProbe probe = MediaProbe::of(exported);
        ASSERT_TRUE(probe.hasVideo());
        EXPECT_NEAR(probe.firstVideo()->duration, duration, 0.15);
        EXPECT_TRUE(probe.hasAudio());
    }
}

TEST(RecordingSession, DISABLED_ChildRecordsUntilKilled)
{
    const QString folder = qEnvironmentVariable("TAVRIN_CAPTURE_TEST_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of AKilledRecordingLeavesAReadableMovie";
    const auto session = startSession(CaptureTarget::Display { 0 }, testOptions(true, true), folder);
    std::printf("recording into %s\n", qPrintable(session->bundleURL()));
    std::fflush(stdout);
    while (session->elapsed() <= 0)
        QThread::msleep(5);
    std::printf("first frame at %.9f\n", session->writer().state().firstTime);
    std::fflush(stdout);
    QThread::sleep(60);
}
