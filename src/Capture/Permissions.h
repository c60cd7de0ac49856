#pragma once

#include "Platform/Camera/CameraAccess.h"
#include "Support/RawValues.h"

#include <QFuture>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace tavrin {

// The three things a recording may need access to.
enum class OrvelPermission { screenRecording, microphone, camera };
inline constexpr RawValues<OrvelPermission, 3> orvelPermissionValues{{"screenRecording", "microphone", "camera"}};

enum class PermissionState {
    granted,
    canAsk,              // asking may still help
    needsSystemSettings, // the user has to change something on the desktop
};

// A permission's state with the reason it is not granted (a sentence for the user; empty when granted).
struct PermissionStatus {
    PermissionState state = PermissionState::canAsk;
    QString reason;

    bool operator==(const PermissionStatus&) const = default;
};

// Whether Tavrin can record the screen, a microphone and a camera, as Linux really decides it; nothing counts
// as granted unless its check passed. X11 and PulseAudio have no permission prompts: screen recording is
// possible when an X11 display is reachable and the session is not Wayland (no desktop portal is used yet);
// the microphone when the sound server answers, lists a source that is not a sink's monitor and a recording
// stream to it connects (it is opened briefly and nothing is kept); the camera when a /dev/video* node that
// captures video opens for reading and writing (the "video" group usually decides that). Asking changes nothing on the desktop; it only marks the permission
// as asked (so a refusal then points at the desktop's settings). Stateless besides the "asked" marks, which
// live in the settings file the caller passes, and the log: a device's missing or failing state is logged once
// each time it changes, not at every check.
//
// deviceID names the chosen device: a sound source's name for the microphone, Qt's camera id for the camera.
// Without it, the default microphone, or any camera that opens, counts. It plays no part for the screen.
class Permissions {
public:
    // Synchronous, no side effects beyond opening and closing the device; takes a few milliseconds (the X
    // and sound servers are asked, a microphone stream connects).
    static PermissionState state(OrvelPermission permission, const QSettings& settings,
        const std::optional<QString>& deviceID = std::nullopt);
    // The state and its reason from one check (state() and reason() each check again).
    static PermissionStatus status(OrvelPermission permission, const QSettings& settings,
        const std::optional<QString>& deviceID = std::nullopt);
    // Why the permission is not granted, as a sentence for the user; empty when it is.
    static QString reason(OrvelPermission permission, const std::optional<QString>& deviceID = std::nullopt);

    // Marks the permission as asked (at once, on the calling thread), then checks it again on a worker thread.
    static QFuture<bool> request(
        OrvelPermission permission, QSettings& settings, const std::optional<QString>& deviceID = std::nullopt);

    // The key that marks a permission as asked: "hasRequestedScreenRecording", "hasRequested-microphone",
    // "hasRequested-camera".
    static QString askedKey(OrvelPermission permission);

    // The camera's reason from the checks of its nodes: empty when one opened and captures; the "video" group
    // when one was refused (EACCES, EPERM); "in use" when one was busy; otherwise no camera was found. Pure.
    static QString cameraReason(const QList<CameraNodeCheck>& nodes);

    // The desktop's own settings page for a permission, as a program and its arguments, for the desktop that
    // XDG_CURRENT_DESKTOP names (GNOME, KDE); empty where none is known (there is nothing to set for screen
    // recording on X11).
    static QStringList settingsCommand(OrvelPermission permission, const QProcessEnvironment& environment);
    // Whether that page is known and its program installed, so a button may offer it.
    static bool canOpenSettings(OrvelPermission permission);
    // Opens that page when it is known and installed; returns whether a program was started.
    static bool openSettings(OrvelPermission permission);
};

} // namespace tavrin
