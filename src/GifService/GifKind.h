#pragma once

#include "Support/RawValues.h"

#include <QString>

namespace tavrin {

// What the GIF service is asked for; the raw value is the path segment of the request.
enum class GifKind { gifs, stickers };

inline constexpr RawValues<GifKind, 2> gifKindValues { { "gifs", "stickers" } };
constexpr const auto& rawValues(GifKind)
{
    return gifKindValues;
}

// The picker's name of the kind: "GIFs", "Stickers".
inline QString gifKindTitle(GifKind kind)
{
    return kind == GifKind::gifs ? QStringLiteral("GIFs") : QStringLiteral("Stickers");
}

} // namespace tavrin
