#pragma once

#include "Support/Json.h"

#include <QRectF>
#include <QString>

#include <variant>

namespace tavrin {

// What a recording captures: a whole display, one window, or an area of a display. Geometry is in global
// screen points with a top-left origin.
struct CaptureTarget {
    struct Display {
        quint32 id = 0;
        bool operator==(const Display&) const = default;
    };
    // title and app are as they were when the window was chosen (empty when the desktop gives none).
    struct Window {
        quint32 id = 0;
        QString title;
        QString app;
        bool operator==(const Window&) const = default;
    };
    // Rectangles compare as geometric rectangles: a negative width or height equals its normalised form.
    struct Region {
        quint32 displayID = 0;
        QRectF rect;
        bool operator==(const Region& other) const;
    };

    std::variant<Display, Window, Region> value;

    CaptureTarget() : value(Display{}) {}
    CaptureTarget(Display display) : value(display) {}
    CaptureTarget(Window window) : value(std::move(window)) {}
    CaptureTarget(Region region) : value(region) {}

    bool operator==(const CaptureTarget&) const = default;

    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }

    // {"display": {"id": 1}}, {"window": {"id", "title", "app"}}, {"region": {"displayID", "rect"}}.
    static CaptureTarget fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// Agrees with equality: the case first, then the payload with the rectangle normalised.
size_t qHash(const CaptureTarget& target, size_t seed = 0) noexcept;

} // namespace tavrin
