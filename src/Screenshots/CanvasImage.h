#pragma once

#include "Support/Json.h"
#include "Support/RawValues.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrin {

// Where a picture of the screenshot mode came from.
enum class ImageSource { captured, imported, pasted };

inline constexpr RawValues<ImageSource, 3> imageSourceValues { { "captured", "imported", "pasted" } };
constexpr const auto& rawValues(ImageSource) { return imageSourceValues; }

// Rectangles and sizes compared number by number; QRectF's own == allows a small difference.
bool exactlyEqual(const QRectF& a, const QRectF& b);
bool exactlyEqual(const QSizeF& a, const QSizeF& b);

// One picture on a screenshot canvas. `frame` is where its visible part sits, in canvas pixels (x right, y down);
// `crop` is that visible part in unit coordinates of the picture, (0, 0, 1, 1) being all of it.
struct CanvasImage {
    QUuid id = QUuid::createUuid();
    QString name;
    QString asset; // file name in the canvas's assets folder
    QSizeF pixelSize;
    ImageSource source = ImageSource::captured;
    std::optional<QUuid> libraryItem; // the raw library item it was made from
    QRectF frame;
    QRectF crop { 0, 0, 1, 1 };
    bool isHidden = false;

    // Where the whole picture would sit at the frame's scale (taken from the width alone).
    QRectF uncroppedFrame() const;
    // Shows the part r (unit coordinates, clamped to the picture) and narrows the frame to it, so the visible
    // part stays where it is; a part of 1 % of the picture or less on either axis changes nothing.
    void setCrop(const QRectF& r);

    // Whether fromJson reads back what toJson writes of it: its size, frame and crop within the numbers a canvas
    // file may hold (CanvasGeometryLimits).
    bool isWithinLimits() const;

    bool operator==(const CanvasImage& other) const;

    // Every key but "libraryItem" is required; "asset" must be a plain file name.
    static CanvasImage fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
