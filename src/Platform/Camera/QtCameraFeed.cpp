/*
 * Runs a camera through Qt Multimedia and hands its pictures to the caller's handlers.
 * openQtCamera() only finds the device; start() stores the handlers and has open() build the Qt
 * objects on the main thread, where close() also destroys them. Frames go from the sink to the
 * frame handler, while errors and unplugging go to lose(). The handlers are the state shared
 * between threads, under m_lock.
 */
#include "Platform/Camera/CameraFeed.h"

#include "Support/ApplicationThread.h"
#include "Support/Clock.h"
#include "Support/Log.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <exception>
#include <mutex>

namespace tavrin {

namespace {

QString sentence(CameraError::Kind kind, const QString& reason)
{
    if (kind == CameraError::Kind::deviceUnavailable)
        return QStringLiteral("That camera is no longer available.");
    return QStringLiteral("Could not start the camera: ") + reason;
}

// Runs work on the main thread and waits for it; its exception is rethrown here.
void onMainThread(const std::function<void()>& work)
{
    // A false result means the work could not be run there; it becomes an ordinary camera error,
    // which start() passes on and stop() swallows.
    if (!runOnApplicationThread(work))
        throw CameraError(CameraError::Kind::cannotConfigure, QStringLiteral("the program has no event loop"));
}

// The format nearest 1280 x 720 by area, the faster of two alike.
QCameraFormat preferredFormat(const QCameraDevice& device)
{
    QCameraFormat best;
    double bestDistance = 0;
    for (const QCameraFormat& format : device.videoFormats()) {
        const QSize size = format.resolution();
        const double distance = std::abs(double(size.width()) * size.height() - 1280.0 * 720.0);
        // The goal is 921600 pixels: 640 x 480 is 614400 away and 1920 x 1080 is 1152000 away, so
        // the smaller one wins. A device that lists no formats gives a null format, and open()
        // then leaves Qt's default.
        if (best.isNull() || distance < bestDistance
            || (distance == bestDistance && format.maxFrameRate() > best.maxFrameRate())) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

class QtCameraFeed : public CameraFeed {
public:
    explicit QtCameraFeed(QCameraDevice device)
        : m_device(std::move(device))
    {
    }

    ~QtCameraFeed() override { stop(); }

    void start(FrameHandler frames, LossHandler lost) override
    {
        // Ends an earlier run first, so its objects and handlers are gone before the new handlers
        // are stored.
        stop();
        {
            std::lock_guard guard(m_lock);
            m_frames = std::move(frames);
            m_lost = std::move(lost);
        }
        onMainThread([this] { open(); });
    }

    void stop() override
    {
        {
            // A frame handler runs with this lock held, so stop() waits here for one in progress,
            // and later frames find no handler.
            std::lock_guard guard(m_lock);
            m_frames = nullptr;
            m_lost = nullptr;
        }
        // A feed that never started, or failed to, needs no trip to the main thread and so no
        // event loop.
        if (!m_camera)
            return;
        // The destructor calls stop(), and an exception leaving it would end the program.
        try {
            onMainThread([this] { close(); });
        } catch (const CameraError&) {
            // The application is gone with its objects.
        }
    }

private:
    // Main thread.
    void open()
    {
        m_camera = std::make_unique<QCamera>(m_device);
        const QCameraFormat format = preferredFormat(m_device);
        if (!format.isNull())
            m_camera->setCameraFormat(format);
        m_sink = std::make_unique<QVideoSink>();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setCamera(m_camera.get());
        m_session->setVideoSink(m_sink.get());
        // The connections capture this; their context objects are destroyed in close(), which ends
        // the connections too.
        QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this](const QVideoFrame& frame) {
            // Stamped before waiting for the lock and converting the picture, so neither delays
            // the time.
            CameraFrame picture { QImage(), monotonicSeconds() };
            std::lock_guard guard(m_lock);
            // The handler is called under m_lock, which is not recursive: it must not call start()
            // or stop() on this feed.
            if (!m_frames || !frame.isValid())
                return;
            picture.image = frame.toImage().convertToFormat(QImage::Format_RGB32);
            if (!picture.image.isNull())
                m_frames(std::move(picture));
        });
        QObject::connect(
            m_camera.get(), &QCamera::errorOccurred, m_camera.get(), [this](QCamera::Error, const QString& text) {
                qCWarning(log::camera).noquote() << "camera stopped:" << text;
                lose();
            });
        m_devices = std::make_unique<QMediaDevices>();
        QObject::connect(m_devices.get(), &QMediaDevices::videoInputsChanged, m_camera.get(), [this] {
            // The signal comes for any change of the inputs, so another camera being plugged in
            // must not count as a loss.
            if (!QMediaDevices::videoInputs().contains(m_device))
                lose();
        });
        m_camera->start();
        if (m_camera->error() != QCamera::NoError) {
            // Built before close(), which destroys the camera that the error text is read from.
            const CameraError failure = cameraStartError(
                m_camera->error(), m_camera->errorString(), QMediaDevices::videoInputs().contains(m_device));
            close();
            throw failure;
        }
    }

    void lose()
    {
        // One unplugging can arrive both as an error and as a change of the inputs. Swapping the
        // handler out makes the second report find nothing, so the owner hears of it once. The
        // camera objects stay until stop().
        LossHandler lost;
        {
            std::lock_guard guard(m_lock);
            m_frames = nullptr;
            std::swap(lost, m_lost);
        }
        // Called after the lock is released, so a handler that reaches a method taking m_lock does
        // not wait for itself.
        if (lost)
            lost();
    }

    void close()
    {
        if (m_camera)
            m_camera->stop();
        // The session goes before the sink and the camera it refers to. Resetting null pointers
        // does nothing, so a repeated call is harmless.
        m_devices.reset();
        m_session.reset();
        m_sink.reset();
        m_camera.reset();
    }

    const QCameraDevice m_device;
    // Main thread only.
    std::unique_ptr<QMediaDevices> m_devices;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaCaptureSession> m_session;
    // Guarded by m_lock: cleared by stop() so that no handler runs afterwards.
    std::mutex m_lock;
    FrameHandler m_frames;
    LossHandler m_lost;
};

} // namespace

CameraError::CameraError(Kind kind, const QString& reason, QString detail)
    : Error(sentence(kind, reason), std::move(detail))
    , m_kind(kind)
{
}

// The checks run from the most certain cause to the least. A camera that is gone counts as
// unavailable even if its text says "busy"; "Device or resource busy" from a connected one gives
// "Could not start the camera: the camera is in use by another program", with Qt's words kept as
// the detail.
CameraError cameraStartError(QCamera::Error error, const QString& description, bool connected)
{
    if (!connected)
        return CameraError(CameraError::Kind::deviceUnavailable, {}, description);
    // Qt has one kind of camera error; the driver's words tell a camera held elsewhere from any other failure
    // (V4L2 reports EBUSY as "Device or resource busy", the media backends as "... is busy").
    const QString text = description.trimmed();
    if (error == QCamera::CameraError && text.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return CameraError(
            CameraError::Kind::cannotConfigure, QStringLiteral("the camera is in use by another program"), text);
    // The text was trimmed, so a description of blanks alone also counts as no reason.
    if (error == QCamera::NoError || text.isEmpty())
        return CameraError(CameraError::Kind::cannotConfigure, QStringLiteral("the camera gave no reason"));
    return CameraError(CameraError::Kind::cannotConfigure, text);
}

std::unique_ptr<CameraFeed> openQtCamera(const QString& deviceID)
{
    // The id is compared as text with the inputs present now; the device itself is first opened by
    // start().
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        if (QString::fromUtf8(device.id()) == deviceID)
            return std::make_unique<QtCameraFeed>(device);
    throw CameraError(CameraError::Kind::deviceUnavailable);
}

} // namespace tavrin
