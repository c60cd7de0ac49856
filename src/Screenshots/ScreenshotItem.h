#pragma once

#include "Screenshots/CanvasImage.h"
#include "Support/Json.h"
#include "Support/ReferenceDate.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QUuid>

namespace tavrin {

// One raw picture of the screenshot library: a file in its raw folder and the record raw.json keeps of it.
struct ScreenshotItem {
    QUuid id;
    QString file; // the file's plain name in the raw folder: the id's upper-case string, ".", the extension
    QString name; // shown to the user
    ImageSource source = ImageSource::captured;
    ReferenceDate created;
    QString fileType; // the format's label: "PNG", "JPG", "HEIC"
    QSizeF pixelSize; // as the picture shows, its EXIF orientation applied
    qint64 byteSize = 0;

    bool operator==(const ScreenshotItem& other) const;

    // Every one of the eight keys is required and of its type; "file" must be a plain name, "byteSize" and the
    // size not below 0. Other keys are ignored. Throws JsonError.
    static ScreenshotItem fromJson(const JsonReader& reader);
    // The compact object with the keys id, file, name, source, created, fileType, pixelSize, byteSize in that
    // order.
    QByteArray toJsonBytes() const;
};

} // namespace tavrin
