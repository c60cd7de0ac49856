/*
 * Reads, writes and hashes the logo and watermark settings of a project. BrandingSettings hands
 * its two nested parts to their own functions and handles only the image path itself, so a new
 * field needs its place in the reader, the writer and the hash of its own type.
 */
#include "Project/BrandingSettings.h"

#include "Project/RecordLimits.h"

#include <QHashFunctions>

namespace tavrin {

LogoSettings LogoSettings::fromJson(const JsonReader& reader)
{
    // A default-made value supplies the fallbacks, which keeps the header the one place for
    // defaults: {"enabled": true} gives size 0.075 and opacity 0.9.
    const LogoSettings d;
    return {reader.get("enabled", d.enabled), reader.get("anchor", d.anchor),
            reader.number("size", d.size, RecordLimits::factor),
            reader.number("opacity", d.opacity, RecordLimits::factor)};
}

QJsonValue LogoSettings::toJson() const
{
    return QJsonObject{{"enabled", enabled}, {"anchor", json::encode(anchor)}, {"size", size}, {"opacity", opacity}};
}

WatermarkSettings WatermarkSettings::fromJson(const JsonReader& reader)
{
    const WatermarkSettings d;
    // The values are matched to the members by position. Opacity comes before size here but after
    // it in LogoSettings, and as both are doubles a swap would still compile.
    return {reader.get("enabled", d.enabled), reader.get("pattern", d.pattern),
            reader.number("opacity", d.opacity, RecordLimits::factor),
            reader.number("size", d.size, RecordLimits::factor),
            reader.number("spacing", d.spacing, RecordLimits::factor)};
}

QJsonValue WatermarkSettings::toJson() const
{
    return QJsonObject{{"enabled", enabled},
                       {"pattern", json::encode(pattern)},
                       {"opacity", opacity},
                       {"size", size},
                       {"spacing", spacing}};
}

BrandingSettings BrandingSettings::fromJson(const JsonReader& reader)
{
    return {reader.getOptional<QString>("logoPath"), reader.get("logo", LogoSettings()),
            reader.get("watermark", WatermarkSettings())};
}

QJsonValue BrandingSettings::toJson() const
{
    QJsonObject object{{"logo", logo.toJson()}, {"watermark", watermark.toJson()}};
    json::setOptional(object, "logoPath", logoPath);
    return object;
}

size_t qHash(const LogoSettings& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.enabled, int(s.anchor), s.size, s.opacity);
}

size_t qHash(const WatermarkSettings& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.enabled, int(s.pattern), s.opacity, s.size, s.spacing);
}

size_t qHash(const BrandingSettings& s, size_t seed) noexcept
{
    // An absent path and a present but empty one compare unequal, yet value_or() turns both into
    // an empty string; hashing the flag as well tells them apart.
    seed = qHashMulti(seed, s.logoPath.has_value(), s.logoPath.value_or(QString()));
    return qHashMulti(seed, s.logo, s.watermark);
}

} // namespace tavrin
