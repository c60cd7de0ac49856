// One output frame of a recording at 1080p through the compositor, as the preview and the exporters draw it:
// gradient background, padded plate with rounded corners and shadow, light title bar, zoom, a click ripple and
// the pointer, read back to memory. 300 frames with the zoom, pointer and ripple moving; reports milliseconds
// per frame for the drawing (waited for to the end, since the GL driver defers work) and for the read-back.
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>

using namespace tavrin;

namespace
{

const QSize kOutput(1920, 1080);
const QSizeF kCapture(1920, 1080);

QImage desktopPicture()
{
    QImage image(kCapture.toSize(), QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(0, 0, kCapture.width(), kCapture.height());
    gradient.setColorAt(0, QColor(245, 246, 250));
    gradient.setColorAt(1, QColor(200, 210, 230));
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(0, 0, 380, 1080, QColor(232, 234, 240));
    for (int y = 60; y < 1040; y += 36)
        painter.fillRect(440, y, 300 + (y * 7) % 900, 14, QColor(60 + y % 90, 70, 110));
    return image;
}

// The frame's geometry for the default padding (0.1) with a title bar, as the composition layout makes it.
CompositorFrame sceneFrame()
{
    CompositorFrame frame;
    frame.settings.titleBar = TitleBarStyle::light;
    const double W = kOutput.width();
    const double H = kOutput.height();
    const double m = std::min(W, H);
    const double pad = m * frame.settings.padding;
    const double g = 0.024;
    const double scale
        = std::min((W - 2 * pad) / kCapture.width(), (H - 2 * pad) / (kCapture.height() + kCapture.width() * g));
    const double pw = std::round(kCapture.width() * scale);
    const double ph = std::round(kCapture.height() * scale);
    frame.outputSize = QSizeF(kOutput);
    frame.titleBarHeight = std::max(std::round(g * pw), 14.0);
    frame.plateRect = QRectF(
        std::round((W - pw) / 2), frame.titleBarHeight + std::round((H - ph - frame.titleBarHeight) / 2), pw, ph);
    frame.cornerRadius = std::min(pw, ph) * frame.settings.cornerRadius;
    frame.shadowBlur = m * frame.settings.shadow.radius;
    frame.shadowOffsetY = m * frame.settings.shadow.offsetY;
    frame.plateScale = scale;
    frame.captureSize = kCapture;
    frame.captureScale = 2;
    frame.settings.camera.enabled = false;
    if (qEnvironmentVariableIsSet("NOSHADOW"))
        frame.shadowBlur = 0;
    if (qEnvironmentVariableIsSet("NOPOINTER"))
        frame.settings.cursor.enabled = false;
    if (qEnvironmentVariableIsSet("NOBG"))
        frame.settings.background = BackgroundStyle::None{};
    return frame;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_CompositorFrame1080p(benchmark::State& state)
{
    const std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    if (!compositor) {
        state.SkipWithError("no compositor on this machine");
        return;
    }
    CompositorFrame frame = sceneFrame();
    frame.video = Compositor::makeTexture(desktopPicture(), compositor->device(), false);
    auto target = RenderTarget::create(compositor->device(), kOutput);
    QImage pixels(kOutput, QImage::Format_ARGB32_Premultiplied);

    double drawMs = 0;
    double readBackMs = 0;
    int index = 0;
    for (auto _ : state) {
        const double t = index++ / 60.0;
        frame.time = t;
        frame.zoom = {1.6 + 0.3 * std::sin(t), QPointF(900 + 200 * std::cos(t), 500 + 100 * std::sin(t))};
        frame.pointer = QPointF(900 + 250 * std::cos(t * 1.3), 500 + 150 * std::sin(t * 1.7));
        frame.clicks = {{std::floor(t * 2) / 2, *frame.pointer, false}};

        auto start = std::chrono::steady_clock::now();
        compositor->render(frame, *target);
        compositor->device().run([] { glFinish(); });
        drawMs += millisecondsSince(start);

        start = std::chrono::steady_clock::now();
        target->readBack(pixels.bits(), pixels.bytesPerLine());
        readBackMs += millisecondsSince(start);
    }
    state.counters["draw_ms"] = benchmark::Counter(drawMs, benchmark::Counter::kAvgIterations);
    state.counters["readback_ms"] = benchmark::Counter(readBackMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CompositorFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // QPainter draws the pointer sprites and the test picture
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
