// The frame source's per-frame path on a 1080p H.264 recording at 30 fps: decode, convert to BGRA (BT.709)
// and upload as the texture the compositor samples. Reports frames per second of the whole path, and of the
// decoding alone for comparison (wall-clock: decoding uses FFmpeg's threads, the upload the render thread).
// BM_SeekNearKeyFrame1080p: a far move's first picture (FrameSource::seekNear: the seek, the key frame decoded,
// converted and uploaded), over moves 2.7 s ahead and 2.2 s back; counters median_ms, p95_ms and max_ms.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "BenchSupport/Recordings.h"
#include "Composition/CutComposition.h"
#include "Composition/FrameSource.h"
#include "Composition/VideoDecoder.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Media/SyntheticMovie.h"
#include "Project/RecordingProject.h"
#include "Support/Clock.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

const QSize kSize(1920, 1080);
constexpr int kFrameCount = 150; // 5 s

// Something like a screen: a gradient desktop, a window with lines of text, and a box that moves.
QImage screenFrame(int index)
{
    QImage image(kSize, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kSize.width(), kSize.height());
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(160, 120, 1400, 800), QColor(245, 245, 245));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    painter.setPen(Qt::black);
    for (int line = 0; line < 30; ++line)
        painter.drawText(180, 150 + line * 25,
            QStringLiteral("Line %1 of the document, frame %2: the quick brown fox").arg(line).arg(index));
    painter.fillRect(QRect(200 + index * 8, 600, 240, 160), QColor(220, 40, 40));
    return image;
}

struct Recording {
    QTemporaryDir folder;
    RecordingProject project;
    std::shared_ptr<GpuDevice> device = std::make_shared<GpuDevice>();

    Recording()
    {
        SyntheticMovie movie;
        movie.size = kSize;
        movie.frameCount = kFrameCount;
        movie.fragmented = true; // as capture.mov is written
        movie.paintFrame = screenFrame;
        project = syntheticRecording(folder.path(), movie);
    }
};

Recording& recording()
{
    static Recording shared;
    return shared;
}

void BM_FrameSourceDecodeAndUpload1080p(benchmark::State& state)
{
    Recording& r = recording();
    std::int64_t frames = 0;
    for (auto _ : state) {
        FrameSource source(CutComposition::makeNow(r.project), r.device);
        for (int i = 0; i < kFrameCount; ++i)
            benchmark::DoNotOptimize(source.texture(double(i) / 30));
        frames += kFrameCount;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameSourceDecodeAndUpload1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeOnly1080p(benchmark::State& state)
{
    Recording& r = recording();
    std::int64_t frames = 0;
    for (auto _ : state) {
        VideoDecoder decoder(r.project.path(RecordingProject::captureFile));
        while (decoder.next())
            ++frames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeOnly1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeekNearKeyFrame1080p(benchmark::State& state)
{
    Recording& r = recording();
    FrameSource source(CutComposition::makeNow(r.project), r.device);
    source.texture(0);
    IterationSamples samples;
    int step = 0;
    for (auto _ : state) {
        // Every move lands in another key frame's second (one a second here), too far to decode on to.
        const double time = std::fmod(++step * 2.7 + 0.4, 4.9);
        const double started = monotonicSeconds();
        if (!source.seekNear(time)) {
            state.SkipWithError("the move needed no seek");
            break;
        }
        const double seconds = monotonicSeconds() - started;
        state.SetIterationTime(seconds);
        samples.add(seconds * 1000);
    }
    samples.report(state);
}
BENCHMARK(BM_SeekNearKeyFrame1080p)->Iterations(80)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv); // QPainter needs it for the test frames
}
