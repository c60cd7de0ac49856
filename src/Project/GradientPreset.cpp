/*
 * Supplies a fixed list of two-stop gradients and converts a gradient to and from JSON and into a
 * hash value. The default is the first entry of the list, so the order of the table decides it.
 * Reading and writing use the same four keys, so a change to one side has to be made on the other.
 */
#include "Project/GradientPreset.h"

#include "Project/RecordLimits.h"

#include <QHashFunctions>

#include <numbers>

namespace tavrin {

namespace {

GradientPreset preset(const char* id, const char* name, OrvelColor from, OrvelColor to, double angle)
{
    return {QString::fromLatin1(id), QString::fromLatin1(name), {from, to}, angle};
}

} // namespace

const std::vector<GradientPreset>& GradientPreset::all()
{
    using C = OrvelColor;
    constexpr double pi = std::numbers::pi;
    // Built once, on the first call, and never changed, so callers may keep references into it.
    // The angle pi / 4 gives the direction (0.71, 0.71), a diagonal, and pi / 2 gives (0, 1).
    static const std::vector<GradientPreset> presets{
        preset("dusk", "Dusk", C::bytes(46, 49, 146), C::bytes(27, 255, 255), pi / 4),
        preset("ember", "Ember", C::bytes(255, 81, 47), C::bytes(240, 152, 25), pi / 4),
        preset("orchid", "Orchid", C::bytes(142, 45, 226), C::bytes(74, 0, 224), pi / 3),
        preset("mint", "Mint", C::bytes(17, 153, 142), C::bytes(56, 239, 125), pi / 4),
        preset("slate", "Slate", C::bytes(35, 37, 38), C::bytes(65, 67, 69), pi / 2),
        preset("blush", "Blush", C::bytes(255, 175, 189), C::bytes(255, 195, 160), pi / 4),
        preset("sky", "Sky", C::bytes(79, 172, 254), C::bytes(0, 242, 254), pi / 4),
        preset("paper", "Paper", C::bytes(245, 247, 250), C::bytes(195, 207, 226), pi / 2),
    };
    return presets;
}

const GradientPreset& GradientPreset::defaultPreset()
{
    return all().front();
}

GradientPreset GradientPreset::fromJson(const JsonReader& reader)
{
    return {reader.get<QString>("id"), reader.get<QString>("name"), reader.get<std::vector<OrvelColor>>("colors"),
            reader.number("angle", RecordLimits::factor)};
}

QJsonValue GradientPreset::toJson() const
{
    return QJsonObject{{"id", id}, {"name", name}, {"colors", json::encode(colors)}, {"angle", angle}};
}

size_t qHash(const GradientPreset& preset, size_t seed) noexcept
{
    seed = qHashMulti(seed, preset.id, preset.name, preset.angle);
    // Each stop's hash seeds the next, so the order of the stops counts.
    for (const OrvelColor& color : preset.colors)
        seed = qHash(color, seed);
    return seed;
}

} // namespace tavrin
