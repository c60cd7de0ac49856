#include "Capture/Permissions.h"

#include "Capture/CaptureDevices.h"
#include "Platform/Camera/CameraAccess.h"
#include "Platform/Pulse/AudioCapture.h"
#include "Platform/Pulse/AudioDevices.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

namespace {

QString microphoneReason(const std::optional<QString>& deviceID)
{
    const QString notFound
        = QStringLiteral("No microphone was found. Connect one, or turn it on in the sound settings.");
    std::optional<AudioSourceInfo> microphone;
    try {
        const AudioDevices devices = AudioDevices::query();
        if (!deviceID) {
            microphone = devices.defaultMicrophone();
        } else {
            for (const AudioSourceInfo& source : devices.microphones())
                if (source.name == *deviceID)
                    microphone = source;
        }
    } catch (const Error& error) {
        qCWarning(log::session) << "no microphones:" << error.message() << error.detail();
        return error.message();
    }
    if (!microphone)
        return notFound;
    // A listed source is not enough: the microphone counts once a recording stream to it connects. The stream
    // ends at once and what it heard is dropped.
    try {
        AudioCapture probe(microphone->name, [](AudioChunk&&) {});
        probe.start();
        probe.stop();
    } catch (const Error& error) {
        qCWarning(log::session) << "the microphone" << microphone->name << "cannot be opened:" << error.message()
                                << error.detail();
        return QStringLiteral("The microphone cannot be opened. Check it in the sound settings.");
    }
    return {};
}

QString cameraReason(const std::optional<QString>& deviceID)
{
    bool found = false;
    for (const CaptureDeviceOption& camera : CaptureDevices::cameras()) {
        if (deviceID && camera.id != *deviceID)
            continue;
        found = true;
        if (canOpenCamera(camera.id))
            return {};
    }
    if (!found)
        return QStringLiteral("No camera was found. Connect one to record it.");
    return QStringLiteral("The camera cannot be opened. Check that your user may use video devices (the "
                          "\"video\" group), and whether another program holds it.");
}

// Why the permission is not granted, as a sentence; empty when it is.
QString unavailableReason(OrvelPermission permission, const std::optional<QString>& deviceID)
{
    switch (permission) {
    case OrvelPermission::screenRecording:
        return screenCaptureAccess().reason;
    case OrvelPermission::microphone:
        return microphoneReason(deviceID);
    case OrvelPermission::camera:
        break;
    }
    return cameraReason(deviceID);
}

} // namespace

QString Permissions::askedKey(OrvelPermission permission)
{
    if (permission == OrvelPermission::screenRecording)
        return QStringLiteral("hasRequestedScreenRecording");
    return QStringLiteral("hasRequested-") + orvelPermissionValues.toString(permission);
}

PermissionState Permissions::state(
    OrvelPermission permission, const QSettings& settings, const std::optional<QString>& deviceID)
{
    if (unavailableReason(permission, deviceID).isEmpty())
        return PermissionState::granted;
    // Only the screen can be "asked" for before the desktop must change: a missing microphone or camera has
    // to be connected or switched on.
    if (permission == OrvelPermission::screenRecording && !settings.value(askedKey(permission)).toBool())
        return PermissionState::canAsk;
    return PermissionState::needsSystemSettings;
}

QString Permissions::reason(OrvelPermission permission, const std::optional<QString>& deviceID)
{
    return unavailableReason(permission, deviceID);
}

QFuture<bool> Permissions::request(
    OrvelPermission permission, QSettings& settings, const std::optional<QString>& deviceID)
{
    settings.setValue(askedKey(permission), true);
    return QtConcurrent::run([permission, deviceID] { return unavailableReason(permission, deviceID).isEmpty(); });
}

QStringList Permissions::settingsCommand(OrvelPermission permission, const QProcessEnvironment& environment)
{
    if (permission != OrvelPermission::microphone)
        return {};
    const QStringList desktops
        = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("gnome")))
        return { QStringLiteral("gnome-control-center"), QStringLiteral("sound") };
    if (desktops.contains(QLatin1String("kde")))
        return { QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio") };
    return {};
}

bool Permissions::openSettings(OrvelPermission permission)
{
    const QStringList command = settingsCommand(permission, QProcessEnvironment::systemEnvironment());
    if (command.isEmpty() || QStandardPaths::findExecutable(command.first()).isEmpty())
        return false;
    return QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace tavrin
