#pragma once

#include "Support/RawValues.h"

namespace tavrin {

// One of the nine positions of a 3 x 3 grid over the output frame, row by row; where text annotations,
// captions and the logo sit.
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

inline constexpr RawValues<TextAnchor, 9> textAnchorValues{{"topLeading", "top", "topTrailing", "leading", "center",
                                                            "trailing", "bottomLeading", "bottom", "bottomTrailing"}};
inline constexpr std::array<TextAnchor, 9> allTextAnchors = textAnchorValues.cases();
constexpr const auto& rawValues(TextAnchor) { return textAnchorValues; }

} // namespace tavrin
