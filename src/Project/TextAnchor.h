#pragma once

#include <QString>

#include <array>

namespace tavrin {

// One of nine positions of a 3 x 3 grid of the frame, row by row. Used by text annotations, the caption
// style and the logo.
enum class TextAnchor {
    topLeading,
    top,
    topTrailing,
    leading,
    center,
    trailing,
    bottomLeading,
    bottom,
    bottomTrailing,
};

inline constexpr std::array<TextAnchor, 9> allTextAnchors{
    TextAnchor::topLeading,    TextAnchor::top,    TextAnchor::topTrailing,
    TextAnchor::leading,       TextAnchor::center, TextAnchor::trailing,
    TextAnchor::bottomLeading, TextAnchor::bottom, TextAnchor::bottomTrailing,
};

// The raw values are the case names ("topLeading", ...).
QString toString(TextAnchor anchor);
bool fromString(const QString& raw, TextAnchor& anchor);

} // namespace tavrin
