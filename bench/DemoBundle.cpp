// The demo recording the documentation tours start from: the whole bundle (270 frames of 2560x1600 drawn,
// converted and encoded, then the project saved), and its two halves apart: drawing the 270 frames into one
// image, and encoding 270 frames that are already drawn.
#include "BenchSupport/BenchMain.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Tours/DemoRecording.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <vector>

using namespace tavrin;

namespace {

void perFrame(benchmark::State& state)
{
    state.counters["per_frame"] = benchmark::Counter(
        DemoRecording::frameCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DemoBundleMake(benchmark::State& state)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Demo"));
    for (auto _ : state)
        DemoRecording::make(folder);
    perFrame(state);
    state.counters["movie_bytes"] = double(QFileInfo(folder + QStringLiteral("/capture.mov")).size());
}
BENCHMARK(BM_DemoBundleMake)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DemoBundleDrawing(benchmark::State& state)
{
    QImage frame(DemoRecording::pixelSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        for (int n = 0; n < DemoRecording::frameCount; ++n)
            DemoRecording::drawFrame(frame, double(n) / DemoRecording::frameRate);
    perFrame(state);
}
BENCHMARK(BM_DemoBundleDrawing)->Iterations(1)->Unit(benchmark::kMillisecond);

// The encoder's share: a frame every 0.3 s of the script drawn beforehand, handed over in turn.
void BM_DemoBundleEncoding(benchmark::State& state)
{
    std::vector<QImage> frames;
    for (int k = 0; k < 30; ++k)
        frames.push_back(DemoRecording::still(0.3 * k));
    QTemporaryDir root;
    SyntheticMovie movie;
    movie.size = DemoRecording::pixelSize;
    movie.frameRate = AVRational { DemoRecording::frameRate, 1 };
    movie.frameCount = DemoRecording::frameCount;
    movie.paintFrame = [&](int n) { return frames[size_t(n * 30 / DemoRecording::frameCount)]; };
    for (auto _ : state)
        movie.write(root.filePath(QStringLiteral("capture.mov")));
    perFrame(state);
}
BENCHMARK(BM_DemoBundleEncoding)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv);
}
