#pragma once

#include "Support/Json.h"

#include <QColor>

namespace tavrin {

// An RGBA colour with four double components (0 to 1 by convention; nothing clamps them).
struct OrvelColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    bool operator==(const OrvelColor&) const = default;

    // Components given as integers over 255.
    static OrvelColor bytes(int r, int g, int b, int a = 255);
    QColor toQColor() const;

    static OrvelColor fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const OrvelColor& color, size_t seed = 0) noexcept;

} // namespace tavrin
