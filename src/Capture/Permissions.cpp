#include "Capture/Permissions.h"

#include "Capture/CaptureDevices.h"
#include "Platform/X11/ScreenCaptureAccess.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrin {

namespace {

bool available(OrvelPermission permission)
{
    switch (permission) {
    case OrvelPermission::screenRecording:
        return screenCaptureAccess().available;
    case OrvelPermission::microphone:
        return !CaptureDevices::microphones().isEmpty();
    case OrvelPermission::camera:
        break;
    }
    return !CaptureDevices::cameras().isEmpty();
}

} // namespace

QString Permissions::askedKey(OrvelPermission permission)
{
    if (permission == OrvelPermission::screenRecording)
        return QStringLiteral("hasRequestedScreenRecording");
    return QStringLiteral("hasRequested-") + orvelPermissionValues.toString(permission);
}

PermissionState Permissions::state(OrvelPermission permission, const QSettings& settings)
{
    if (available(permission))
        return PermissionState::granted;
    // Only the screen can be "asked" for before the desktop must change: a missing microphone or camera has
    // to be connected or switched on.
    if (permission == OrvelPermission::screenRecording && !settings.value(askedKey(permission)).toBool())
        return PermissionState::canAsk;
    return PermissionState::needsSystemSettings;
}

QString Permissions::reason(OrvelPermission permission)
{
    switch (permission) {
    case OrvelPermission::screenRecording:
        return screenCaptureAccess().reason;
    case OrvelPermission::microphone:
        return available(permission) ? QString()
                                     : QStringLiteral("No microphone was found. Connect one, or turn it on in the "
                                                      "sound settings.");
    case OrvelPermission::camera:
        break;
    }
    return available(permission) ? QString() : QStringLiteral("No camera was found. Connect one to record it.");
}

QFuture<bool> Permissions::request(OrvelPermission permission, QSettings& settings)
{
    settings.setValue(askedKey(permission), true);
    return QtConcurrent::run([permission] { return available(permission); });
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
