#pragma once

#include "Support/ReferenceDate.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tavrin {

// One canvas the screenshot library lists: a saved canvas the user edited or exported. Never stored; made
// again from the canvas folders.
struct CanvasEntry {
    QUuid id; // the name of the canvas's folder
    QString name;
    ReferenceDate created;
    ReferenceDate modified;
    QString summary; // the last export's summary, or "Edited"
    int imageCount = 0; // visible pictures
    qint64 byteSize = 0; // the regular files below the folder
    QString previewPath; // <folder>/preview.png, whether or not it exists
    std::optional<ReferenceDate> previewDate; // when the preview was last written; nothing when unknown

    bool operator==(const CanvasEntry&) const = default;
};

} // namespace tavrin
