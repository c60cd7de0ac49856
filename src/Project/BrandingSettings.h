#pragma once

#include "Project/TextAnchor.h"
#include "Support/Json.h"

#include <optional>

namespace tavrin {

// How the watermark lays out the logo image over the plate.
enum class WatermarkPattern { grid, diagonal, centre };

inline constexpr RawValues<WatermarkPattern, 3> watermarkPatternValues{{"grid", "diagonal", "centre"}};
constexpr const auto& rawValues(WatermarkPattern) { return watermarkPatternValues; }

// The logo drawn once at one of the nine frame positions.
struct LogoSettings {
    bool enabled = false;
    TextAnchor anchor = TextAnchor::bottomTrailing;
    double size = 0.075;  // height as a fraction of the output frame's height
    double opacity = 0.9; // 0 to 1

    bool operator==(const LogoSettings&) const = default;

    // Every key is optional; a missing or null key takes the default above.
    static LogoSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The logo image repeated over the plate.
struct WatermarkSettings {
    bool enabled = false;
    WatermarkPattern pattern = WatermarkPattern::diagonal;
    double opacity = 0.14; // at or below 0.001 nothing is drawn
    double size = 0.07;    // height of one mark as a fraction of the output frame's height
    double spacing = 1.6;  // distance between marks, in mark heights

    bool operator==(const WatermarkSettings&) const = default;

    // Every key is optional; a missing or null key takes the default above.
    static WatermarkSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The branding of a project's look. Logo and watermark both draw the image at logoPath; without an image
// that loads, neither is drawn whatever their flags say.
struct BrandingSettings {
    std::optional<QString> logoPath; // absolute path of the logo image; written only when present
    LogoSettings logo;
    WatermarkSettings watermark;

    bool operator==(const BrandingSettings&) const = default;

    // Every key is optional; a missing or null key takes the default.
    static BrandingSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const LogoSettings& settings, size_t seed = 0) noexcept;
size_t qHash(const WatermarkSettings& settings, size_t seed = 0) noexcept;
size_t qHash(const BrandingSettings& settings, size_t seed = 0) noexcept;

} // namespace tavrin
