/*
 * Records a still window of its own and judges what the recording pipeline made of it, first
 * without sound, then with the microphone. run() resets the report state shared by the file and
 * calls check(), which puts up the window, works out the area to record, takes the silent
 * recording and hands the same area and scratch folder to checkMicrophone(). The recorder's
 * operations are asynchronous; await() waits for them by turning the event loop on the calling
 * thread. A failed judgement is thrown: scope guards close the window and remove the scratch
 * folder on the way up, and run() turns the exception into the last line and the exit status.
 */
#include "SelfTest/CaptureTest.h"

#include "Audio/Waveform.h"
#include "Capture/CaptureDevices.h"
#include "Capture/MicrophoneLevelMonitor.h"
#include "Capture/Permissions.h"
#include "Capture/RecordingSession.h"
#include "Capture/RecordingWriter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Pulse/AudioDevices.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "SelfTest/SelfTest.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tavrin::CaptureTest {

namespace {

// Everything said so far, and where it goes besides standard output.
QString s_report;
// Unset when no report file was asked for; run() sets it before the first line is said.
std::optional<QString> s_reportFile;

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // Flushed line by line, so what was said is already out if a later take hangs or ends the
    // process.
    std::fflush(stdout);
    s_report += line + QLatin1Char('\n');
    if (s_reportFile) {
        try {
            AtomicFile::write(*s_reportFile, s_report.toUtf8());
        } catch (const Error&) {
            // The console still has every line.
        }
    }
}

// True when the test hook names exactly this judgement. The whole value is compared, so
// "microphone-exception" does not also trigger "microphone", and an unset variable matches none of
// the names used here.
bool injected(const char* judgement)
{
    return qEnvironmentVariable("TAVRIN_CAPTURETEST_FAIL") == QLatin1String(judgement);
}

