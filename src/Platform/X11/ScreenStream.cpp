/*
 * Carries frames from a timed grab thread through a bounded queue to a handler on a second thread.
 * Each tick picks up waiting exclusion changes, grabs the target and queues the result; the
 * delivery thread takes frames out oldest first. One mutex guards the queue, flags, counts and
 * waiting changes, while grabs and handler calls run outside it. The first grab error ends
 * grabbing for good.
 */
#include "Platform/X11/ScreenStream.h"

#include "Platform/X11/TickThread.h"
#include "Platform/X11/X11Connection.h"
#include "Support/Error.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrin {

struct ScreenStream::Private {
    // A null grabber makes the stream open its own. The depth is raised to at least 1, since with
    // 0 the full-queue test would drop each frame.
    Private(std::unique_ptr<ScreenGrabber> grabber, GrabTarget target, FrameHandler handler, int queueDepth)
        : grabber(grabber ? std::move(grabber) : std::make_unique<ScreenGrabber>())
        , target(std::move(target))
        , handler(std::move(handler))
        , queueDepth(size_t(std::max(1, queueDepth)))
    {
    }

    const std::unique_ptr<ScreenGrabber> grabber; // grab thread only, once started
    const GrabTarget target;
    const FrameHandler handler;
    const size_t queueDepth;
    FailureHandler failureHandler; // set before start, then read on the grab thread only
    std::unique_ptr<TickThread> grabThread;
    std::thread deliveryThread;

    // Shared between the grab thread, the delivery thread and the owner.
    struct Shared {
        std::deque<std::unique_ptr<CapturedFrame>> queue;
        bool stopping = false;
        bool failed = false;
        QString failure;
        std::optional<QList<uint32_t>> newExclusions;
        // The outer optional says whether a change is waiting, the inner one is the new value: an
        // inner nullopt ends the exclusion by process.
        std::optional<std::optional<int64_t>> newExcludedProcess;
        Counts counts;
    };
    mutable std::mutex lock;
    std::condition_variable frameReady;
    Shared shared; // guarded by lock

    void grabOnce()
    {
        std::optional<QList<uint32_t>> exclusions;
        std::optional<std::optional<int64_t>> excludedProcess;
        {
            std::lock_guard guard(lock);
            // Ticks go on after a failure but end here; start() does not reset the flag.
            if (shared.failed)
                return;
            // Swapping takes the change and leaves none waiting, so each is applied once. Of
            // several set between two ticks, the last counts.
            exclusions.swap(shared.newExclusions);
            excludedProcess.swap(shared.newExcludedProcess);
        }
        std::optional<CapturedFrame> frame;
        try {
            if (exclusions)
                grabber->setExcludedWindows(*exclusions);
            if (excludedProcess)
                grabber->setExcludedProcess(*excludedProcess);
            frame = target.windowId ? grabber->grabWindow(target.windowId) : grabber->grabArea(target.area);
        } catch (const Error& error) {
            qCWarning(x11Log) << "grabbing stopped:" << error.message() << error.detail();
            {
                std::lock_guard guard(lock);
                shared.failed = true;
                shared.failure = error.message();
            }
            // Called with the lock released, so the handler may call failure() or counts(). It
            // must not call stop(), which would join the thread it runs on.
            if (failureHandler)
                failureHandler(error.message());
            return;
        }
        {
            std::lock_guard guard(lock);
            if (!frame) {
                ++shared.counts.missed;
                return;
            }
            ++shared.counts.grabbed;
            // The new frame gives way, not the queued ones. With depth 3 and three frames waiting,
            // a fourth raises both grabbed and dropped.
            if (shared.queue.size() >= queueDepth) {
                ++shared.counts.dropped;
                return;
            }
            shared.queue.push_back(std::make_unique<CapturedFrame>(std::move(*frame)));
        }
        frameReady.notify_one();
    }

    void deliver()
    {
        nameCurrentThread("tavrin.frames");
        for (;;) {
            std::unique_ptr<CapturedFrame> frame;
            {
                std::unique_lock guard(lock);
                // The condition is tested under the lock before sleeping, so a frame queued or a
                // stop requested earlier is not missed.
                frameReady.wait(guard, [this] { return shared.stopping || !shared.queue.empty(); });
                if (shared.stopping)
                    return;
                frame = std::move(shared.queue.front());
                shared.queue.pop_front();
                ++shared.counts.delivered;
            }
            // The lock is free here, so grabs continue during a slow handler. Its frame has left
            // the queue, so queueDepth more can wait behind it.
            handler(std::move(frame));
        }
    }
};

ScreenStream::ScreenStream(GrabTarget target, double framesPerSecond, FrameHandler handler, int queueDepth)
    : ScreenStream(nullptr, std::move(target), framesPerSecond, std::move(handler), queueDepth)
{
}

ScreenStream::ScreenStream(std::unique_ptr<ScreenGrabber> grabber, GrabTarget target, double framesPerSecond,
    FrameHandler handler, int queueDepth)
    : d(std::make_unique<Private>(std::move(grabber), std::move(target), std::move(handler), queueDepth))
{
    d->grabThread = std::make_unique<TickThread>("tavrin.grab", framesPerSecond, [p = d.get()] { p->grabOnce(); });
}

ScreenStream::~ScreenStream()
{
    stop();
}

bool ScreenStream::usesSharedMemory() const
{
    return d->grabber->usesSharedMemory();
}

void ScreenStream::setExcludedWindows(const QList<uint32_t>& windowIds)
{
    std::lock_guard guard(d->lock);
    d->shared.newExclusions = windowIds;
}

void ScreenStream::setExcludedProcess(std::optional<int64_t> processId)
{
    std::lock_guard guard(d->lock);
    d->shared.newExcludedProcess = processId;
}

void ScreenStream::setFailureHandler(FailureHandler handler)
{
    d->failureHandler = std::move(handler);
}

void ScreenStream::start()
{
    if (d->deliveryThread.joinable())
        return;
    {
        std::lock_guard guard(d->lock);
        // Left true from an earlier stop(), this would make the new delivery thread return at
        // once.
        d->shared.stopping = false;
    }
    d->deliveryThread = std::thread([p = d.get()] { p->deliver(); });
    d->grabThread->start();
}

void ScreenStream::stop()
{
    // The grab thread is joined first, so no frame can enter the queue after it is cleared below.
    // Frames cleared there stay in grabbed but count as neither delivered nor dropped.
    d->grabThread->stop();
    {
        std::lock_guard guard(d->lock);
        d->shared.stopping = true;
        d->shared.queue.clear();
    }
    d->frameReady.notify_all();
    if (d->deliveryThread.joinable())
        d->deliveryThread.join();
}

ScreenStream::Counts ScreenStream::counts() const
{
    std::lock_guard guard(d->lock);
    return d->shared.counts;
}

QString ScreenStream::failure() const
{
    std::lock_guard guard(d->lock);
    return d->shared.failure;
}

} // namespace tavrin
