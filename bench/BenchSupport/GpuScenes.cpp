/*
 * Supplies drawing benchmarks with a compositor, a laid-out frame and a desktop picture to put in
 * it, and a way to wait for the GPU. A frame from paddedFrame() has no video until the caller sets
 * one, for instance from desktopTexture().
 */
#include "GpuScenes.h"

#include "BenchSupport/Recordings.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Render/RenderEngine.h"

#include <epoxy/gl.h>

#include <cmath>

namespace tavrin::bench {

std::shared_ptr<Compositor> compositorOrSkip(benchmark::State& state)
{
    std::shared_ptr<Compositor> compositor = RenderEngine::shared();
    if (!compositor)
        state.SkipWithError("no compositor on this machine");
    return compositor;
}

void finishDrawing(GpuDevice& device)
{
    device.run([] { glFinish(); });
}

CompositorFrame paddedFrame(const RenderSettings& settings, QSize output, QSizeF capture)
{
    CompositorFrame frame;
    frame.settings = settings;
    const double W = output.width();
    const double H = output.height();
    const double m = std::min(W, H);
    const double pad = m * settings.padding;
    const double g = settings.titleBar != TitleBarStyle::none ? 0.024 : 0;
    // The tighter direction decides the scale. The title bar's height is a fraction g of the
    // plate's width, so it counts as extra capture height. With 1920 x 1080 for both sizes,
    // padding 0.1 and no bar, pad is 108 and the scale is min(1704 / 1920, 864 / 1080) = 0.8, a
    // plate of 1536 x 864.
    const double scale
        = std::min((W - 2 * pad) / capture.width(), (H - 2 * pad) / (capture.height() + capture.width() * g));
    const double pw = std::round(capture.width() * scale);
    const double ph = std::round(capture.height() * scale);
    frame.outputSize = QSizeF(output);
    frame.titleBarHeight = g > 0 ? std::max(std::round(g * pw), 14.0) : 0;
    // The plate excludes the title bar: bar and plate are centred as one block, with the bar
    // directly above the plate's top.
    frame.plateRect = QRectF(
        std::round((W - pw) / 2), frame.titleBarHeight + std::round((H - ph - frame.titleBarHeight) / 2), pw, ph);
    frame.cornerRadius = std::min(pw, ph) * settings.cornerRadius;
    frame.shadowBlur = m * settings.shadow.radius;
    frame.shadowOffsetY = m * settings.shadow.offsetY;
    frame.plateScale = scale;
    frame.captureSize = capture;
    frame.zoom = { 1, QPointF(capture.width() / 2, capture.height() / 2) };
    return frame;
}

std::shared_ptr<Texture> desktopTexture(GpuDevice& device, int index)
{
    return Compositor::makeTexture(
        desktopFrame(index).convertToFormat(QImage::Format_ARGB32_Premultiplied), device, false);
}

} // namespace tavrin::bench
