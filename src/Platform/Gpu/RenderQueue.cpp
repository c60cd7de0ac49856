#include "Platform/Gpu/RenderQueue.h"

#include "Platform/Gpu/GpuError.h"
#include "Support/Log.h"

#include <pthread.h>

namespace tavrin::gpu {

// A one-shot signal from the render thread to a waiting caller, carrying an exception or nothing. Built on a
// mutex and a condition variable rather than std::promise, whose wait ThreadSanitizer cannot follow (libstdc++
// 12 waits on a futex inside the uninstrumented library), so the layer stays clean under TSan.
struct RenderQueue::Completion {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr error;

    // Notifies under the lock: the waiter may destroy the completion as soon as it can take the lock again.
    void finish(std::exception_ptr failure = nullptr)
    {
        std::lock_guard lock(mutex);
        done = true;
        error = std::move(failure);
        changed.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return done; });
        if (error)
            std::rethrow_exception(error);
    }
};

std::shared_ptr<RenderQueue> RenderQueue::start(std::function<void(ContextInfo&)> setUp,
                                                std::function<void()> tearDown)
{
    std::shared_ptr<RenderQueue> queue(new RenderQueue);
    auto completion = std::make_shared<Completion>();
    queue->m_thread = std::thread(threadMain, queue, std::move(setUp), std::move(tearDown), completion);
    try {
        completion->wait();
    } catch (...) {
        queue->m_thread.join();
        throw;
    }
    return queue;
}

RenderQueue::~RenderQueue()
{
    // Only reached once the thread has ended (it holds the queue while it runs), or when stop() had to leave it
    // to end on its own.
    if (m_thread.joinable())
        m_thread.detach();
}

void RenderQueue::threadMain(std::shared_ptr<RenderQueue> self, std::function<void(ContextInfo&)> setUp,
                             std::function<void()> tearDown, std::shared_ptr<Completion> completion)
{
    pthread_setname_np(pthread_self(), "tavrin-gpu");
    self->m_threadId = std::this_thread::get_id();
    try {
        setUp(self->m_info);
    } catch (...) {
        {
            std::lock_guard lock(self->m_mutex);
            self->m_ended = true;
        }
        completion->finish(std::current_exception());
        return;
    }
    completion->finish();
    completion.reset();

    for (;;) {
        Job job;
        {
            std::unique_lock lock(self->m_mutex);
            self->m_wake.wait(lock, [&] { return self->m_stopping || !self->m_jobs.empty(); });
            if (self->m_jobs.empty()) {
                self->m_ended = true;
                break;
            }
            job = std::move(self->m_jobs.front());
            self->m_jobs.pop_front();
        }
        // Jobs made by submit() and runBlocking() carry their exceptions to their callers; this only catches
        // what a release throws.
        try {
            job();
        } catch (const std::exception& e) {
            qCWarning(log::gpu) << "A GPU job failed:" << e.what();
        } catch (...) {
            qCWarning(log::gpu) << "A GPU job failed.";
        }
    }
    tearDown();
}

bool RenderQueue::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void RenderQueue::runBlocking(const std::function<void()>& job)
{
    if (isRenderThread()) {
        job();
        return;
    }
    Completion done;
    const bool queued = enqueue([&job, &done] {
        try {
            job();
            done.finish();
        } catch (...) {
            done.finish(std::current_exception());
        }
    });
    if (!queued)
        throw GpuError(GpuError::Kind::NoDevice, QStringLiteral("The GPU device has shut down."));
    done.wait();
}

void RenderQueue::release(Job job)
{
    if (isRenderThread())
        job();
    else
        enqueue(std::move(job));
}

void RenderQueue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (!m_thread.joinable())
        return;
    if (isRenderThread())
        m_thread.detach();
    else
        m_thread.join();
}

bool RenderQueue::hasEnded()
{
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

} // namespace tavrin::gpu
