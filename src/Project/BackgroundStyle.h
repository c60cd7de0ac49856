#pragma once

#include "Project/GradientPreset.h"

#include <variant>

namespace tavrin {

// What fills the output frame around the video plate. JSON: one key, the case name, whose object holds the
// payload ("_0" for the unlabelled colour and preset, "path", "id"; empty for none and wallpaper).
struct BackgroundStyle {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Solid {
        OrvelColor color;
        bool operator==(const Solid&) const = default;
    };
    // The whole preset is kept, so a project keeps its gradient whatever the preset table holds later.
    struct Gradient {
        GradientPreset preset;
        bool operator==(const Gradient&) const = default;
    };
    // A picture file, by its file-system path. Opening it is the caller's business.
    struct Image {
        QString path;
        bool operator==(const Image&) const = default;
    };
    // The desktop's current picture, looked up whenever a scene is built.
    struct Wallpaper {
        bool operator==(const Wallpaper&) const = default;
    };
    // One of the system's wallpapers, by its identifier.
    struct System {
        QString id;
        bool operator==(const System&) const = default;
    };

    // Alternatives in declaration order; the index is the case index that hashing uses.
    using Value = std::variant<None, Solid, Gradient, Image, Wallpaper, System>;
    Value value;

    BackgroundStyle(None c = {}) : value(c) {}
    BackgroundStyle(Solid c) : value(std::move(c)) {}
    BackgroundStyle(Gradient c) : value(std::move(c)) {}
    BackgroundStyle(Image c) : value(std::move(c)) {}
    BackgroundStyle(Wallpaper c) : value(c) {}
    BackgroundStyle(System c) : value(std::move(c)) {}

    bool operator==(const BackgroundStyle&) const = default;

    // image, wallpaper and system: the settings hold a reference and the caller resolves the picture.
    bool isImageLike() const { return value.index() >= 3; }

    // Case keys other than the six are ignored; exactly one case key must be present, else the read fails
    // with "Invalid number of keys found, expected one.".
    static BackgroundStyle fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const BackgroundStyle& style, size_t seed = 0) noexcept;

} // namespace tavrin
