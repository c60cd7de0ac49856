/*
 * Finds out whether the screen, a microphone or a camera can be recorded, and puts a refusal into
 * a sentence for the user. The checks meet in unavailableReason(), where an empty string means
 * granted; status() turns that string into a state with the help of the asked mark in the
 * settings, and request() sets the mark before it checks again. What outlives a call is that mark
 * and a table of the last noted device states, which keeps repeated checks from filling the log. A
 * separate part finds and starts the desktop's sound settings.
 */
#include "Capture/Permissions.h"

#include "Platform/Camera/CameraAccess.h"
#include "Platform/Pulse/AudioCapture.h"
#include "Platform/Pulse/AudioDevices.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>

namespace tavrin {

namespace {

// Whether a device's state is news: it differs from the one last noted for that device (or none was). A state is
// checked again and again (a shown checklist, every window that shows a permission, a device appearing); the log
// says it once each time it changes. Any thread.
bool deviceStateChanged(const QString& device, const QString& state)
{
    static std::mutex lock;
    static QHash<QString, QString> noted; // guarded by lock
    std::lock_guard guard(lock);
    const auto found = noted.constFind(device);
    // The first note for a device counts as news even when its state is empty, so a caller that
    // logs has to rule out the empty, working state itself.
    if (found != noted.constEnd() && *found == state)
        return false;
    noted.insert(device, state);
    return true;
}

QString microphoneReason(const std::optional<QString>& deviceID)
{
    const QString notFound
        = QStringLiteral("No microphone was found. Connect one, or turn it on in the sound settings.");
    std::optional<AudioSourceInfo> microphone;
    try {
        const AudioDevices devices = AudioDevices::query();
        // Noting the empty state on success makes a later failure news again, even one with the
        // same message as before.
        deviceStateChanged(QStringLiteral("sound server"), {});
        if (!deviceID) {
            microphone = devices.defaultMicrophone();
        } else {
            // A chosen microphone that is not listed leaves the result empty; the default one does
            // not stand in for it.
            for (const AudioSourceInfo& source : devices.microphones())
                if (source.name == *deviceID)
                    microphone = source;
        }
    } catch (const Error& error) {
        if (deviceStateChanged(QStringLiteral("sound server"), error.message()))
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
        if (deviceStateChanged(microphone->name, error.message()))
            qCWarning(log::session) << "the microphone" << microphone->name << "cannot be opened:" << error.message()
                                    << error.detail();
        return QStringLiteral("The microphone cannot be opened. Check it in the sound settings.");
    }
    deviceStateChanged(microphone->name, {});
    return {};
}

QString cameraReason(const std::optional<QString>& deviceID)
{
    QList<CameraNodeCheck> checks;
    // A given id is checked as the only node; otherwise each listed one is, and an empty list ends
    // as "No camera was found".
    for (const QString& node : deviceID ? QStringList { *deviceID } : cameraNodes())
        checks.append(checkCameraNode(node));
    const QString reason = Permissions::cameraReason(checks);
    // The state is noted before the reason is tested: swapped, a working camera would never be
    // noted, and the same fault coming back later would go unlogged.
    if (deviceStateChanged(QStringLiteral("camera ") + deviceID.value_or(QString()), reason) && !reason.isEmpty())
        qCInfo(log::session) << "no camera:" << reason;
    return reason;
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
    return status(permission, settings, deviceID).state;
}

PermissionStatus Permissions::status(
    OrvelPermission permission, const QSettings& settings, const std::optional<QString>& deviceID)
{
    QString reason = unavailableReason(permission, deviceID);
    if (reason.isEmpty())
        return { PermissionState::granted, {} };
    // Only the screen can be "asked" for before the desktop must change: a missing microphone or camera has
    // to be connected or switched on.
    if (permission == OrvelPermission::screenRecording && !settings.value(askedKey(permission)).toBool())
        return { PermissionState::canAsk, reason };
    // A refused screen gives canAsk while its mark is missing, since an absent value reads as
    // false; after request() the same refusal ends here.
    return { PermissionState::needsSystemSettings, reason };
}

// The order of the tests decides when nodes differ: with one node busy and another refused by
// EACCES, the user reads about the group; one node that opens and captures outweighs both.
QString Permissions::cameraReason(const QList<CameraNodeCheck>& nodes)
{
    const auto any = [&](const std::function<bool(const CameraNodeCheck&)>& test) {
        return std::any_of(nodes.begin(), nodes.end(), test);
    };
    if (any([](const CameraNodeCheck& node) { return node.error == 0 && node.capture; }))
        return {};
    const auto refused = std::find_if(nodes.begin(), nodes.end(),
        [](const CameraNodeCheck& node) { return node.error == EACCES || node.error == EPERM; });
    if (refused != nodes.end())
        return QStringLiteral("Tavrin may not open the camera (%1): on Linux only members of the \"video\" "
                              "group may. Add your user to that group, then log in again.")
            .arg(refused->path);
    if (any([](const CameraNodeCheck& node) { return node.error == EBUSY; }))
        return QStringLiteral("The camera is in use by another program. Close it, then check again.");
    // ENOENT and ENODEV mean the node or its device is gone, so they fall through to "No camera
    // was found", as does a node that opens but does not capture.
    if (any([](const CameraNodeCheck& node) { return node.error != 0 && node.error != ENOENT && node.error != ENODEV; }))
        return QStringLiteral("The camera cannot be opened. Check whether another program holds it.");
    return QStringLiteral("No camera was found. Connect one to record it.");
}

QString Permissions::reason(OrvelPermission permission, const std::optional<QString>& deviceID)
{
    return unavailableReason(permission, deviceID);
}

QFuture<bool> Permissions::request(
    OrvelPermission permission, QSettings& settings, const std::optional<QString>& deviceID)
{
    // Written here because the worker gets no access to the settings: it captures only copies of
    // the permission and the id, so the caller's objects may go before it ends.
    settings.setValue(askedKey(permission), true);
    return QtConcurrent::run([permission, deviceID] { return unavailableReason(permission, deviceID).isEmpty(); });
}

QStringList Permissions::settingsCommand(OrvelPermission permission, const QProcessEnvironment& environment)
{
    if (permission != OrvelPermission::microphone)
        return {};
    // The variable may hold several names in any case: "ubuntu:GNOME" becomes "ubuntu" and
    // "gnome", and the second one matches. Unset, it gives an empty list and no command.
    const QStringList desktops
        = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("gnome")))
        return { QStringLiteral("gnome-control-center"), QStringLiteral("sound") };
    if (desktops.contains(QLatin1String("kde")))
        return { QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio") };
    return {};
}

bool Permissions::canOpenSettings(OrvelPermission permission)
{
    const QStringList command = settingsCommand(permission, QProcessEnvironment::systemEnvironment());
    // The empty test comes first because first() needs an element.
    return !command.isEmpty() && !QStandardPaths::findExecutable(command.first()).isEmpty();
}

bool Permissions::openSettings(OrvelPermission permission)
{
    if (!canOpenSettings(permission))
        return false;
    const QStringList command = settingsCommand(permission, QProcessEnvironment::systemEnvironment());
    return QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace tavrin
