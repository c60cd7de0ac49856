#pragma once

#include "Project/OrvelColor.h"

#include <vector>

namespace tavrin {

// A named linear gradient: a blend from the first to the last stop along (cos angle, sin angle).
struct GradientPreset {
    QString id;   // stable identity in lists and pickers
    QString name; // label shown to the user
    std::vector<OrvelColor> colors;
    double angle = 0; // radians

    bool operator==(const GradientPreset&) const = default;

    // The presets the background picker offers, in picker order. Each has two opaque stops.
    static const std::vector<GradientPreset>& all();
    // The first preset ("dusk"): the default background, and what is drawn in place of a missing picture.
    static const GradientPreset& defaultPreset();

    // Every key is required; any number of stops is accepted.
    static GradientPreset fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const GradientPreset& preset, size_t seed = 0) noexcept;

} // namespace tavrin
