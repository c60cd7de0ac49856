#pragma once

#include "Support/Error.h"

#include <QCamera>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace tavrin {

// A failure to open a camera; message() is the sentence for the user.
class CameraError : public Error {
public:
    enum class Kind {
        cannotConfigure, // "Could not start the camera: " + the reason
        deviceUnavailable, // "That camera is no longer available."
    };
    explicit CameraError(Kind kind, const QString& reason = {}, QString detail = {});
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// One picture from a camera, stamped on the capture clock (monotonicSeconds) when it reached the program.
struct CameraFrame {
    QImage image; // any 32-bit RGB format (ARGB32, RGB32, premultiplied): the bytes are B G R x
    double time = 0;
};

// The one way camera pictures enter the program: a camera that has been opened delivers its frames through
// this interface until it is stopped. The real camera (openQtCamera) and a test that feeds frames directly
// both stand behind it, so what a frame goes through afterwards is the same.
class CameraFeed {
public:
    // Called for each frame, one at a time, on the feed's delivery thread (the main thread for a real camera);
    // it must return quickly.
    using FrameHandler = std::function<void(CameraFrame&&)>;
    // Called once, on the delivery thread, when the camera goes away while it runs (unplugged, taken by the
    // driver); no frame follows.
    using LossHandler = std::function<void()>;

    virtual ~CameraFeed() = default;
    // Starts delivering. Throws CameraError(cannotConfigure) when the camera does not start.
    virtual void start(FrameHandler frames, LossHandler lost) = 0;
    // Stops delivering: no handler runs after it returns. Safe twice and before start().
    virtual void stop() = 0;
};

// Opens a camera by its device id, ready to start; throws CameraError(deviceUnavailable) when no such camera
// is connected, CameraError(cannotConfigure) when it cannot be opened.
using CameraOpener = std::function<std::unique_ptr<CameraFeed>(const QString& deviceID)>;

// What a camera that Qt would not start says to the user, from Qt's error kind and description and whether the
// camera is still among the system's video inputs: a camera that is gone is deviceUnavailable; otherwise the
// reason is "the camera is in use by another program" when the description tells of a busy device, else the
// description itself ("the camera gave no reason" when Qt gave none, or reported no error at all).
CameraError cameraStartError(QCamera::Error error, const QString& description, bool connected);

// The camera through Qt Multimedia (QCamera, QMediaCaptureSession, QVideoSink), asking for 1280 x 720. Any
// thread: the Qt objects are made and live on the application's main thread, which must be turning its
// event loop (the calling thread waits for it); frames are delivered there.
std::unique_ptr<CameraFeed> openQtCamera(const QString& deviceID);

} // namespace tavrin
