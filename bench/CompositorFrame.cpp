// One output frame of a recording at 1080p through the compositor, as the preview and the exporters draw it:
// gradient background, padded plate with rounded corners and shadow, light title bar, zoom, a click ripple and
// the pointer, read back to memory. 300 frames with the zoom, pointer and ripple moving; reports milliseconds
// per frame for the drawing (waited for to the end, since the GL driver defers work) and for the read-back, and
// the processor time the drawing took in all of the process's threads (the software renderer's among them).
// Once with the look staying (the cached layers are copied), once with the look changing every frame (the
// layers are drawn each time, as while a slider is dragged), and a plain textured quad of the output size as
// the floor a frame cannot go below.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/GpuScenes.h"
#include "BenchSupport/Measures.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/Compositor.h"
#include "Render/CompositorUniforms.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

const QSize kOutput(1920, 1080);
const QSizeF kCapture(1920, 1080);

// The default look (padding 0.1) with a light title bar, as the composition layout places it.
CompositorFrame sceneFrame()
{
    RenderSettings settings;
    settings.titleBar = TitleBarStyle::light;
    settings.camera.enabled = false;
    CompositorFrame frame = paddedFrame(settings, kOutput, kCapture);
    frame.captureScale = 2;
    if (qEnvironmentVariableIsSet("NOSHADOW"))
        frame.shadowBlur = 0;
    if (qEnvironmentVariableIsSet("NOPOINTER"))
        frame.settings.cursor.enabled = false;
    if (qEnvironmentVariableIsSet("NOBG"))
        frame.settings.background = BackgroundStyle::None {};
    return frame;
}

void runFrames(benchmark::State& state, bool changeLook)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    CompositorFrame frame = sceneFrame();
    frame.video = desktopTexture(compositor->device());
    auto target = RenderTarget::create(compositor->device(), kOutput);
    QImage pixels(kOutput, QImage::Format_ARGB32_Premultiplied);

    double drawMs = 0;
    double drawCpuMs = 0;
    double readBackMs = 0;
    int index = 0;
    for (auto _ : state) {
        const double t = index++ / 60.0;
        frame.time = t;
        frame.zoom = { 1.6 + 0.3 * std::sin(t), QPointF(900 + 200 * std::cos(t), 500 + 100 * std::sin(t)) };
        frame.pointer = QPointF(900 + 250 * std::cos(t * 1.3), 500 + 150 * std::sin(t * 1.7));
        frame.clicks = { { std::floor(t * 2) / 2, *frame.pointer, false } };
        if (changeLook)
            frame.settings.shadow.opacity = 0.2 + index * 0.001; // never a look seen before

        auto start = std::chrono::steady_clock::now();
        const double cpu = processCpuSeconds();
        compositor->render(frame, *target);
        finishDrawing(compositor->device());
        drawMs += millisecondsSince(start);
        drawCpuMs += (processCpuSeconds() - cpu) * 1e3;

        start = std::chrono::steady_clock::now();
        target->readBack(pixels.bits(), pixels.bytesPerLine());
        readBackMs += millisecondsSince(start);
    }
    state.counters["draw_ms"] = benchmark::Counter(drawMs, benchmark::Counter::kAvgIterations);
    state.counters["draw_cpu_ms"] = benchmark::Counter(drawCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["readback_ms"] = benchmark::Counter(readBackMs, benchmark::Counter::kAvgIterations);
}

void BM_CompositorFrame1080p(benchmark::State& state)
{
    runFrames(state, false);
}
BENCHMARK(BM_CompositorFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

void BM_CompositorFrameNewLook1080p(benchmark::State& state)
{
    runFrames(state, true);
}
BENCHMARK(BM_CompositorFrameNewLook1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

void BM_TexturedQuad1080p(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = compositorOrSkip(state);
    if (!compositor)
        return;
    const std::shared_ptr<Texture> texture = desktopTexture(compositor->device());
    auto target = RenderTarget::create(compositor->device(), kOutput);
    double drawMs = 0;
    double drawCpuMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processCpuSeconds();
        compositor->device().run([&] {
            RenderPass pass(*target);
            pass.setProgram(compositor->pipeline(Compositor::Pipeline::sprite));
            pass.setRows(spriteUniforms(QRectF(QPointF(0, 0), kOutput), QSizeF(kOutput), 1));
            pass.setTexture(0, *texture);
            pass.drawQuad();
        });
        finishDrawing(compositor->device());
        drawMs += millisecondsSince(start);
        drawCpuMs += (processCpuSeconds() - cpu) * 1e3;
    }
    state.counters["draw_ms"] = benchmark::Counter(drawMs, benchmark::Counter::kAvgIterations);
    state.counters["draw_cpu_ms"] = benchmark::Counter(drawCpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TexturedQuad1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv); // QPainter draws the pointer sprites and the test picture
}
