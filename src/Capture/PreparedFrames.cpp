/*
 * Makes the buffers of a recording's first frames ahead of time and hands them over once. The
 * constructor resolves the target and allocates; prepareAhead() runs it on a pool thread and
 * passes the result or the error through a future. The session then asks serves() whether its own
 * resolution still matches, before it takes the grabber and the writer's part.
 */
#include "Capture/PreparedFrames.h"

#include "Capture/CaptureTargetResolver.h"
#include "Capture/RecordingWriter.h"
#include "Platform/X11/ScreenGrabber.h"

#include <QPromise>
#include <QThreadPool>

#include <unistd.h>

namespace tavrin {

PreparedFrames::PreparedFrames(const CaptureTarget& target, const CaptureOptions& options)
{
    const ResolvedTarget resolved
        = CaptureTargetResolver::resolve(target, options, ShareableContent::current(), int64_t(getpid()));
    m_grab = resolved.grab;
    m_pixelSize = resolved.pixelSize;
    // As many segments as the stream keeps alive at most (its queue, the frame delivered, the one grabbed), and
    // as many pictures as the writer's queue may hold: a busy start fills both.
    if (!m_grab.windowId) {
        m_grabber = std::make_unique<ScreenGrabber>();
        m_grabber->prepareFrames(m_grab.area, resolved.configuration.queueDepth + 2);
    }
    m_writer = RecordingWriter::prepare(
        m_pixelSize, resolved.configuration.frameRate, RecordingWriter::kVideoQueueDepth + 2);
}

QFuture<std::shared_ptr<PreparedFrames>> PreparedFrames::prepareAhead(const CaptureTarget& target,
    const CaptureOptions& options)
{
    // Held by a shared pointer because a QPromise can only be moved, while the pool's job must be
    // copyable.
    auto promise = std::make_shared<QPromise<std::shared_ptr<PreparedFrames>>>();
    QFuture<std::shared_ptr<PreparedFrames>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, target, options] {
        try {
            promise->addResult(std::make_shared<PreparedFrames>(target, options));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

PreparedFrames::~PreparedFrames() = default;

bool PreparedFrames::serves(const ResolvedTarget& resolved) const
{
    // An area whose size changed during the countdown fails here, and the session goes on without
    // these buffers.
    return resolved.grab.area == m_grab.area && resolved.grab.windowId == m_grab.windowId
        && resolved.pixelSize == m_pixelSize;
}

std::unique_ptr<ScreenGrabber> PreparedFrames::takeGrabber()
{
    // Moving leaves m_grabber null, so a second call returns null.
    return std::move(m_grabber);
}

RecordingWriter::Prepared PreparedFrames::takeWriterPart()
{
    return std::move(m_writer);
}

} // namespace tavrin
