// Annotations at 1080p: one output frame with 50 active annotations (captions with and without backdrop,
// rectangles, ellipses, arrows, freehand strokes and an animated GIF) drawn through the compositor, in
// milliseconds per frame (waited for to the end, since the GL driver defers work); and what a 300-frame
// animation of 720 pixels holds once decoded (CPU bytes) and uploaded (GPU texture bytes), with its load time.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/GpuScenes.h"
#include "BenchSupport/Measures.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/Texture.h"
#include "Render/AnimatedImage.h"
#include "Render/AnnotationRenderer.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace tavrin;
using namespace tavrin::bench;

namespace
{

const QSize kOutput(1920, 1080);
const QSizeF kCapture(1920, 1080);

// A 300-frame animated GIF of FFmpeg's test pattern at the given size, made with the ffmpeg tool.
bool makeGif(const QString& path, QSize size, int frames)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc=size=%1x%2:rate=25").arg(size.width()).arg(size.height()), "-frames:v",
            QString::number(frames), path});
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The default look without camera and pointer, zoomed in on the desktop recording.
CompositorFrame baseFrame(Compositor& compositor)
{
    RenderSettings settings;
    settings.camera.enabled = false;
    settings.cursor.enabled = false;
    CompositorFrame frame = paddedFrame(settings, kOutput, kCapture);
    frame.zoom = {1.4, QPointF(900, 500)};
    frame.video = desktopTexture(compositor.device());
    return frame;
}

// 50 annotations active from 0 to 60 s: 20 captions, 8 rectangles, 8 ellipses, 8 arrows, 5 strokes and one GIF.
std::vector<Annotation> fiftyAnnotations()
{
    std::vector<Annotation> list;
    const auto add = [&](Annotation annotation, int index) {
        annotation.start = 0;
        annotation.end = 60;
        const double x = 0.05 + (index % 7) * 0.13;
        const double y = 0.08 + (index / 7) * 0.12;
        annotation.from = QPointF(x, y);
        annotation.to = QPointF(x + 0.1, y + 0.08);
        list.push_back(std::move(annotation));
    };
    int index = 0;
    for (int i = 0; i < 20; ++i) {
        Annotation text = Annotation::placed(AnnotationKind::text, 1, 60);
        text.text = QStringLiteral("Caption number %1 with a few words").arg(i);
        text.size = 0.03;
        text.placedFreely = true;
        if (i % 2)
            text.backdrop.reset();
        add(text, index++);
    }
    for (AnnotationKind kind : {AnnotationKind::rectangle, AnnotationKind::ellipse, AnnotationKind::arrow}) {
        for (int i = 0; i < 8; ++i) {
            Annotation shape = Annotation::placed(kind, 1, 60);
            shape.filled = kind != AnnotationKind::arrow && i % 3 == 0;
            add(shape, index++);
        }
    }
    for (int i = 0; i < 5; ++i) {
        Annotation stroke = Annotation::placed(AnnotationKind::freehand, 1, 60);
        std::vector<QPointF> points;
        for (int p = 0; p < 120; ++p)
            points.push_back(QPointF(0.1 + i * 0.15 + p * 0.001, 0.7 + 0.04 * std::sin(p * 0.2)));
        stroke.setStroke(points);
        stroke.start = 0;
        stroke.end = 60;
        list.push_back(stroke);
        ++index;
    }
    Annotation gif = Annotation::placed(AnnotationKind::image, 1, 60);
    gif.imageAsset = QStringLiteral("sticker.gif");
    add(gif, index++);
    return list;
}