// Sleeps while the main thread's event loop turns, so the window, timers and the recording's callbacks go on.
void turnFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits in slices of 20 ms with the event loop turning, because a plain blocking wait would hold
// up callbacks the operation may need on this thread. There is no time limit: a future that never
// finishes keeps it here. One already finished returns at once.
template <class T> T await(QFuture<T> future)
{
    while (!future.isFinished())
        turnFor(0.02);
    return future.result(); // rethrows the operation's failure
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Only the sound sources differ between takes. The rest is fixed here, so the user's own choices
// for the camera, desktop icons and the like never reach a test recording. An empty deviceID names
// no particular microphone.
CaptureOptions optionsFor(bool microphone, const std::optional<QString>& deviceID, bool systemAudio)
{
    CaptureOptions options;
    options.frameRate = 60;
    options.captureSystemAudio = systemAudio;
    options.captureMicrophone = microphone;
    options.microphoneDeviceID = deviceID;
    options.cameraDeviceID.reset();
    options.countdown = 3;
    options.hideDesktopIcons = false;
    options.enableDoNotDisturb = false;
    options.excludeOrvelItself = false; // the test's own window is what is recorded
    return options;
}

// Where the takes record: the area is in global desktop coordinates, and displayID is the display
// that holds the centre of the test window.
struct Place {
    uint32_t displayID = 0;
    QRectF area;
};

// One take with the microphone; throws TestFailure when the microphone did not reach the file.
void onePass(const QString& label, const std::optional<QString>& deviceID, bool systemAudio, const Place& place,
    const QString& scratch)
{
    const auto session
        = await(RecordingSession::start(CaptureTarget { CaptureTarget::Region { place.displayID, place.area } },
            optionsFor(true, deviceID, systemAudio), scratch));
    turnFor(2);
    const RecordingProject project = await(session->stop());
    // Read after stop() has finished, so the counts judged below are those left at the end of the
    // take.
    const RecordingWriter::State state = session->writer().state();

    const QString movie = project.path(RecordingProject::captureFile);
    const MediaProbe probe = MediaProbe::of(movie);
    QStringList tracks;
    const std::vector<const MediaStreamInfo*> audio = probe.audioTracks();
    for (size_t i = 0; i < audio.size(); ++i) {
        // Waveform is asked by position among the audio tracks, the same number the report shows
        // after "#". The loudest peak is there for the reader; the judgements below use the buffer
        // counts and the metadata.
        const std::vector<float> peaks = Waveform::peaksOf(movie, int(i));
        const float loudest = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
        tracks
            << QStringLiteral("#%1 %2s loudest %3").arg(i).arg(audio[i]->duration, 0, 'f', 2).arg(loudest, 0, 'f', 4);
    }
    // Both report lines come before the judgements, so a failing take still leaves its figures.
    say(QStringLiteral("  [%1] metadata says system %2, mic %3; file has %4 track(s): %5")
            .arg(label, yesNo(project.metadata.hasSystemAudio), yesNo(project.metadata.hasMicrophone))
            .arg(audio.size())
            .arg(tracks.join(QStringLiteral(", "))));
    say(QStringLiteral("  [%1] mic buffers %2 received / %3 written; first mic PTS %4, first video PTS %5")
            .arg(label)
            .arg(state.microphoneReceived)
            .arg(state.microphoneAppended)
            .arg(state.firstMicrophoneTime, 0, 'f', 3)
            .arg(state.firstTime, 0, 'f', 3));

    // A failure of another library than Tavrin's own (the sound server's client, the standard library).
    if (injected("microphone-exception"))
        throw std::runtime_error("the sound server's client library failed");
    // The three judgements follow the sound's way from the sound server to the writer to the
    // finished recording, so the first to fail tells where it was lost. With 40 buffers received
    // and 0 written, this one passes and the next one fails, giving both clocks.
    if (state.microphoneReceived < 1 || injected("microphone"))
        SelfTest::fail(QStringLiteral("the sound server delivered no microphone buffers at all"));
    if (state.microphoneAppended < 1)
        SelfTest::fail(
            QStringLiteral("%1 microphone buffers arrived and none was written — mic clock %2, video clock %3")
                .arg(state.microphoneReceived)
                .arg(SelfTest::number(state.firstMicrophoneTime), SelfTest::number(state.firstTime)));
    if (!project.metadata.hasMicrophone)
        SelfTest::fail(QStringLiteral("the microphone reached the writer but not the file"));
}

// The four microphone takes; all run, their failures are reported together.
void checkMicrophone(const Place& place, const QString& scratch, const CaptureOptions& bar)
{
    // Stays empty both when the query throws and when there is no default microphone. Either way
    // the microphone takes are skipped, which does not count as a failure.
    std::optional<AudioSourceInfo> byDefault;
    try {
        byDefault = AudioDevices::query().defaultMicrophone();
    } catch (const Error&) {
        // No sound server: no microphone.
    }
    if (!byDefault) {
        say(QStringLiteral("  – microphone check skipped (no microphone)"));
        return;
    }
    // A microphone counts as allowed here when a recording stream to it connects.
    if (!Permissions::reason(OrvelPermission::microphone).isEmpty()) {
        say(QStringLiteral("  – microphone check skipped (no microphone permission)"));
        return;
    }
    const QList<CaptureDeviceOption> microphones = CaptureDevices::microphones();
    QStringList listed;
    for (const CaptureDeviceOption& microphone : microphones)
        listed << QStringLiteral("%1 [%2]").arg(microphone.name, microphone.id);
    say(QStringLiteral("  microphones: ") + listed.join(QStringLiteral(", ")));
    say(QStringLiteral("  default: %1 [%2]").arg(byDefault->description, byDefault->name));

    // One take: meter says whether the level monitor listens to the same device while it records.
    struct Pass {
        QString label;
        std::optional<QString> deviceID;
        bool meter = false;
        bool systemAudio = false;
    };
    // Used in the label only; the take itself gets the id the bar keeps.
    const QString barMicrophone
        = CaptureDevices::name(bar.microphoneDeviceID, microphones).value_or(QStringLiteral("system default"));
    // The first three takes change one thing at a time: no id, then the default microphone's id,
    // then the same id with system audio. A failure in just one of them points at what it added.
    const Pass passes[] = {
        { QStringLiteral("mic only, no device id"), std::nullopt, false, false },
        { QStringLiteral("mic only, device id set"), byDefault->name, false, false },
        { QStringLiteral("mic + system audio"), byDefault->name, false, true },
        { QStringLiteral("as the bar is set · %1 · system audio %2")
                .arg(barMicrophone, bar.captureSystemAudio ? QStringLiteral("on") : QStringLiteral("off")),
            bar.microphoneDeviceID, true, bar.captureSystemAudio },
    };
    QStringList failures;
    for (const Pass& pass : passes) {
        // Registered before the take starts and removed after the catch blocks, so the meter runs
        // through the whole take and a failed take does not leave its client behind.
        if (pass.meter)
            MicrophoneLevelMonitor::shared().setClient(QStringLiteral("capturetest"), pass.deviceID);
        try {
            onePass(pass.label, pass.deviceID, pass.systemAudio, place, scratch);
        } catch (const Error& error) {
            failures << pass.label + QStringLiteral(": ") + error.message();
        } catch (const std::exception& error) {
            // Another library's failure ends this pass only; the passes after it still run.
            failures << pass.label + QStringLiteral(": ") + QString::fromLocal8Bit(error.what());
        }
        if (pass.meter)
            MicrophoneLevelMonitor::shared().removeClient(QStringLiteral("capturetest"));
    }
    // Thrown only after the loop, as one message such as "first label: reason; second label:
    // reason".
    if (!failures.isEmpty())
        SelfTest::fail(failures.join(QStringLiteral("; ")));
}

// The still window: a title bar and a label; nothing in it ever changes.
std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setWindowTitle(QStringLiteral("Tavrin capture test"));
    // Shown without taking the keyboard focus from the window the user is in.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(40, 40, 320, 200);
    window->setFixedSize(320, 200);
    auto* label = new QLabel(QStringLiteral("Tavrin capture test — nothing moves here"), window.get());
    label->setGeometry(20, 90, 280, 20);
    window->show();
    window->raise();
    return window;
}

