/*
 * Reads, writes and hashes a background choice held as a variant. In JSON the case is named by the
 * object's single key, while in memory it is the variant's active alternative; toJson() and
 * qHash() both branch on that with std::visit, and fromJson() goes the other way by position in a
 * list of names.
 */
#include "Project/BackgroundStyle.h"

#include <QHashFunctions>

namespace tavrin {

namespace {

// Merges several lambdas into one callable, so that std::visit picks the lambda by the
// alternative's type. An alternative added to the variant without a matching lambda stops the
// build instead of being missed.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

BackgroundStyle BackgroundStyle::fromJson(const JsonReader& reader)
{
    const auto [index, payload] = reader.oneOf({"none", "solid", "gradient", "image", "wallpaper", "system"});
    // The payload is an object even for the cases that carry nothing.
    payload.object();
    // The index is a position in the name list above, so the list and these cases must be kept in
    // step: "image" is fourth, hence case 3.
    switch (index) {
    case 0:
        return None{};
    case 1:
        return Solid{payload.get<OrvelColor>("_0")};
    case 2:
        return Gradient{payload.get<GradientPreset>("_0")};
    case 3:
        return Image{payload.get<QString>("path")};
    case 4:
        return Wallpaper{};
    default:
        return System{payload.get<QString>("id")};
    }
}

QJsonValue BackgroundStyle::toJson() const
{
    return std::visit(Overloaded{
                          [](const None&) { return json::oneKey("none"); },
                          [](const Solid& c) { return json::oneKey("solid", QJsonObject{{"_0", c.color.toJson()}}); },
                          [](const Gradient& c) {
                              return json::oneKey("gradient", QJsonObject{{"_0", c.preset.toJson()}});
                          },
                          [](const Image& c) { return json::oneKey("image", QJsonObject{{"path", c.path}}); },
                          [](const Wallpaper&) { return json::oneKey("wallpaper"); },
                          [](const System& c) { return json::oneKey("system", QJsonObject{{"id", c.id}}); },
                      },
                      value);
}

size_t qHash(const BackgroundStyle& style, size_t seed) noexcept
{
    // The case index goes in first because payloads alone can coincide: Image and System with the
    // same string would hash alike, and so would None and Wallpaper, which add nothing further.
    seed = qHashMulti(seed, int(style.value.index()));
    return std::visit(Overloaded{
                          [seed](const BackgroundStyle::None&) { return seed; },
                          [seed](const BackgroundStyle::Solid& c) { return qHash(c.color, seed); },
                          [seed](const BackgroundStyle::Gradient& c) { return qHash(c.preset, seed); },
                          [seed](const BackgroundStyle::Image& c) { return qHash(c.path, seed); },
                          [seed](const BackgroundStyle::Wallpaper&) { return seed; },
                          [seed](const BackgroundStyle::System& c) { return qHash(c.id, seed); },
                      },
                      style.value);
}

} // namespace tavrin
