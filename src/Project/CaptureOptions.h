#pragma once

#include "Support/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {

// How the next screen recording is made. The member initializers are the defaults.
struct CaptureOptions {
    int frameRate = 60;
    bool captureSystemAudio = true;
    bool captureMicrophone = false;
    std::optional<QString> microphoneDeviceID; // absent: the default microphone
    std::optional<QString> cameraDeviceID;     // absent: no camera recording
    int countdown = 3;                         // seconds before capture starts
    bool hideDesktopIcons = false;             // stored only; nothing acts on it
    bool enableDoNotDisturb = false;           // stored only; nothing acts on it
    bool excludeOrvelItself = true;            // leave the program's own windows out of display and area captures

    // The longest countdown a recording waits for; the settings offer up to 5 seconds.
    static constexpr int kMaxCountdown = 10;

    bool operator==(const CaptureOptions&) const = default;

    // These options with each value no recording can be made with replaced by its default: a frame rate below 1
    // or above RecordLimits::kMaxFrameRate (what a recording's project.json may hold), a countdown above
    // kMaxCountdown; a countdown below 0 becomes 0 (none). The keys of the values replaced are added to `replaced`
    // when given.
    CaptureOptions checked(QStringList* replaced = nullptr) const;

    // Every key but the two device identifiers is required (a missing one fails the whole value; there are no
    // per-key defaults). A null identifier reads as absent.
    static CaptureOptions fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