void check(const CaptureOptions& bar)
{
    if (!screenCaptureAccess().available)
        SelfTest::fail(QStringLiteral("no Screen Recording permission"));
    const std::unique_ptr<QWidget> window = makeWindow();
    // Declared after the window, so it runs first and closes a window that still exists.
    const auto close = qScopeGuard([&] { window->close(); });
    // Gives the window system time to put the window on screen; the search below needs it there.
    turnFor(0.8);

    Desktop desktop;
    const auto windowID = uint32_t(window->winId());
    const QList<WindowInfo> windows = desktop.windowsFrontToBack();
    if (std::none_of(
            windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.id == windowID && w.onScreen; }))
        SelfTest::fail(QStringLiteral("the test window is not capturable"));

    const QString scratch = QDir::temp().filePath(
        QStringLiteral("tavrin-capturetest-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Set before the first take, so a take that fails to start is cleaned up after too. If the
    // folder was never made, there is nothing to remove.
    const auto cleanUp = qScopeGuard([&] { SelfTest::removeEntry(scratch); });

    // The content area inset by 20 points: the label and nothing that ever changes.
    const QRectF content(QPointF(window->mapToGlobal(QPoint(0, 0))), QSizeF(window->size()));
    Place place;
    // The window's 320 × 200 content becomes 280 × 160: with its corner at (40, 40), the area
    // starts at (60, 60). The title bar lies outside the content and is not recorded.
    place.area = content.adjusted(20, 20, -20, -20).toAlignedRect();
    // Kept apart from displayID, whose starting 0 could not tell "none found" from a display with
    // that id.
    bool onScreen = false;
    for (const DisplayInfo& display : desktop.displays()) {
        if (display.frame.contains(content.center())) {
            place.displayID = display.id;
            onScreen = true;
            break;
        }
    }
    if (!onScreen)
        SelfTest::fail(QStringLiteral("the test window has no screen"));

    // Both sound sources are off, so no audio can keep the timer going and the still picture alone
    // is tested.
    const auto session
        = await(RecordingSession::start(CaptureTarget { CaptureTarget::Region { place.displayID, place.area } },
            optionsFor(false, std::nullopt, false), scratch));
    turnFor(2);
    const double elapsed = session->elapsed();
    say(QStringLiteral("  timer after 2 s of a still area: %1 s (%2 frames)")
            .arg(elapsed, 0, 'f', 2)
            .arg(session->writer().state().videoFrames));
    // Allows half a second for a slow start: 1.62 s passes, 1.40 s fails. Written as a negated
    // comparison so that a value that is not a number fails as well.
    if (!(elapsed >= 1.5) || injected("timer")) {
        try {
            // The take is ended before the failure is thrown, since the throw removes the folder
            // it records into.
            await(session->stop());
        } catch (const std::exception&) {
            // The stand-still is what is reported.
        }
        SelfTest::fail(QStringLiteral("the timer stood still: %1 s after 2 s").arg(SelfTest::number(elapsed)));
    }
    // The same take goes on for one more second, which makes it the 3 s take judged below.
    turnFor(1);
    const RecordingProject project = await(session->stop());
    const double metadataSeconds = project.metadata.duration;
    // Measured from the movie itself, independently of the metadata. Both must reach 2.7 s:
    // metadata of 3.0 s with a movie of 2.1 s means the still end is missing from the file.
    const double fileSeconds = MediaProbe::of(project.path(RecordingProject::captureFile)).duration;
    say(QStringLiteral("  3 s take: metadata %1 s, file %2 s")
            .arg(metadataSeconds, 0, 'f', 2)
            .arg(fileSeconds, 0, 'f', 2));
    if (!(metadataSeconds >= 2.7 && fileSeconds >= 2.7) || injected("tail"))
        SelfTest::fail(QStringLiteral("the still tail was lost: %1 s / %2 s")
                           .arg(SelfTest::number(metadataSeconds), SelfTest::number(fileSeconds)));

    // Comes last, so a failure of the silent take ends the test before any microphone is opened.
    checkMicrophone(place, scratch, bar);
}

} // namespace

