/*
 * Converts an autosave record to and from JSON; reading either yields a complete record or fails
 * as a whole.
 */
#include "Project/AutosaveRecord.h"

#include "Project/OrderedJson.h"

namespace tavrin {

AutosaveRecord AutosaveRecord::fromJson(const JsonReader& reader)
{
    AutosaveRecord record;
    record.projectPath = reader.required("projectPath").toString();
    record.name = reader.required("name").toString();
    record.savedAt = reader.required("savedAt").toIsoDate();
    record.render = reader.get<RenderSettings>("render");
    record.edits = reader.get<EditState>("edits");
    return record;
}

QByteArray AutosaveRecord::toBytes() const
{
    // A plain QJsonObject would sort the keys by name, putting edits first, so the ordered writer
    // is used to keep projectPath in front.
    return OrderedJson::object({
        {"projectPath", projectPath},
        {"name", name},
        {"savedAt", json::fromIsoDate(savedAt)},
        {"render", render.toJson()},
        {"edits", edits.toJson()},
    });
}

} // namespace tavrin
