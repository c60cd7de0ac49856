#pragma once

#include "Support/Json.h"

#include <QString>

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

    bool operator==(const CaptureOptions&) const = default;

    // Every key but the two device identifiers is required (a missing one fails the whole value; there are no
    // per-key defaults). A null identifier reads as absent.
    static CaptureOptions fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
