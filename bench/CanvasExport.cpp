// A screenshot canvas exported as the screenshots window saves it: drawn at one output pixel per canvas pixel (the
// longer side at most 8192), read back, and encoded as PNG. Two canvases of screen-like 1920 × 1080 shots (window
// text on panels, a gradient behind): twenty left where each new shot lands (free layout, about 8192 × 4955
// pixels) and five in a grid (about 6341 × 2664). Reported per canvas: the whole export, the draw and the encode
// apart (median and 95th percentile), the file's size and colour type, and the peak resident memory of the run; the
// machine's load comes first. Goals: the twenty at most 3 s and the grid at most 1 s. Last, the twenty-shot picture
// through Qt's one-thread PNG writer, for comparison.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/GpuScenes.h"
#include "BenchSupport/Measures.h"
#include "Render/Compositor.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "Screenshots/CanvasRenderer.h"
#include "Screenshots/ScreenshotCanvas.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

const QSize kShot(1920, 1080);
constexpr int kShots = 20;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString assets()
{
    return folder().path() + QStringLiteral("/assets");
}

void writeShots()
{
    QDir(folder().path()).mkpath(QStringLiteral("assets"));
    for (int i = 0; i < kShots; ++i) {
        QImage shot(kShot, QImage::Format_RGB32);
        QPainter painter(&shot);
        QLinearGradient gradient(0, 0, kShot.width(), kShot.height());
        gradient.setColorAt(0, QColor::fromHsv(i * 17 % 360, 120, 200));
        gradient.setColorAt(1, QColor::fromHsv((i * 17 + 60) % 360, 160, 110));
        painter.fillRect(shot.rect(), gradient);
        painter.fillRect(QRect(80, 60, 1100, 900), QColor(248, 248, 248));
        painter.fillRect(QRect(1240, 60, 600, 900), QColor(36, 38, 44));
        for (int y = 90; y < 940; y += 22) {
            painter.setPen(Qt::black);
            painter.drawText(
                100, y, QStringLiteral("Shot %1, line %2: a window of settings and their values").arg(i).arg(y));
            painter.setPen(QColor(120, 220, 140));
            painter.drawText(1260, y, QStringLiteral("$ make test  # %1").arg(y * (i + 1)));
        }
        painter.end();
        shot.save(assets() + QStringLiteral("/shot%1.png").arg(i));
    }
}

ScreenshotCanvas canvasOf(int shots, CanvasArrangement arrangement)
{
    ScreenshotCanvas canvas;
    for (int i = 0; i < shots; ++i) {
        CanvasImage image;
        image.asset = QStringLiteral("shot%1.png").arg(i);
        image.pixelSize = QSizeF(kShot);
        image.frame = QRectF(QPointF(), QSizeF(kShot));
        canvas.add(image);
    }
    canvas.arrangement = arrangement;
    canvas.applyArrangement();
    return canvas;
}

void runExport(benchmark::State& state, int shots, CanvasArrangement arrangement)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    const ScreenshotCanvas canvas = canvasOf(shots, arrangement);
    IterationSamples whole;
    IterationSamples draw;
    IterationSamples encode;
    QSize size;
    qsizetype bytes = 0;
    int colourType = 0;
    resetPeakResident();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QImage image = CanvasRenderer::render(canvas, assets(), compositor, ScreenshotOutput::kMaxSide).result();
        draw.add(millisecondsSince(start));
        const auto encodeStart = std::chrono::steady_clock::now();
        const std::optional<QByteArray> png = CanvasRenderer::encode(image, CanvasRenderer::Format::png);
        encode.add(millisecondsSince(encodeStart));
        whole.add(millisecondsSince(start));
        if (!png) {
            state.SkipWithError("the canvas could not be encoded");
            return;
        }
        size = image.size();
        bytes = png->size();
        colourType = int(png->at(25));
    }
    whole.report(state);
    draw.report(state, "draw_");
    encode.report(state, "encode_");
    state.counters["MiB"] = double(bytes) / (1024 * 1024);
    state.counters["peak_MiB"] = double(peakResidentSinceResetKiB()) / 1024;
    std::printf("  %d shots: %d x %d pixels, PNG of %.1f MiB, %s\n", shots, size.width(), size.height(),
        double(bytes) / (1024 * 1024), colourType == 2 ? "RGB" : "RGBA");
}

void BM_CanvasExportTwentyFree(benchmark::State& state)
{
    runExport(state, kShots, CanvasArrangement::free);
}
BENCHMARK(BM_CanvasExportTwentyFree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CanvasExportFiveGrid(benchmark::State& state)
{
    runExport(state, 5, CanvasArrangement::grid);
}
BENCHMARK(BM_CanvasExportFiveGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// The same twenty-shot picture through Qt's one-thread PNG writer, as the export wrote it before: the figure the
// export's encode is measured against.
void BM_CanvasEncodeWithQtsWriter(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    const QImage image = CanvasRenderer::render(
        canvasOf(kShots, CanvasArrangement::free), assets(), compositor, ScreenshotOutput::kMaxSide)
                             .result();
    IterationSamples encode;
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        encode.start();
        QImageWriter(&buffer, "png").write(image);
        encode.record();
        state.counters["MiB"] = double(bytes.size()) / (1024 * 1024);
    }
    encode.report(state, "encode_");
}
BENCHMARK(BM_CanvasEncodeWithQtsWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv, [] {
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            std::printf("load %s\n", load.readLine().trimmed().constData());
        writeShots();
    });
}
