/*
 * Keeps at most one camera feed running for a table of named clients and publishes its newest
 * picture. Changes to the table go through reconcile(), which stops the old feed before opening
 * the wanted one. Frames pass from the delivery thread through a locked Inbox to showNewest() by
 * queued calls. The Inbox pointer also identifies the feed: a queued call whose inbox is no longer
 * m_inbox does nothing.
 */
#include "Capture/CameraPreviewSession.h"

#include "Support/Log.h"

#include <QPointer>

namespace tavrin {

// The newest frame of the running feed, handed from the delivery thread to the main thread. A new feed gets a new
// inbox, so frames of a stopped one never show.
struct CameraPreviewSession::Inbox {
    std::mutex lock;
    QImage newest; // guarded by lock
    bool posted = false; // a showNewest() is on its way; guarded by lock
};

CameraPreviewSession& CameraPreviewSession::shared()
{
    static CameraPreviewSession* session = new CameraPreviewSession; // lives as long as the process
    return *session;
}

CameraPreviewSession::CameraPreviewSession(CameraOpener opener, QObject* parent)
    : QObject(parent)
    , m_opener(std::move(opener))
{
}

CameraPreviewSession::~CameraPreviewSession()
{
    // Stops the feed directly, not through stop(), so no signal is emitted during destruction.
    if (m_feed)
        m_feed->stop();
}

void CameraPreviewSession::setClient(const QString& name, const QString& deviceID)
{
    m_clients.insert(name, deviceID);
    reconcile();
}

void CameraPreviewSession::removeClient(const QString& name)
{
    m_clients.remove(name);
    reconcile();
}

void CameraPreviewSession::reconcile()
{
    if (m_clients.isEmpty()) {
        stop();
        return;
    }
    // QMap sorts by key: with "a" wanting camera X and "b" wanting Y, X runs, and removing "a"
    // switches to Y.
    const QString wanted = m_clients.first();
    // After a failed start m_runningDevice is empty and equals no device, so the next change of
    // the table tries again.
    if (m_runningDevice == wanted)
        return;
    stop();
    auto inbox = std::make_shared<Inbox>();
    QPointer<CameraPreviewSession> self(this);
    try {
        std::unique_ptr<CameraFeed> feed = m_opener(wanted);
        feed->start(
            [inbox, self](CameraFrame&& frame) {
                {
                    std::lock_guard guard(inbox->lock);
                    inbox->newest = std::move(frame.image);
                    // If a call is already waiting, it will pick up this newer picture: three
                    // frames before it runs lead to one showNewest() with the third.
                    if (std::exchange(inbox->posted, true))
                        return;
                }
                QMetaObject::invokeMethod(
                    self,
                    [self, inbox] {
                        if (self && self->m_inbox == inbox)
                            self->showNewest();
                    },
                    Qt::QueuedConnection);
            },
            [inbox, self, wanted] {
                QMetaObject::invokeMethod(
                    self,
                    [self, inbox, wanted] {
                        if (self && self->m_inbox == inbox) {
                            qCInfo(log::camera).noquote() << "the previewed camera went away:" << wanted;
                            // The client table is left alone, so a later setClient() or
                            // removeClient() can start the camera again.
                            self->stop();
                        }
                    },
                    Qt::QueuedConnection);
            });
        m_feed = std::move(feed);
    } catch (const CameraError& error) {
        qCInfo(log::camera).noquote() << "no camera preview:" << error.message() << error.detail();
        return;
    }
    // Callbacks fired during start() are only queued, so they run after this assignment and find
    // their inbox current.
    m_inbox = std::move(inbox);
    m_runningDevice = wanted;
    emit runningChanged();
}

void CameraPreviewSession::stop()
{
    if (m_feed) {
        m_feed->stop();
        m_feed.reset();
    }
    // Calls still queued for the old feed no longer match once this is reset.
    m_inbox.reset();
    if (!m_frame.isNull()) {
        m_frame = QImage();
        emit frameChanged();
    }
    if (m_runningDevice) {
        m_runningDevice.reset();
        emit runningChanged();
    }
}

void CameraPreviewSession::showNewest()
{
    if (!m_inbox)
        return;
    QImage newest;
    {
        std::lock_guard guard(m_inbox->lock);
        // Taking the picture and clearing posted under one lock ensures that a frame arriving
        // afterwards posts a new call.
        newest = std::exchange(m_inbox->newest, QImage());
        m_inbox->posted = false;
    }
    if (newest.isNull())
        return;
    m_frame = std::move(newest);
    emit frameChanged();
}

} // namespace tavrin
