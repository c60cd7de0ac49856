// GIF export without the renderer: 60 painted frames of 640x360, as the exporter would hand them over.
// Reports the time per frame (mapping to the palette with dither, then encoding) and the size of the file.
// "screen" moves a pointer and types a line over a still desktop; "motion" changes every pixel every frame.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/Measures.h"
#include "Export/ColorQuantizer.h"
#include "Export/GifEncoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

// Times stages of GIF making on frames painted in memory. clip() paints the 60 frames of one
// content and derives their palette on first use, then hands the same Clip to every later caller.
// The benchmarks take it before their timed loops, map frames to palette indices, append these in
// order to a GifEncoder and call finish() before the output's size is read. Two of them narrow
// this down: one maps everything beforehand to time the encoder alone, the other times only the
// building of a palette.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 60;

// The values are also the index into clips[2] in clip() and the argument passed through Arg(), so
// they must stay 0 and 1 unless that array grows too.
enum Content { Screen, Motion };

// The picture depends on nothing but content and k, so runs can be compared with each other.
QImage paint(Content content, int k)
{
    // A new QImage has uninitialised pixels; both branches therefore start by filling the entire
    // rectangle.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (content == Screen) {
        painter.fillRect(image.rect(), QColor(236, 238, 242));
        painter.fillRect(QRect(40, 30, 560, 300), Qt::white);
        painter.fillRect(QRect(40, 30, 560, 28), QColor(210, 214, 222));
        for (int line = 0; line < 9; ++line) {
            const int length = line == 8 ? 12 * k : 120 + (line * 73) % 380;
            painter.fillRect(QRect(60, 76 + line * 26, std::min(length, 520), 10), QColor(60, 64, 72));
        }
        const QPointF pointer(100 + 7 * k, 300 - 3 * k);
        painter.setBrush(QColor(255, 170, 0, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(pointer, 14, 14);
        painter.setBrush(Qt::black);
        painter.drawPolygon(QPolygonF({pointer, pointer + QPointF(0, 18), pointer + QPointF(12, 12)}));
    } else {
        QLinearGradient gradient(0, 0, kWidth, kHeight);
        // Runs from 0 to 59/60, below the 1.0 limit of fromHsvF; the second hue is half a turn on
        // and needs the fmod, as at k = 45, where 1.25 becomes 0.25.
        const double phase = k / double(kFrames);
        gradient.setColorAt(0, QColor::fromHsvF(phase, 0.7, 0.9));
        gradient.setColorAt(1, QColor::fromHsvF(std::fmod(phase + 0.5, 1.0), 0.8, 0.5));
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 12; ++i) {
            painter.setBrush(QColor::fromHsv((i * 30 + k * 4) % 360, 200, 230));
            painter.drawEllipse(QPointF(std::fmod(40.0 * i + 9.0 * k, kWidth), 60 + 22 * i), 30, 30);
        }
    }
    return image;
}

struct Clip {
    std::vector<QImage> frames;
    ColorPalette palette;
};

const Clip& clip(Content content)
{
    static Clip clips[2];
    Clip& clip = clips[content];
    // Empty frames mark a clip not built yet. The static array keeps it for the life of the
    // process, so returned references stay valid.
    if (clip.frames.empty()) {
        for (int k = 0; k < kFrames; ++k)
            clip.frames.push_back(paint(content, k));
        const std::vector<int> paletteFrames = ColorQuantizer::paletteFrameIndices(kFrames);
        // The stride depends on both the pixels in a frame and the number of frames sampled, so it
        // has to come after the choice of frames.
        const int stride = ColorQuantizer::samplePixelStride(kWidth * kHeight, int(paletteFrames.size()));
        std::vector<RgbColor> samples;
        samples.reserve(ColorQuantizer::kSampleBudget);
        for (int k : paletteFrames)
            ColorQuantizer::appendSamples(clip.frames[k], stride, samples);
        clip.palette = ColorQuantizer::palette(std::move(samples), 200);
    }
    return clip;
}