std::optional<QString> reportPath(const QStringList& arguments, const QString& workingDirectory)
{
    const qsizetype flag = arguments.indexOf(QStringLiteral("--capturetest"));
    // The bounds are tested before the next argument is read, so a flag at the very end is
    // harmless.
    if (flag < 0 || flag + 1 >= arguments.size() || arguments.at(flag + 1).startsWith(QLatin1Char('-')))
        return std::nullopt;
    // In /tmp/work, "../out.txt" gives /tmp/out.txt; an absolute path keeps its place.
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(arguments.at(flag + 1)));
}

int run(const QStringList& arguments, const CaptureOptions& barSettings)
{
    // The report is static, so without this a second run in the same process would repeat the
    // first one's lines.
    s_report.clear();
    s_reportFile = reportPath(arguments, QDir::currentPath());
    try {
        check(barSettings);
    } catch (const Error& error) {
        // Failed judgements arrive here too, since TestFailure is an Error; the line is said after
        // the window and scratch folder have been dealt with.
        say(QStringLiteral("❌ ") + error.message());
        return 1;
    } catch (const std::exception& error) {
        say(QStringLiteral("❌ ") + QString::fromLocal8Bit(error.what()));
        return 1;
    }
    say(QStringLiteral("✅ capture test passed"));
    return 0;
}

} // namespace tavrin::CaptureTest
