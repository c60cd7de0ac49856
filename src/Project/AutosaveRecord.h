#pragma once

#include "Project/EditState.h"
#include "Project/RenderSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tavrin {

// The unsaved look and edit of one project, as the crash-recovery slot holds them.
struct AutosaveRecord {
    QString projectPath; // the bundle the changes belong to
    QString name; // the bundle's name without extension, for display
    QDateTime savedAt; // UTC, whole seconds once written
    RenderSettings render;
    EditState edits;

    bool operator==(const AutosaveRecord&) const = default;

    // All five keys are required; unknown keys are ignored. savedAt is ISO-8601 without fractional seconds.
    static AutosaveRecord fromJson(const JsonReader& reader);
    // Compact, with the keys in the order projectPath, name, savedAt, render, edits.
    QByteArray toBytes() const;
};

} // namespace tavrin
