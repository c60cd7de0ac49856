/*
 * Turns the record of a canvas's last output into a short line of text, and into JSON and back,
 * with both JSON directions using the same four keys.
 */
#include "Screenshots/CanvasExportInfo.h"

#include <QStringList>

namespace tavrin {

QString CanvasExportInfo::summary() const
{
    QStringList parts { format };
    // Tests that a path is present, not what it holds, so an empty path still adds "saved".
    if (savedPath)
        parts << QStringLiteral("saved");
    if (copied)
        parts << QStringLiteral("copied");
    return parts.join(QStringLiteral(" \u00B7 "));
}

CanvasExportInfo CanvasExportInfo::fromJson(const JsonReader& reader)
{
    CanvasExportInfo info;
    info.format = reader.get<QString>("format");
    info.copied = reader.get<bool>("copied");
    info.savedPath = reader.getOptional<QString>("savedPath");
    info.date = reader.get<ReferenceDate>("date");
    return info;
}

QJsonValue CanvasExportInfo::toJson() const
{
    QJsonObject object { { "format", format }, { "copied", copied }, { "date", date.seconds } };
    json::setOptional(object, "savedPath", savedPath);
    return object;
}

} // namespace tavrin
