#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrin::gpu {

// The EGL side the Gpu layer shares between its files (GpuDevice.cpp): an OpenGL core context of version 3.3 or
// later sharing the objects of `share` (or none), EGL_NO_CONTEXT when it cannot be made; and one more user of
// the process's surfaceless display (terminated when its last user releases it). Any thread.
void* createSharedContext(void* display, void* config, void* share);
void* acquireEglDisplay();
void releaseEglDisplay(void* display);

// What the render thread learned about its GL context while setting up; written once before the first job
// runs and constant afterwards, so any thread may read it.
struct ContextInfo {
    QString renderer;
    QString version;
    int maxTextureSize = 0;
    unsigned int vertexArray = 0; // the empty vertex array every draw binds (vertices come from gl_VertexID)
    // The EGL objects of the context (EGLDisplay, EGLConfig, EGLContext), for contexts that share its objects.
    void* eglDisplay = nullptr;
    void* eglConfig = nullptr;
    void* eglContext = nullptr;
};

// The render thread of one GPU device and its queue of jobs: the Gpu layer's own machinery behind GpuDevice,
// Texture, RenderTarget and ShaderProgram (others use GpuDevice). Jobs run one at a time in the order they
// were queued, each on the one thread where the GL context is current. The queue outlives its device for as
// long as an object holds it; after the thread has ended, jobs are refused and releases are dropped (the
// context, and with it every GL name, is gone).
class RenderQueue {
public:
    using Job = std::function<void()>;

    // Starts the thread. setUp runs there first (it makes the context current and fills the info); an
    // exception it throws is rethrown here once the thread has ended. tearDown runs there last.
    static std::shared_ptr<RenderQueue> start(std::function<void(ContextInfo&)> setUp,
                                              std::function<void()> tearDown);
    ~RenderQueue();

    // Queues a job; false (the job is not run) when the thread has ended. Any thread.
    bool enqueue(Job job);
    // Runs a job and waits for it, rethrowing what it throws; inline when called on the render thread (a job
    // may use blocking helpers without deadlock). Throws GpuError(NoDevice) when the thread has ended.
    void runBlocking(const std::function<void()>& job);
    // Frees a GL object: inline on the render thread, else queued; dropped when the thread has ended.
    void release(Job job);

    // Lets the queued jobs finish, runs tearDown and joins the thread. Called from a job (the last holder of a
    // device let go of it on the render thread), it cannot join itself and lets the thread end on its own.
    void stop();

    bool isRenderThread() const noexcept { return std::this_thread::get_id() == m_threadId; }
    // True once the thread has ended (the device's context is gone). Any thread.
    bool hasEnded();
    const ContextInfo& info() const noexcept { return m_info; }

private:
    struct Completion;
    RenderQueue() = default;
    static void threadMain(std::shared_ptr<RenderQueue> self, std::function<void(ContextInfo&)> setUp,
                           std::function<void()> tearDown, std::shared_ptr<Completion> completion);

    // Guarded by m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    bool m_ended = false;

    // Set before the thread runs jobs, constant afterwards.
    std::thread m_thread;
    std::thread::id m_threadId;
    ContextInfo m_info;
};

} // namespace tavrin::gpu
