#include "Project/CaptureMetadata.h"

namespace tavrin {

CaptureMetadata CaptureMetadata::fromJson(const JsonReader& reader)
{
    CaptureMetadata m;
    m.createdAt = reader.get<QDateTime>("createdAt");
    m.duration = reader.get<double>("duration");
    m.pixelSize = reader.get<QSizeF>("pixelSize");
    m.pointSize = reader.get<QSizeF>("pointSize");
    m.scale = reader.get<double>("scale");
    m.frameRate = reader.get<int>("frameRate");
    m.target = reader.get<CaptureTarget>("target");
    m.hasSystemAudio = reader.get<bool>("hasSystemAudio");
    m.hasMicrophone = reader.get<bool>("hasMicrophone");
    m.hasCamera = reader.get<bool>("hasCamera");
    m.cameraOffset = reader.get<double>("cameraOffset");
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
    json::setOptional(object, "importedFrom", importedFrom);
    return object;
}

} // namespace tavrin
