/*
 * Reads and writes one clip of an edit as a JSON object; only the two ends of the range must be
 * present.
 */
#include "Project/ClipSegment.h"

#include "Project/RecordLimits.h"

namespace tavrin {

ClipSegment ClipSegment::fromJson(const JsonReader& reader)
{
    // The member initialisers have already made a fresh id, so a clip stored without one gets a
    // different id at each read.
    ClipSegment clip;
    if (auto id = reader.getOptional<QUuid>("id"))
        clip.id = *id;
    clip.start = reader.number("start", RecordLimits::captureTime);
    clip.end = reader.number("end", RecordLimits::captureTime);
    clip.speed = reader.number("speed", 1.0, RecordLimits::speed);
    if (auto source = reader.optional("source"))
        clip.source = source->toFileName();
    clip.label = reader.getOptional<QString>("label");
    return clip;
}

QJsonValue ClipSegment::toJson() const
{
    QJsonObject object{{"id", json::fromUuid(id)}, {"start", start}, {"end", end}, {"speed", speed}};
    json::setOptional(object, "source", source);
    json::setOptional(object, "label", label);
    return object;
}

} // namespace tavrin