void BM_AnnotationFrame1080p(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    QTemporaryDir assets;
    if (!compositor || !assets.isValid() || !makeGif(assets.filePath("sticker.gif"), QSize(320, 180), 60)) {
        state.SkipWithError("no compositor, temporary folder or ffmpeg on this machine");
        return;
    }
    CompositorFrame frame = baseFrame(*compositor);
    frame.settings.zoom.enabled = true;
    const auto buildStart = std::chrono::steady_clock::now();
    for (const Annotation& annotation : fiftyAnnotations()) {
        if (auto layer = AnnotationRenderer::makeLayer(
                annotation, frame.outputSize, kCapture, assets.path(), compositor->device()))
            frame.annotations.push_back(std::move(*layer));
    }
    const double buildMs = millisecondsSince(buildStart);
    if (frame.annotations.size() != 50) {
        state.SkipWithError("not every annotation made a layer");
        return;
    }
    auto target = RenderTarget::create(compositor->device(), kOutput);

    double drawMs = 0;
    int index = 0;
    for (auto _ : state) {
        frame.time = 1 + index++ / 60.0;
        const auto start = std::chrono::steady_clock::now();
        compositor->render(frame, *target);
        finishDrawing(compositor->device());
        drawMs += millisecondsSince(start);
    }
    state.counters["draw_ms"] = benchmark::Counter(drawMs, benchmark::Counter::kAvgIterations);
    state.counters["layers_build_ms"] = buildMs;
}
BENCHMARK(BM_AnnotationFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

// Args: the animation's source width and height (the frames are scaled to 720 on the longer side).
void BM_Animation300Frames(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    QTemporaryDir folder;
    const QSize size(int(state.range(0)), int(state.range(1)));
    if (!compositor || !folder.isValid() || !makeGif(folder.filePath("long.gif"), size, 300)) {
        state.SkipWithError("no compositor, temporary folder or ffmpeg on this machine");
        return;
    }
    Annotation gif = Annotation::placed(AnnotationKind::image, 1, 60);
    gif.imageAsset = QStringLiteral("long.gif");
    // What the decoded frames hold before upload (the layer lets them go once its textures are made).
    const std::optional<AnimatedImage> animation = AnimatedImage::load(folder.filePath("long.gif"));
    if (!animation) {
        state.SkipWithError("the animation did not load");
        return;
    }
    const double decodedBytes = double(animation->byteCount());
    double textureBytes = 0;
    double frames = 0;
    for (auto _ : state) {
        const auto layer = AnnotationRenderer::makeImageLayer(gif, compositor->device(), folder.path());
        if (!layer) {
            state.SkipWithError("the animation did not make a layer");
            return;
        }
        textureBytes = 0;
        for (const auto& texture : layer->frames)
            textureBytes += double(texture->size().width()) * texture->size().height() * 4;
        frames = double(layer->frames.size());
    }
    state.counters["frames"] = frames;
    state.counters["decoded_MiB"] = decodedBytes / (1024 * 1024);
    state.counters["texture_MiB"] = textureBytes / (1024 * 1024);
}
BENCHMARK(BM_Animation300Frames)
    ->Args({1280, 720})
    ->Args({720, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A crafted stroke at the point cap: 4000 points zig-zagging across the whole 1080p frame, each piece crossing
// the frame, so that its pen would sweep the frame hundreds of times over. What building its layer costs.
void BM_ZigZagStroke4000(benchmark::State& state)
{
    Annotation stroke = Annotation::placed(AnnotationKind::freehand, 0, 60);
    stroke.size = 0.01;
    std::vector<QPointF> points;
    for (int i = 0; i < 4000; ++i)
        points.emplace_back(i % 2 ? 0.98 : 0.02, 0.02 + 0.96 * i / 3999.0);
    stroke.setStroke(points);
    double scale = 0;
    for (auto _ : state) {
        const auto raster = AnnotationRenderer::rasterizeDrawing(stroke, QSizeF(kOutput), std::nullopt);
        if (!raster) {
            state.SkipWithError("the stroke made no picture");
            return;
        }
        scale = raster->scale;
    }
    state.counters["points"] = double(stroke.points.size());
    state.counters["scale"] = scale;
}
BENCHMARK(BM_ZigZagStroke4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Text layers are set in one font that Debian ships (fonts-dejavu-core).
    return runBenchmarks(argc, argv, [] { QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"))); });
}
