// The preview's and the exporter's per-frame GPU path at 1080p: upload a frame, draw it into a target of the
// same size, read the target back. Reports milliseconds per frame for each step (wall-clock: the work runs on
// the render thread, not the benchmark's). Also the mip levels a picture's upload makes first.
#include "BenchSupport/BenchMain.h"
#include "BenchSupport/GpuScenes.h"
#include "BenchSupport/Measures.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/MipChain.h"
#include "Platform/Gpu/RenderPass.h"
#include "Platform/Gpu/RenderTarget.h"
#include "Platform/Gpu/ShaderProgram.h"
#include "Platform/Gpu/Texture.h"
#include "Platform/Gpu/UploadContext.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

const QSize kSize(1920, 1080);

const char* const kVertex = R"(#version 330 core
uniform vec4 u_rows[2];
out vec2 v_uv;
void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 pixel = u_rows[0].xy + corner * u_rows[0].zw;
    v_uv = corner;
    gl_Position = vec4(pixel / u_rows[1].xy * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kFragment = R"(#version 330 core
uniform vec4 u_rows[2];
uniform sampler2D u_texture0;
in vec2 v_uv;
out vec4 colour;
void main()
{
    colour = texture(u_texture0, v_uv) * u_rows[1].z;
}
)";

struct Scene {
    GpuDevice device;
    QImage frame;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<RenderTarget> target;
    std::shared_ptr<ShaderProgram> program;
    QImage readBack{kSize, QImage::Format_ARGB32_Premultiplied};

    Scene()
        : frame(kSize, QImage::Format_ARGB32_Premultiplied)
    {
        QLinearGradient gradient(0, 0, kSize.width(), kSize.height());
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        QPainter(&frame).fillRect(frame.rect(), gradient);
        texture = Texture::makeTexture(frame, device, false);
        target = RenderTarget::create(device, kSize);
        program = ShaderProgram::fromSource(device, kVertex, kFragment, Blending::Off, "bench");
    }

    // One draw of the frame over the whole target, waited for to the end (llvmpipe defers the work).
    void draw()
    {
        device.run([this] {
            RenderPass pass(*target);
            pass.setProgram(*program);
            const float record[] = {0, 0, float(kSize.width()), float(kSize.height()),
                                    float(kSize.width()), float(kSize.height()), 1, 0};
            pass.setRows(record);
            pass.setTexture(0, *texture);
            pass.drawQuad();
        });
        finishDrawing(device);
    }
};

Scene& scene()
{
    static Scene shared;
    return shared;
}

void BM_Upload1080p(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.texture->replace(s.frame.constBits(), s.frame.bytesPerLine());
        state.PauseTiming();
        s.draw();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Upload1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through a context of the benchmark's own thread that shares the device's textures, with a draw that
// samples the texture between two uploads (as an export does), so the fences between the two are waited on.
void BM_UploadFromOwnThread1080p(benchmark::State& state)
{
    Scene& s = scene();
    const std::unique_ptr<UploadContext> uploader = UploadContext::create(s.device);
    if (!uploader) {
        state.SkipWithError("no shared context");
        return;
    }
    double uploadMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        uploader->replace(*s.texture, s.frame.constBits(), s.frame.bytesPerLine());
        uploadMs += millisecondsSince(start);
        state.PauseTiming();
        s.draw();
        state.ResumeTiming();
    }
    state.counters["upload_ms"] = benchmark::Counter(uploadMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UploadFromOwnThread1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawAndReadBack1080p(benchmark::State& state)
{
    Scene& s = scene();
    double drawMs = 0;
    double readBackMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        s.draw();
        drawMs += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        s.target->readBack(s.readBack.bits(), s.readBack.bytesPerLine());
        readBackMs += millisecondsSince(start);
    }
    state.counters["draw_ms"] = benchmark::Counter(drawMs, benchmark::Counter::kAvgIterations);
    state.counters["readback_ms"] = benchmark::Counter(readBackMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DrawAndReadBack1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// A screenshot's texture as the screenshots window has it made: queued on the render thread, level 0 uploaded there
// while the smaller levels are averaged beside it, then those uploaded; from the call to the render thread done with
// it, the wait before the shot's first frame can be drawn. An odd-sided area of the screen (1839 × 999).
void BM_ScreenshotTextureQueued(benchmark::State& state)
{
    Scene& s = scene();
    const QImage picture = s.frame.copy(QRect(0, 0, 1839, 999));
    for (auto _ : state) {
        std::shared_ptr<Texture> texture = Texture::makeTextureQueued(picture, s.device, true);
        s.device.run([] {});
        benchmark::DoNotOptimize(texture->glName());
        state.PauseTiming();
        texture.reset();
        s.device.run([] {});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenshotTextureQueued)->Unit(benchmark::kMillisecond)->UseRealTime();

// The levels below a picture's level 0, made on the CPU before a mipmapped upload (a screenshot's, every time one
// is shown): an area of even sides (1840 × 1000) and one of odd sides (1841 × 1001), whose levels take the
// general filter.
void BM_MipChain(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QImage picture = scene().frame.copy(QRect(QPoint(), size));
    const int levels = Texture::fullMipLevelCount(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(MipChain(4, size, picture.constBits(), picture.bytesPerLine(), levels).count());
}
BENCHMARK(BM_MipChain)->Args({ 1840, 1000 })->Args({ 1841, 1001 })->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv); // QPainter needs it for the test frame
}
