// The start of a screen recording as a person makes it: the application state counts down (the default 3 s) over
// a display of the X server named by $DISPLAY and records at 60 fps with system audio and the microphone, nothing
// playing (run inside scripts/test-env: Xvfb, a fresh PulseAudio whose sinks are idle). Printed per run, with the
// load before and after:
//   BM_CountdownEndToFirstFrame   from the countdown's end (the countdown hidden) to the first frame's capture time,
//                                 on the one monotonic clock; the goal is one frame interval + 50 ms
//   BM_FirstSecondsUnderLoad      the same start with 8 CPU-bound processes beside it: the largest gap between
//                                 the frames of capture.mov in its first 2 s; the goal is 3 frame intervals
#include "BenchSupport/BenchMain.h"
#include "Capture/RecordingSession.h"
#include "Capture/RecordingWriter.h"
#include "Platform/X11/DesktopBackground.h"
#include "Platform/X11/Desktop.h"
#include "Project/CaptureOptions.h"
#include "Shell/AppModel.h"
#include "Shell/AppStage.h"
#include "Shell/Preferences.h"
#include "Support/Clock.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tavrin;

namespace {

constexpr int kFrameRate = 60;

QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The windows of the recording flow; only the countdown's end is noted.
struct TimedStage : AppStage {
    double countdownEnded = 0;
    void hideCountdown() override { countdownEnded = monotonicSeconds(); }
};

bool turnEventsUntil(const std::function<bool()>& done, int seconds = 30)
{
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Processes that spin on a processor each until the set goes.
class BusyProcesses {
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyProcesses()
    {
        for (const pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

// The presentation times of capture.mov's frames, in seconds.
std::vector<double> frameTimes(const QString& movie)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", movie });
    probe.waitForFinished(60000);
    std::vector<double> times;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
        if (bool ok = false; !line.trimmed().isEmpty()) {
            const double t = line.trimmed().toDouble(&ok);
            if (ok)
                times.push_back(t);
        }
    std::sort(times.begin(), times.end());
    return times;
}

struct Take {
    double countdownToFirstFrame = -1; // seconds
    double largestEarlyGap = -1; // seconds, between the frames of the first 2 s
};

// One recording through the application state: 3-s countdown, display, system audio and microphone, 3 s long.
Take record()
{
    Take take;
    QTemporaryDir scratch;
    const QString settings = scratch.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences(settings);
    preferences.setRecordingsDirectory(scratch.filePath(QStringLiteral("Recordings")));
    CaptureOptions options;
    options.frameRate = kFrameRate;
    options.countdown = 3;
    options.captureSystemAudio = true;
    options.captureMicrophone = true;
    preferences.setCapture(options);
    TimedStage stage;
    AppModel model(preferences, settings, scratch.filePath(QStringLiteral("Autosave")), &stage);
    const uint32_t display = Desktop().displays().value(0).id;
    model.beginRecording(CaptureTarget::Display { display });
    if (!turnEventsUntil([&] { return model.session() && model.session()->writer().state().started; }))
        return take;
    take.countdownToFirstFrame = model.session()->writer().state().firstTime - stage.countdownEnded;
    turnEventsUntil([&] { return model.elapsed() > 3.0; });
    model.stopRecording();
    if (!turnEventsUntil([&] { return model.phase().isIdle(); }, 60) || !model.finishedProject())
        return take;
    const std::vector<double> times = frameTimes(model.finishedProject()->path(RecordingProject::captureFile));
    take.largestEarlyGap = 0;
    for (std::size_t i = 1; i < times.size() && times[i - 1] < 2.0; ++i)
        take.largestEarlyGap = std::max(take.largestEarlyGap, times[i] - times[i - 1]);
    return take;
}

void BM_CountdownEndToFirstFrame(benchmark::State& state)
{
    std::vector<double> delays;
    for (auto _ : state) {
        const QString before = load();
        const Take take = record();
        if (take.countdownToFirstFrame < 0) {
            state.SkipWithError("the recording did not start");
            return;
        }
        delays.push_back(take.countdownToFirstFrame * 1000);
        std::printf("countdown's end -> first frame: %.1f ms (one frame %.1f ms; load %s, after %s)\n",
            take.countdownToFirstFrame * 1000, 1000.0 / kFrameRate, qPrintable(before), qPrintable(load()));
        std::fflush(stdout);
    }
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2];
}
BENCHMARK(BM_CountdownEndToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstSecondsUnderLoad(benchmark::State& state)
{
    std::vector<double> gaps;
    for (auto _ : state) {
        BusyProcesses busy(8);
        QThread::msleep(500);
        const QString before = load();
        const Take take = record();
        const QString after = load();
        if (take.largestEarlyGap < 0) {
            state.SkipWithError("the recording did not finish");
            return;
        }
        gaps.push_back(take.largestEarlyGap * 1000);
        std::printf("largest gap between frames in the first 2 s, 8 busy processes beside: %.1f ms (3 frames %.1f "
                    "ms; countdown's end -> first frame %.1f ms; load %s, after %s)\n",
            take.largestEarlyGap * 1000, 3000.0 / kFrameRate, take.countdownToFirstFrame * 1000, qPrintable(before),
            qPrintable(after));
        std::fflush(stdout);
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["median_gap_ms"] = gaps[gaps.size() / 2];
}
BENCHMARK(BM_FirstSecondsUnderLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    bench::startAsTheApplicationStarts(argv);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    // The application remembers the desktop's picture at launch, before the recordings it starts.
    DesktopBackground::shared().remember();
    return bench::runRegisteredBenchmarks(argc, argv);
}
