#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tavrin {

namespace gpu {
class RenderQueue;
}

// The one GPU device of the program: an EGL display on the surfaceless platform (no window system needed)
// and one OpenGL context (3.3 core or a later core version), current on a render thread the device owns.
//
// Threading: every GL call runs on the render thread, as a job. Jobs from any number of threads are run one
// at a time in the order they arrive (the device's one command queue); a job sees the GL context in whatever
// state the previous job left it, so it binds everything it uses (RenderPass does that for drawing). The
// Texture, RenderTarget and ShaderProgram functions that touch GL queue their own jobs and may be called
// from any thread, inside a job too.
//
// Conventions every shader and every caller follows (details in RenderPass.h and ShaderProgram.h):
// - Images are BGRA8 in memory (QImage::Format_ARGB32_Premultiplied), premultiplied alpha, no sRGB decoding,
//   row 0 at the top.
// - Texture coordinate v = 0 is the top row of every texture, uploaded or rendered.
// - Positions are pixels with a top-left origin; a vertex shader maps pixel p of an output of size s to
//   clip space as (p / s) * 2 - 1 for both axes, with no y negation. Rendering is thus "upside down" in GL's
//   terms, so that framebuffer row 0 is the image's top row and read-back comes out top-down without a flip;
//   gl_FragCoord.xy is the pixel position from the top-left.
class GpuDevice {
public:
    // Sets up the display and the context on a new render thread. Throws GpuError(NoDevice), with EGL's or
    // GL's complaint as the detail, when that is impossible.
    GpuDevice();
    // Runs the jobs already queued, destroys the context (every GL object dies with it; objects still held
    // elsewhere become inert) and joins the render thread. When a job destroys the device (its last holder let
    // go of it there), the thread cannot join itself: it ends on its own once that job returns.
    ~GpuDevice();

    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // Queues a job and returns its future: the job's result, or the exception it threw. A job whose future
    // was cancelled before it started is skipped. Any thread; a job may submit others (they run after it).
    template <class F>
    auto submit(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>&>>;

    // Runs a job and waits for it: its result, or its exception rethrown. Inside a job it runs at once.
    template <class F>
    auto run(F&& job) -> std::invoke_result_t<F&>;

    // True on the render thread, that is inside a job.
    bool isRenderThread() const noexcept;

    // The GL driver's names ("llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6").
    QString renderer() const;
    QString glVersion() const;
    // Whether the driver draws on the processor (Mesa's llvmpipe, softpipe or swrast) rather than a GPU.
    bool isSoftwareRenderer() const;
    // The largest width or height of a texture or render target, in pixels.
    int maxTextureSize() const;

private:
    friend class Texture;
    friend class RenderTarget;
    friend class ShaderProgram;
    friend class UploadContext;

    bool enqueue(std::function<void()> job);
    void runBlocking(const std::function<void()>& job);
    static std::exception_ptr shutDownError();

    std::shared_ptr<gpu::RenderQueue> m_queue;
};

template <class F>
auto GpuDevice::submit(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>&>>
{
    using Result = std::invoke_result_t<std::decay_t<F>&>;
    auto promise = std::make_shared<QPromise<Result>>();
    // std::function needs a copyable callable; the job itself may be move-only.
    auto callable = std::make_shared<std::decay_t<F>>(std::forward<F>(job));
    QFuture<Result> future = promise->future();
    promise->start();
    const bool queued = enqueue([promise, callable] {
        if (!promise->isCanceled()) {
            try {
                if constexpr (std::is_void_v<Result>)
                    (*callable)();
                else
                    promise->addResult((*callable)());
            } catch (...) {
                promise->setException(std::current_exception());
            }
        }
        promise->finish();
    });
    if (!queued) {
        promise->setException(shutDownError());
        promise->finish();
    }
    return future;
}

template <class F>
auto GpuDevice::run(F&& job) -> std::invoke_result_t<F&>
{
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        runBlocking([&job] { job(); });
    } else {
        std::optional<Result> result;
        runBlocking([&job, &result] { result.emplace(job()); });
        return std::move(*result);
    }
}

} // namespace tavrin
