#pragma once

#include "Support/RawValues.h"

namespace tavrin {

// What an annotation draws.
enum class AnnotationKind { text, rectangle, ellipse, arrow, freehand, image };

// The raw values are the case names.
inline constexpr RawValues<AnnotationKind, 6> annotationKindValues{
    {"text", "rectangle", "ellipse", "arrow", "freehand", "image"}};
inline constexpr std::array<AnnotationKind, 6> allAnnotationKinds = annotationKindValues.cases();
constexpr const auto& rawValues(AnnotationKind) { return annotationKindValues; }

} // namespace tavrin
