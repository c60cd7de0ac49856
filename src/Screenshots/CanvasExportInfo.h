#pragma once

#include "Support/Json.h"
#include "Support/ReferenceDate.h"

#include <QString>

#include <optional>

namespace tavrin {

// The last copy, save or export of a canvas's picture.
struct CanvasExportInfo {
    QString format; // "PNG" or "JPEG"
    bool copied = false;
    std::optional<QString> savedPath; // present (even empty) once the picture was saved
    ReferenceDate date;

    // "PNG · saved · copied": the format, then "saved" and "copied" where they apply.
    QString summary() const;

    bool operator==(const CanvasExportInfo&) const = default;

    // "format", "copied" and "date" are required, "savedPath" optional.
    static CanvasExportInfo fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