// A long GIF (the 60 frames ten times over, 600 frames) streamed to a file: the growth of the peak resident
// memory shows that frames are not kept (600 uncompressed frames of indices alone would be about 135 MiB).
// Registered first, so no other benchmark has raised the peak yet.
void BM_GifEncodeLongToFile(benchmark::State& state)
{
    const Clip& source = clip(Motion);
    std::vector<quint8> indices(size_t(kWidth) * kHeight);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.gif"));
    // Read after clip() has painted its frames (about 53 MiB of pixels), so that the fixture does
    // not count as growth.
    const long before = peakResidentKiB();
    for (auto _ : state) {
        GifEncoder encoder(path, QSize(kWidth, kHeight), source.palette);
        for (int k = 0; k < 10 * kFrames; ++k) {
            // The modulo replays the clip: k = 60 maps frame 0 again.
            ColorQuantizer::mapToIndices(source.frames[k % kFrames], source.palette, true, indices);
            encoder.append(indices, 7);
        }
        encoder.finish();
    }
    // Inverting the rate gives seconds per frame: 600 frames in 3 s show as 0.005.
    state.counters["per_frame"] = benchmark::Counter(
        10 * kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The encoder has gone out of scope by now, after finish(), so the size is that of the
    // completed file.
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["peak_rss_growth_KiB"] = double(peakResidentKiB() - before);
}
BENCHMARK(BM_GifEncodeLongToFile)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GifEncode(benchmark::State& state)
{
    const Clip& source = clip(Content(state.range(0)));
    std::vector<quint8> indices(size_t(kWidth) * kHeight);
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new buffer for each iteration, so bytes is the size of one GIF and not a running
        // total. Declared before the encoder, it also outlives it.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        GifEncoder encoder(&buffer, QSize(kWidth, kHeight), source.palette);
        for (int k = 0; k < kFrames; ++k) {
            ColorQuantizer::mapToIndices(source.frames[k], source.palette, true, indices);
            // The second argument repeats 7, 6, 7, which adds up to 20 over three frames and 400
            // over the clip.
            encoder.append(indices, k % 3 == 1 ? 6 : 7);
        }
        encoder.finish();
        bytes = buffer.size();
    }
    state.counters["per_frame"]
        = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = double(bytes);
    state.SetLabel(state.range(0) == Screen ? "screen" : "motion");
}
BENCHMARK(BM_GifEncode)->Arg(Screen)->Arg(Motion)->Unit(benchmark::kMillisecond);

// The encoder alone, on frames already mapped to indices.
void BM_GifEncodeIndicesOnly(benchmark::State& state)
{
    const Clip& source = clip(Content(state.range(0)));
    // Holds all 60 mapped frames at one byte per pixel, about 13 MiB, filled before timing starts
    // so that dithering stays out of the result.
    std::vector<std::vector<quint8>> mapped(kFrames, std::vector<quint8>(size_t(kWidth) * kHeight));
    for (int k = 0; k < kFrames; ++k)
        ColorQuantizer::mapToIndices(source.frames[k], source.palette, true, mapped[k]);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        GifEncoder encoder(&buffer, QSize(kWidth, kHeight), source.palette);
        for (int k = 0; k < kFrames; ++k)
            encoder.append(mapped[k], 7);
        encoder.finish();
    }
    state.counters["per_frame"]
        = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) == Screen ? "screen" : "motion");
}
BENCHMARK(BM_GifEncodeIndicesOnly)->Arg(Screen)->Arg(Motion)->Unit(benchmark::kMillisecond);

// Building the palette from the full sample budget, the lookup table included (once per export).
void BM_GifPalette(benchmark::State& state)
{
    const Clip& source = clip(Content(state.range(0)));
    const std::vector<int> paletteFrames = ColorQuantizer::paletteFrameIndices(kFrames);
    const int stride = ColorQuantizer::samplePixelStride(kWidth * kHeight, int(paletteFrames.size()));
    // Gathered again because clip() gave its own samples away when it made the cached palette.
    std::vector<RgbColor> samples;
    for (int k : paletteFrames)
        ColorQuantizer::appendSamples(source.frames[k], stride, samples);
    // Passed without std::move, unlike in clip(), since the next iteration needs the same samples.
    for (auto _ : state)
        benchmark::DoNotOptimize(ColorQuantizer::palette(samples, 255));
    state.SetLabel(state.range(0) == Screen ? "screen" : "motion");
}
BENCHMARK(BM_GifPalette)->Arg(Screen)->Arg(Motion)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
