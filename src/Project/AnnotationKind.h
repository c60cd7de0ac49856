#pragma once

#include <QString>

#include <array>

namespace tavrin {

// What an annotation draws.
enum class AnnotationKind { text, rectangle, ellipse, arrow, freehand, image };

inline constexpr std::array<AnnotationKind, 6> allAnnotationKinds{
    AnnotationKind::text,  AnnotationKind::rectangle, AnnotationKind::ellipse,
    AnnotationKind::arrow, AnnotationKind::freehand,  AnnotationKind::image,
};

// The raw values are the case names ("text", ...).
QString toString(AnnotationKind kind);
bool fromString(const QString& raw, AnnotationKind& kind);

} // namespace tavrin
