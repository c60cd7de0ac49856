#pragma once

#include "Platform/Camera/SharedCamera.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tavrin {

// The live picture of the chosen camera, for the round previews of the capture interface (the camera chip and
// bubble of the capture bar, the menu panel). Each view registers under its own client name with the camera it
// wants; the session runs at most one camera (the client whose name sorts first wins) and starts, switches or stops
// it whenever the table changes. Cameras are opened through the shared opener, so while a recording records the
// camera the preview shows the very frames it records.
//
// No error reaches the caller: a camera that is not connected or cannot start leaves the preview stopped with no
// frame (the views show their placeholder) until the next change of the table tries again; a camera that goes away
// stops it. frame() is the newest picture; frameChanged is emitted for each new one (at most one waits to be
// shown, so a busy main thread skips frames rather than queueing them). Main thread only.
class CameraPreviewSession : public QObject {
    Q_OBJECT
public:
    // The one session of the process (on the program's shared cameras), made on first use.
    static CameraPreviewSession& shared();

    explicit CameraPreviewSession(CameraOpener opener = sharedQtCameras(), QObject* parent = nullptr);
    ~CameraPreviewSession() override;

    void setClient(const QString& name, const QString& deviceID);
    void removeClient(const QString& name);

    // The camera the preview runs on; nothing when stopped.
    std::optional<QString> runningDevice() const { return m_runningDevice; }
    // The newest picture; null while stopped and before the first frame.
    const QImage& frame() const { return m_frame; }

signals:
    void runningChanged();
    void frameChanged();

private:
    struct Inbox;

    void reconcile();
    void stop();
    void showNewest();

    CameraOpener m_opener;
    QMap<QString, QString> m_clients;
    std::optional<QString> m_runningDevice;
    std::unique_ptr<CameraFeed> m_feed;
    std::shared_ptr<Inbox> m_inbox; // frames from the delivery thread, for the running feed
    QImage m_frame;
};

} // namespace tavrin
