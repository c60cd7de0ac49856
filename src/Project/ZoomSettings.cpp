/*
 * Converts the zoom settings to and from a JSON object and hashes them by value.
 */
#include "Project/ZoomSettings.h"

#include <QHashFunctions>

namespace tavrin {

ZoomSettings ZoomSettings::fromJson(const JsonReader& reader)
{
    // Filled by position, so the order must follow the struct's declaration: swapping leadIn and
    // holdOut would still compile and silently exchange 0.35 and 0.9.
    return {
        reader.get<bool>("enabled"),
        reader.get<ZoomStyle>("style"),
        reader.get<bool>("respectNativeResolution"),
        reader.get<double>("clusterGap"),
        reader.get<double>("clusterRadius"),
        reader.get<double>("leadIn"),
        reader.get<double>("holdOut"),
        reader.get<double>("minSegmentDuration"),
        reader.get<double>("mergeGap"),
    };
}

QJsonValue ZoomSettings::toJson() const
{
    // The keys must stay spelled as fromJson reads them, or saved settings would not load again.
    return QJsonObject{
        {"enabled", enabled},
        {"style", json::encode(style)},
        {"respectNativeResolution", respectNativeResolution},
        {"clusterGap", clusterGap},
        {"clusterRadius", clusterRadius},
        {"leadIn", leadIn},
        {"holdOut", holdOut},
        {"minSegmentDuration", minSegmentDuration},
        {"mergeGap", mergeGap},
    };
}

// Covers the same nine fields as operator==, so settings differing in any one usually hash apart.
size_t qHash(const ZoomSettings& s, size_t seed) noexcept
{
    // Qt's qHash(double) folds -0 into 0, so equal settings hash alike.
    return qHashMulti(seed, s.enabled, int(s.style), s.respectNativeResolution, s.clusterGap, s.clusterRadius,
                      s.leadIn, s.holdOut, s.minSegmentDuration, s.mergeGap);
}

} // namespace tavrin
