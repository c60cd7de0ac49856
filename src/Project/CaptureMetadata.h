#pragma once

#include "Project/CaptureTarget.h"
#include "Support/Json.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavrin {

// What a project's screen recording is. Made once by the recording session or the video import, then only
// read. Capture times of the whole project run from 0 to duration.
struct CaptureMetadata {
    QDateTime createdAt;
    double duration = 0;  // seconds of capture.mov
    QSizeF pixelSize;     // frame size of capture.mov
    QSizeF pointSize;     // size of the captured area in screen points
    double scale = 1;     // pixels per screen point
    int frameRate = 0;
    CaptureTarget target;
    bool hasSystemAudio = false;
    bool hasMicrophone = false;
    bool hasCamera = false;
    double cameraOffset = 0; // capture time at which camera.mov's first frame plays
    // The listener for clicks, drags and scrolls ran, so the pointer timeline holds them as they happened.
    bool hasClickEvents = false;
    std::optional<QString> importedFrom; // path of the outside movie a project was made from

    // Every key but "importedFrom" is required.
    static CaptureMetadata fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
