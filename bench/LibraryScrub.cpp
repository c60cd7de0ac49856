// Scrubbing a library thumbnail: from a pointer move (a request to the thumbnail's open decoder) to the frame
// being ready on the main thread, on a 60-second 1080p60 capture.mov with a key frame every 2 s. The pointer
// sweeps forward in small steps (reading on from the open decoder) and jumps (a seek and up to 2 s of decoding).
// Reports the median and the 95th percentile in milliseconds (wall-clock, one request at a time) to the frame
// asked for, and (first_) to the first picture shown: a jump shows the key frame before its time first.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "BenchSupport/Recordings.h"
#include "Library/ScrubFrames.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingProject.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

const QSize kSize(1920, 1080);
constexpr int kFps = 60;
constexpr double kSeconds = 60;

struct Capture {
    QTemporaryDir folder;
    QString movie;

    Capture()
    {
        SyntheticMovie source;
        source.size = kSize;
        source.frameRate = AVRational { kFps, 1 };
        source.frameCount = int(kSeconds * kFps);
        source.keyFrameInterval = 2 * kFps;
        source.fragmented = true;
        source.paintFrame = [](int index) {
            QImage image(kSize, QImage::Format_RGB32);
            image.fill(QColor(30, 60, 120));
            QPainter painter(&image);
            painter.fillRect(QRect(100 + index % 1600, 300, 220, 160), QColor(220, 40, 40));
            return image;
        };
        movie = syntheticRecording(folder.path(), source).path(RecordingProject::captureFile);
    }
};

Capture& capture()
{
    static Capture shared;
    return shared;
}

// The pointer's path: mostly small steps forward, every fifth move a jump anywhere.
std::vector<double> pointerPath(int count)
{
    QRandomGenerator random(39);
    std::vector<double> times;
    double t = 0;
    for (int i = 0; i < count; ++i) {
        t = i % 5 == 4 ? random.bounded(kSeconds) : std::min(kSeconds, t + 0.15);
        times.push_back(t);
    }
    return times;
}

void BM_ScrubMoveToFrame1080p60(benchmark::State& state)
{
    Capture& source = capture();
    IterationSamples latencies;
    IterationSamples firstShown;
    for (auto _ : state) {
        ScrubFrames frames(source.movie);
        bool ready = false;
        bool shown = false;
        QObject::connect(&frames, &ScrubFrames::frameReady, [&] {
            if (!shown)
                firstShown.record();
            shown = ready = true;
        });
        QObject::connect(&frames, &ScrubFrames::frameNearby, [&] {
            if (!shown)
                firstShown.record();
            shown = true;
        });
        for (double t : pointerPath(100)) {
            ready = shown = false;
            latencies.start();
            firstShown.start();
            frames.request(t, true);
            while (!ready)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            latencies.record();
        }
        frames.cancel();
    }
    latencies.report(state);
    firstShown.report(state, "first_");
}
BENCHMARK(BM_ScrubMoveToFrame1080p60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv, [] { capture(); });
}
