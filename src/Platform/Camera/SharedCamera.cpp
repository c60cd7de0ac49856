/*
 * Lets several feeds take frames from one opened camera. The opener keeps a table of weak pointers
 * by device ID, so a request either joins the source still alive for that ID or opens the camera
 * anew. A feed holds its source and registers its handlers there under its own address; the first
 * to register starts the camera, the last to leave stops it.
 */
#include "Platform/Camera/SharedCamera.h"

#include <QHash>

#include <mutex>

namespace tavrin {

namespace {

// One opened camera and the feeds that take its frames.
class Source : public std::enable_shared_from_this<Source> {
public:
    explicit Source(std::unique_ptr<CameraFeed> camera)
        : m_camera(std::move(camera))
    {
    }

    struct Taker {
        CameraFeed::FrameHandler frames;
        CameraFeed::LossHandler lost;
    };

    void add(const void* feed, Taker taker)
    {
        std::unique_lock guard(m_lock);
        const bool first = m_takers.isEmpty();
        m_takers.insert(feed, std::move(taker));
        if (!first)
            return;
        // The lock is free while the camera starts: deliver() and lose() take it too, so a handler
        // called from within start() would deadlock.
        guard.unlock();
        // Frames go to the takers of the moment; the source lives while the camera delivers.
        std::weak_ptr<Source> weak = weak_from_this();
        try {
            m_camera->start(
                [weak](CameraFrame&& frame) {
                    if (const auto self = weak.lock())
                        self->deliver(frame);
                },
                [weak] {
                    if (const auto self = weak.lock())
                        self->lose();
                });
        } catch (...) {
            // Without this the next add() would find a taker in the table and not start the
            // camera.
            std::lock_guard again(m_lock);
            m_takers.remove(feed);
            throw;
        }
    }

    void remove(const void* feed)
    {
        std::unique_lock guard(m_lock);
        // Nothing removed means the feed was not in the table, for instance because lose() had
        // emptied it; the camera is then not stopped here.
        if (!m_takers.remove(feed) || !m_takers.isEmpty())
            return;
        guard.unlock();
        m_camera->stop();
    }

private:
    // Handlers run under m_lock, so a feed gets no more frames once its remove() has returned. A
    // frame handler must not start or stop a feed of this source, as the mutex is not recursive.
    void deliver(const CameraFrame& frame)
    {
        std::lock_guard guard(m_lock);
        for (const Taker& taker : std::as_const(m_takers))
            if (taker.frames)
                taker.frames(CameraFrame(frame));
    }

    void lose()
    {
        QHash<const void*, Taker> takers;
        {
            std::lock_guard guard(m_lock);
            // With the table emptied first, the handlers run without the lock and the next add()
            // counts as the first again.
            takers.swap(m_takers);
        }
        for (const Taker& taker : std::as_const(takers))
            if (taker.lost)
                taker.lost();
    }

    std::unique_ptr<CameraFeed> m_camera;
    std::mutex m_lock;
    QHash<const void*, Taker> m_takers; // guarded by m_lock
};

class SharedFeed : public CameraFeed {
public:
    explicit SharedFeed(std::shared_ptr<Source> source)
        : m_source(std::move(source))
    {
    }
    ~SharedFeed() override { stop(); }

    void start(FrameHandler frames, LossHandler lost) override
    {
        stop();
        m_source->add(this, { std::move(frames), std::move(lost) });
        // Stays false when add() throws, so stop() has nothing to undo.
        m_started = true;
    }

    void stop() override
    {
        if (std::exchange(m_started, false))
            m_source->remove(this);
    }

private:
    std::shared_ptr<Source> m_source;
    bool m_started = false;
};

struct Registry {
    CameraOpener opener;
    std::mutex lock;
    QHash<QString, std::weak_ptr<Source>> sources; // guarded by lock
};

} // namespace

CameraOpener sharingOpener(CameraOpener opener)
{
    auto registry = std::make_shared<Registry>();
    registry->opener = std::move(opener);
    return [registry](const QString& deviceID) -> std::unique_ptr<CameraFeed> {
        // Held while the camera is opened, so two simultaneous requests for one ID cannot open it
        // twice.
        std::lock_guard guard(registry->lock);
        std::shared_ptr<Source> source = registry->sources.value(deviceID).lock();
        if (!source) {
            source = std::make_shared<Source>(registry->opener(deviceID));
            registry->sources.insert(deviceID, source);
        }
        return std::make_unique<SharedFeed>(std::move(source));
    };
}

const CameraOpener& sharedQtCameras()
{
    static const CameraOpener opener = sharingOpener(openQtCamera);
    return opener;
}

} // namespace tavrin
