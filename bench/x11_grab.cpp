// Screen grabbing on the X server named by $DISPLAY (run inside scripts/test-env: a 1920x1080 Xvfb).
#include "BenchSupport/Measures.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ScreenStream.h"

#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

QRectF firstDisplay()
{
    return Desktop().displays().first().frame;
}

// One synchronous grab of the whole first display (MIT-SHM when available), copied into a QImage.
void BM_GrabDisplayOnce(benchmark::State& state)
{
    ScreenGrabber grabber;
    const QRectF display = firstDisplay();
    for (auto _ : state) {
        auto frame = grabber.grabArea(display);
        benchmark::DoNotOptimize(frame);
    }
    state.counters["shm"] = grabber.usesSharedMemory() ? 1 : 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GrabDisplayOnce)->Unit(benchmark::kMillisecond);

// The display grabbed at 60 fps for 5 seconds by a ScreenStream, with a consumer that only counts.
// cpu_percent is this process's CPU time (grab and delivery threads) over the wall time; the X server's own
// copy into shared memory is not included.
void BM_StreamDisplay60fpsFor5s(benchmark::State& state)
{
    const QRectF display = firstDisplay();
    for (auto _ : state) {
        std::atomic<int64_t> received {0};
        ScreenStream stream(GrabTarget::forArea(display), 60, [&](std::unique_ptr<CapturedFrame>) { ++received; });
        const double cpuBefore = processCpuSeconds();
        stream.start();
        QThread::sleep(5);
        stream.stop();
        const double cpu = processCpuSeconds() - cpuBefore;
        const ScreenStream::Counts counts = stream.counts();
        state.counters["frames_grabbed"] = double(counts.grabbed);
        state.counters["frames_dropped"] = double(counts.dropped);
        state.counters["frames_delivered"] = double(received);
        state.counters["cpu_seconds"] = cpu;
        state.counters["cpu_percent"] = 100 * cpu / 5;
    }
}
BENCHMARK(BM_StreamDisplay60fpsFor5s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
