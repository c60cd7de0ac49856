// The preview player on a 1920x1080 project at 60 fps (12 s), drawn into a 1180x720 view on the offscreen platform
// (llvmpipe draws and reads back every frame):
//   BM_PreviewSeek/mode:0 (exact), /mode:1 (scrub)  time from a seek (or a scrub, 1/30 s tolerance) to the frame
//                                               at that time drawn in the view, over times spread through the project
//                                               (counters median_ms, p95_ms and max_ms of the iterations);
//                                               first_median_ms, first_p95_ms and first_max_ms: the time to the
//                                               first new frame drawn (a far move shows its key frame first)
//   BM_PreviewSeek/mode:2 (drag)                the same for scrubs 0.1 s apart, as dragging the playhead makes
//   BM_PreviewSeek/mode:3 (far scrub over one)  the same for a far scrub made as soon as the one before drew its
//                                               first picture, while it still decodes on (a quick drag across the
//                                               timeline): timed from the newer scrub
//                                               (each mode starts after the view showed its frame 0.4 s)
//   BM_PreviewPlay10s                           10 s of playback (muted: the monotonic clock); counters
//                                               frames_due (10 s x 60), frames_shown (distinct decoded frames the
//                                               view drew) and paints
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "BenchSupport/Recordings.h"
#include "Composition/CutComposition.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewReader.h"
#include "Playback/PreviewView.h"
#include "Render/RenderEngine.h"
#include "Support/Clock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kFrameRate = 60;
constexpr int kSeconds = 12;
const QSize kViewSize(1180, 720);

struct Preview {
    QTemporaryDir folder;
    RecordingProject project;
    std::unique_ptr<PreviewController> controller;
    std::unique_ptr<PreviewView> view;

    Preview()
    {
        SyntheticMovie movie;
        movie.size = QSize(1920, 1080);
        movie.frameRate = AVRational { kFrameRate, 1 };
        movie.frameCount = kSeconds * kFrameRate;
        movie.keyFrameInterval = 2 * kFrameRate; // as recordings are written
        movie.fragmented = true;
        movie.paintFrame = desktopFrame;
        project = syntheticRecording(folder.path(), movie);
        const CutComposition composition = CutComposition::makeNow(project);
        controller = std::make_unique<PreviewController>(
            project, RenderEngine::shared(), composition, std::nullopt, std::nullopt, false, true);
        view = std::make_unique<PreviewView>(controller.get(), kFrameRate);
        view->resize(kViewSize);
        view->show();
    }

    // Turns the event loop for `seconds`.
    static void idle(double seconds)
    {
        QTimer done;
        done.setSingleShot(true);
        done.start(int(seconds * 1000));
        while (done.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Turns the event loop until the view drew a frame newer than the one it showed when called.
    void waitUntilDrawnAgain() const
    {
        const std::uint64_t before = view->lastFrameSerial();
        QTimer look;
        look.setTimerType(Qt::PreciseTimer);
        look.start(1);
        while (view->lastFrameSerial() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Turns the event loop until the view drew the newest frame of the reader; `drawn`, when given, is called
    // once with the seconds since `started` at which the view first drew a frame newer than it showed before.
    // The loop sleeps between events (a 1 ms timer wakes it to look at the reader), so the main thread does not
    // take a core from the decoder.
    void waitUntilShown(double started = 0, const std::function<void(double)>& drawn = {}) const
    {
        const std::uint64_t before = view->lastFrameSerial();
        bool answered = false;
        QTimer look;
        look.setTimerType(Qt::PreciseTimer);
        look.start(1);
        for (;;) {
            const std::optional<PreviewController::VideoFrame> frame = controller->videoFrame();
            if (!answered && view->lastFrameSerial() != before) {
                answered = true;
                if (drawn)
                    drawn(monotonicSeconds() - started);
            }
            if (!controller->screenReader().busy() && frame && view->lastFrameSerial() == frame->serial) {
                if (!answered && drawn)
                    drawn(monotonicSeconds() - started);
                return;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

// Made before the timings start and destroyed before the application object (its view is a widget).
std::unique_ptr<Preview> g_preview;

Preview& preview()
{
    return *g_preview;
}

void BM_PreviewSeek(benchmark::State& state)
{
    const int mode = int(state.range(0));
    Preview& p = preview();
    p.waitUntilShown();
    // A user looks at the picture a moment before moving the playhead: the reader's idle preparation, 0.2 s after
    // a frame, has run by then.
    p.idle(0.4);
    int step = 0;
    IterationSamples samples;
    IterationSamples firstDrawn;
    for (auto _ : state) {
        // Times spread over the project, never twice the same, between key frames as often as not; or, dragging,
        // a tenth of a second on each time.
        const double time = mode == 2 ? std::fmod(step++ * 0.1, kSeconds - 0.5)
                                      : std::fmod(step++ * 3.7 + 0.55, kSeconds - 0.5);
        if (mode == 3) {
            // The scrub before, 5.3 s away, timed from once it drew its key frame.
            p.controller->scrub(std::fmod(time + 5.3, kSeconds - 0.5));
            p.waitUntilDrawnAgain();
        }
        const double started = monotonicSeconds();
        if (mode == 0)
            p.controller->seek(time);
        else
            p.controller->scrub(time);
        p.waitUntilShown(started, [&](double seconds) { firstDrawn.add(seconds * 1000); });
        state.SetIterationTime(monotonicSeconds() - started);
        samples.add((monotonicSeconds() - started) * 1000);
    }
    samples.report(state);
    firstDrawn.report(state, "first_");
}
BENCHMARK(BM_PreviewSeek)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("mode")
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PreviewPlay10s(benchmark::State& state)
{
    Preview& p = preview();
    for (auto _ : state) {
        p.controller->seek(0);
        p.waitUntilShown();
        const std::uint64_t paintsBefore = p.view->paintCount();
        std::uint64_t lastSerial = p.view->lastFrameSerial();
        int shown = 0;
        p.controller->togglePlayback();
        const double until = monotonicSeconds() + 10;
        while (monotonicSeconds() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (p.view->lastFrameSerial() != lastSerial) {
                lastSerial = p.view->lastFrameSerial();
                ++shown;
            }
        }
        p.controller->togglePlayback();
        state.counters["frames_due"] = 10 * kFrameRate;
        state.counters["frames_shown"] = shown;
        state.counters["paints"] = double(p.view->paintCount() - paintsBefore);
    }
}
BENCHMARK(BM_PreviewPlay10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int status = runRegisteredBenchmarks(argc, argv, [] { g_preview = std::make_unique<Preview>(); });
    g_preview.reset();
    return status;
}
