#pragma once

// The GPU side of the drawing benchmarks: the application's compositor, frames laid out as the composition
// layout lays them out, and waiting for the driver's deferred work.

#include "Render/Compositor.h"
#include "Render/CompositorFrame.h"

#include <QSize>
#include <QSizeF>

#include <benchmark/benchmark.h>

#include <memory>

namespace tavrin::bench {

// The application's compositor; without one the benchmark is skipped with an error and null comes back.
std::shared_ptr<Compositor> compositorOrSkip(benchmark::State& state);

// Waits until the GL driver finished everything queued on the device so far (llvmpipe defers drawing until
// something needs its result), so the time of a draw includes the drawing.
void finishDrawing(GpuDevice& device);

// A frame of `output` pixels showing a capture of `capture` pixels with the settings' padding, corner radius,
// shadow and title bar placed as the composition layout places them. No textures, zoom 1.
CompositorFrame paddedFrame(const RenderSettings& settings, QSize output, QSizeF capture);

// Frame `index` of the 1920 x 1080 desktop recording (Recordings.h) as a texture on the device.
std::shared_ptr<Texture> desktopTexture(GpuDevice& device, int index = 0);

} // namespace tavrin::bench
