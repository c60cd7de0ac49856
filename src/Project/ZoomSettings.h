#pragma once

#include "Support/Json.h"
#include "Support/RawValues.h"

namespace tavrin {

// How strongly the automatic zoom closes in; the planner maps each style to its scale and timings.
enum class ZoomStyle { subtle, standard, dramatic };

inline constexpr RawValues<ZoomStyle, 3> zoomStyleValues{{"subtle", "standard", "dramatic"}};
constexpr const auto& rawValues(ZoomStyle) { return zoomStyleValues; }

// The knobs of a project's automatic zoom: whether it is on, its style, and the thresholds with which the
// planner groups pointer activity into zoom segments. Values are taken whatever their range.
struct ZoomSettings {
    bool enabled = true; // false: no zoom is planned or drawn
    ZoomStyle style = ZoomStyle::standard;
    bool respectNativeResolution = true; // cap the scale at the capture's pixel scale (not below 1.2)
    double clusterGap = 1.5;             // seconds between a cluster's last event and the next one
    double clusterRadius = 0.25;         // fraction of the capture's pixel width
    double leadIn = 0.35;                // seconds a segment starts before its first event
    double holdOut = 0.9;                // seconds a segment ends after its last event
    double minSegmentDuration = 1.2;     // seconds; shorter merged segments are dropped
    double mergeGap = 0.8;               // seconds; closer segments merge

    bool operator==(const ZoomSettings&) const = default;

    // All nine keys are required: the defaults apply only as a whole, when the enclosing key is missing.
    static ZoomSettings fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

size_t qHash(const ZoomSettings& settings, size_t seed = 0) noexcept;

} // namespace tavrin
