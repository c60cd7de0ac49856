/*
 * Converts the description of a screen recording to and from JSON. Reading fills a fresh value key
 * by key and passes the sizes, times, scale and frame rate through the limits in RecordLimits, so
 * a failure part way leaves no half-filled result with the caller. Writing uses the same keys.
 */
#include "Project/CaptureMetadata.h"

#include "Project/RecordLimits.h"

namespace tavrin {

CaptureMetadata CaptureMetadata::fromJson(const JsonReader& reader)
{
    CaptureMetadata m;
    m.createdAt = reader.get<QDateTime>("createdAt");
    m.duration = reader.number("duration", RecordLimits::captureLength);
    m.pixelSize = reader.required("pixelSize").toSize(RecordLimits::frameSide);
    m.pointSize = reader.required("pointSize").toSize(RecordLimits::frameSide);
    m.scale = reader.number("scale", RecordLimits::pixelScale);
    // The key is read twice through one reader: first as a double, whose result is dropped because
    // only the limit check matters, then as the integer that is stored.
    const JsonReader frameRate = reader.required("frameRate");
    frameRate.toDouble(RecordLimits::frameRate);
    m.frameRate = frameRate.toInt();
    m.target = reader.get<CaptureTarget>("target");
    m.hasSystemAudio = reader.get<bool>("hasSystemAudio");
    m.hasMicrophone = reader.get<bool>("hasMicrophone");
    m.hasCamera = reader.get<bool>("hasCamera");
    m.cameraOffset = reader.number("cameraOffset", RecordLimits::captureTime);
    m.hasClickEvents = reader.get<bool>("hasClickEvents");
    m.importedFrom = reader.getOptional<QString>("importedFrom");
    return m;
}

QJsonValue CaptureMetadata::toJson() const
{
    QJsonObject object{
        {"createdAt", json::fromIsoDate(createdAt)},
        {"duration", duration},
        {"pixelSize", json::fromSize(pixelSize)},
        {"pointSize", json::fromSize(pointSize)},
        {"scale", scale},
        {"frameRate", frameRate},
        {"target", target.toJson()},
        {"hasSystemAudio", hasSystemAudio},
        {"hasMicrophone", hasMicrophone},
        {"hasCamera", hasCamera},
        {"cameraOffset", cameraOffset},
        {"hasClickEvents", hasClickEvents},
    };
    // Added separately so that a recording without a source movie has no such key, which
    // getOptional() reads back as absent.
    json::setOptional(object, "importedFrom", importedFrom);
    return object;
}

} // namespace tavrin
