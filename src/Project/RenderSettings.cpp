/*
 * Reads and writes the look of a project's output as JSON, supplies two shared preset looks and
 * hashes each struct. RenderSettings::fromJson starts from the defaults and passes each nested
 * record to its own reader, so how strict a read is depends on the type. The writers use the key
 * names the readers expect, and the hashes cover the fields that operator== compares. A new field
 * therefore has to go into the reader, the writer and the hash together.
 */
#include "Project/RenderSettings.h"

#include "Project/RecordLimits.h"

#include <QHashFunctions>

namespace tavrin {

ShadowSettings ShadowSettings::fromJson(const JsonReader& reader)
{
    // The braces fill the members in declaration order. All three are doubles, so swapping two
    // would still compile and silently exchange their values.
    return {reader.number("opacity", RecordLimits::factor), reader.number("radius", RecordLimits::factor),
            reader.number("offsetY", RecordLimits::factor)};
}

QJsonValue ShadowSettings::toJson() const
{
    return QJsonObject{{"opacity", opacity}, {"radius", radius}, {"offsetY", offsetY}};
}

CursorRenderSettings CursorRenderSettings::fromJson(const JsonReader& reader)
{
    // A default-constructed value supplies the fallbacks, so the defaults are kept in one place,
    // the member initializers.
    const CursorRenderSettings d;
    return {reader.get("enabled", d.enabled),
            reader.number("scale", d.scale, RecordLimits::factor),
            reader.number("smoothing", d.smoothing, RecordLimits::factor),
            reader.get("clickHighlight", d.clickHighlight),
            reader.number("zoomCompensation", d.zoomCompensation, RecordLimits::factor),
            reader.get("style", d.style)};
}

QJsonValue CursorRenderSettings::toJson() const
{
    return QJsonObject{{"enabled", enabled},
                       {"scale", scale},
                       {"smoothing", smoothing},
                       {"clickHighlight", clickHighlight},
                       {"zoomCompensation", zoomCompensation},
                       {"style", json::encode(style)}};
}

CameraRenderSettings CameraRenderSettings::fromJson(const JsonReader& reader)
{
    // No fallbacks are passed here, unlike the cursor's reader, and the order must match the
    // declaration order of the members.
    return {reader.get<bool>("enabled"),                  reader.get<CameraShape>("shape"),
            reader.number("size", RecordLimits::factor),   reader.get<CameraCorner>("corner"),
            reader.number("margin", RecordLimits::factor), reader.get<bool>("mirrored")};
}

QJsonValue CameraRenderSettings::toJson() const
{
    return QJsonObject{{"enabled", enabled},
                       {"shape", json::encode(shape)},
                       {"size", size},
                       {"corner", json::encode(corner)},
                       {"margin", margin},
                       {"mirrored", mirrored}};
}

SubtitleStyle SubtitleStyle::fromJson(const JsonReader& reader)
{
    const SubtitleStyle d;
    // The default backdrop is deliberately not passed as a fallback: an empty object gives white
    // text of size 0.042 at the bottom with no box, which is not equal to SubtitleStyle().
    return {reader.get("color", d.color), reader.getOptional<OrvelColor>("backdrop"),
            reader.number("size", d.size, RecordLimits::factor), reader.get("anchor", d.anchor)};
}

QJsonValue SubtitleStyle::toJson() const
{
    QJsonObject object{{"color", color.toJson()}, {"size", size}, {"anchor", json::encode(anchor)}};
    // Set apart from the list above because it may hold no value, and that state has to survive a
    // round trip.
    json::setOptional(object, "backdrop", backdrop);
    return object;
}

const RenderSettings& RenderSettings::defaultSettings()
{
    // Built on the first call, which C++ makes safe between threads; callers share this one
    // constant object.
    static const RenderSettings settings;
    return settings;
}

const RenderSettings& RenderSettings::plain()
{
    // The lambda runs once and changes a default look, so what it leaves alone, such as the
    // enabled pointer and camera bubble, stays as in the default.
    static const RenderSettings settings = [] {
        RenderSettings s;
        s.background = BackgroundStyle::None{};
        s.padding = 0;
        s.cornerRadius = 0;
        s.shadow = {0, 0, 0};
        s.zoom.enabled = false;
        return s;
    }();
    return settings;
}

RenderSettings RenderSettings::fromJson(const JsonReader& reader)
{
    // Each field's current value serves as its own fallback: {"padding": 0.2} changes the padding
    // and leaves the rest at the defaults.
    RenderSettings s;
    s.background = reader.get("background", s.background);
    s.padding = reader.number("padding", s.padding, RecordLimits::factor);
    s.cornerRadius = reader.number("cornerRadius", s.cornerRadius, RecordLimits::factor);
    s.shadow = reader.get("shadow", s.shadow);
    s.aspect = reader.get("aspect", s.aspect);
    s.cursor = reader.get("cursor", s.cursor);
    s.camera = reader.get("camera", s.camera);
    s.zoom = reader.get("zoom", s.zoom);
    s.branding = reader.get("branding", s.branding);
    s.titleBar = reader.get("titleBar", s.titleBar);
    // A missing key keeps the default style with its backdrop, whereas a present but empty record
    // loses the backdrop.
    s.subtitles = reader.get("subtitles", s.subtitles);
    return s;
}

QJsonValue RenderSettings::toJson() const
{
    // Nested records are written in full, which the strict readers of the shadow and the camera
    // need.
    return QJsonObject{{"background", background.toJson()},
                       {"padding", padding},
                       {"cornerRadius", cornerRadius},
                       {"shadow", shadow.toJson()},
                       {"aspect", json::encode(aspect)},
                       {"cursor", cursor.toJson()},
                       {"camera", camera.toJson()},
                       {"zoom", zoom.toJson()},
                       {"branding", branding.toJson()},
                       {"titleBar", json::encode(titleBar)},
                       {"subtitles", subtitles.toJson()}};
}

size_t qHash(const ShadowSettings& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.opacity, s.radius, s.offsetY);
}

size_t qHash(const CursorRenderSettings& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.enabled, s.scale, s.smoothing, s.clickHighlight, s.zoomCompensation, int(s.style));
}

size_t qHash(const CameraRenderSettings& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.enabled, int(s.shape), s.size, int(s.corner), s.margin, s.mirrored);
}

size_t qHash(const SubtitleStyle& s, size_t seed) noexcept
{
    // The flag keeps a missing backdrop apart from one equal to OrvelColor(), which would
    // otherwise feed the same values into the hash.
    seed = qHashMulti(seed, s.color, s.backdrop.has_value(), s.backdrop.value_or(OrvelColor()));
    return qHashMulti(seed, s.size, int(s.anchor));
}

size_t qHash(const RenderSettings& s, size_t seed) noexcept
{
    return qHashMulti(seed, s.background, s.padding, s.cornerRadius, s.shadow, int(s.aspect), s.cursor, s.camera,
                      s.zoom, s.branding, int(s.titleBar), s.subtitles);
}

} // namespace tavrin
