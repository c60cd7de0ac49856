#pragma once

#include "Project/BackgroundStyle.h"
#include "Project/BrandingSettings.h"
#include "Project/TextAnchor.h"
#include "Project/ZoomSettings.h"

#include <array>
#include <optional>

namespace tavrin {

// Shape of the output frame: the capture's own ratio, 16:9, 9:16, 1:1, 4:3.
enum class AspectPreset { original, wide, vertical, square, classic };
// Colour of the pointer sprite.
enum class CursorStyle { white, black };
// The camera bubble: a circle, or a square with corners of 0.18 of its side.
enum class CameraShape { circle, rounded };
// Corner of the output frame that holds the camera bubble (leading = left, trailing = right).
enum class CameraCorner { bottomLeading, bottomTrailing, topLeading, topTrailing };
// Window title bar drawn above the plate.
enum class TitleBarStyle { none, light, dark };

inline constexpr RawValues<AspectPreset, 5> aspectPresetValues{{"original", "wide", "vertical", "square", "classic"}};
inline constexpr RawValues<CursorStyle, 2> cursorStyleValues{{"white", "black"}};
inline constexpr RawValues<CameraShape, 2> cameraShapeValues{{"circle", "rounded"}};
inline constexpr RawValues<CameraCorner, 4> cameraCornerValues{
    {"bottomLeading", "bottomTrailing", "topLeading", "topTrailing"}};
inline constexpr RawValues<TitleBarStyle, 3> titleBarStyleValues{{"none", "light", "dark"}};

constexpr const auto& rawValues(AspectPreset) { return aspectPresetValues; }
constexpr const auto& rawValues(CursorStyle) { return cursorStyleValues; }
constexpr const auto& rawValues(CameraShape) { return cameraShapeValues; }
constexpr const auto& rawValues(CameraCorner) { return cameraCornerValues; }
constexpr const auto& rawValues(TitleBarStyle) { return titleBarStyleValues; }

// The plate's shadow; lengths are fractions of the output frame's shorter side.
struct ShadowSettings {
    double opacity = 0.35;
    double radius = 0.035;
    double offsetY = 0.012; // downwards

    bool operator==(const ShadowSettings&) const = default;

    // All three keys are required.
    static ShadowSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// How the recorded pointer is drawn.
struct CursorRenderSettings {
    bool enabled = true;
    double scale = 2.0;            // size multiplier
    double smoothing = 0.35;       // 0 (off) to 1
    bool clickHighlight = true;    // a ripple at every click
    double zoomCompensation = 0.6; // the pointer grows with zoom^zoomCompensation
    CursorStyle style = CursorStyle::white;

    // The sizes the inspector offers for `scale`.
    static constexpr std::array<double, 4> sizeChoices{1.0, 1.5, 2.0, 3.0};

    bool operator==(const CursorRenderSettings&) const = default;

    // Every key is optional; a missing or null key takes the default above.
    static CursorRenderSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The camera bubble; lengths are fractions of the output frame's shorter side.
struct CameraRenderSettings {
    bool enabled = true;
    CameraShape shape = CameraShape::circle;
    double size = 0.24; // side of the bubble; 0.01 or less: no bubble
    CameraCorner corner = CameraCorner::bottomLeading;
    double margin = 0.035; // from both frame edges of the corner
    bool mirrored = true;  // flipped left to right

    bool operator==(const CameraRenderSettings&) const = default;

    // All six keys are required.
    static CameraRenderSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The look every caption annotation takes.
struct SubtitleStyle {
    OrvelColor color{1, 1, 1, 1};
    std::optional<OrvelColor> backdrop = OrvelColor{0, 0, 0, 0.62}; // box behind the text; absent: none
    double size = 0.042; // in the unit of a text annotation's size
    TextAnchor anchor = TextAnchor::bottom;

    bool operator==(const SubtitleStyle&) const = default;

    // Every key is optional. A missing backdrop means no backdrop, unlike the default style above, so a
    // style without one reads back as it was written.
    static SubtitleStyle fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The look of a project's output. A default-constructed value is the default look new recordings get.
struct RenderSettings {
    BackgroundStyle background = BackgroundStyle::Gradient{GradientPreset::defaultPreset()};
    double padding = 0.1;        // margin around the plate, fraction of the frame's shorter side
    double cornerRadius = 0.022; // fraction of the plate's shorter side
    ShadowSettings shadow;
    AspectPreset aspect = AspectPreset::original;
    CursorRenderSettings cursor;
    CameraRenderSettings camera;
    ZoomSettings zoom;
    BrandingSettings branding;
    TitleBarStyle titleBar = TitleBarStyle::none;
    SubtitleStyle subtitles;

    bool operator==(const RenderSettings&) const = default;

    // Equal to RenderSettings(): the start of new recordings, the preferences and the inspector's reset.
    static const RenderSettings& defaultSettings();
    // The capture undecorated and unzoomed: no background, padding, corners or shadow, zoom off; every other
    // field as in the default.
    static const RenderSettings& plain();

    // Every top-level key may be missing or null (its default is kept); a nested record that is present
    // follows its own rule, so a partial "shadow", "camera" or "zoom" fails the whole read.
    static RenderSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const ShadowSettings& settings, size_t seed = 0) noexcept;
size_t qHash(const CursorRenderSettings& settings, size_t seed = 0) noexcept;
size_t qHash(const CameraRenderSettings& settings, size_t seed = 0) noexcept;
size_t qHash(const SubtitleStyle& style, size_t seed = 0) noexcept;
size_t qHash(const RenderSettings& settings, size_t seed = 0) noexcept;

} // namespace tavrin
