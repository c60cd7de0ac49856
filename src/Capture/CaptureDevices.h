#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavrin {

// One microphone or camera the user can choose.
struct CaptureDeviceOption {
    QString id;   // microphones: the sound source's name (what the recorder opens); cameras: Qt's device id
    QString name; // what the user reads

    bool operator==(const CaptureDeviceOption&) const = default;
};

// The microphones and cameras that can be chosen now, read afresh on every call. Never fails: a sound server
// that cannot be reached, or no camera, gives an empty list.
class CaptureDevices {
public:
    // The sound sources that are not monitors of outputs, in the server's order.
    static QList<CaptureDeviceOption> microphones();
    // The video inputs Qt Multimedia finds.
    static QList<CaptureDeviceOption> cameras();
    // The name of the first option with that id; nothing without an id or when none matches.
    static std::optional<QString> name(const std::optional<QString>& id, const QList<CaptureDeviceOption>& options);
};

} // namespace tavrin
