/*
 * Converts an annotation kind to its stored text through a switch and back through a lookup over
 * the list of all kinds, so a new kind must be added both here and in the header's table.
 */
#include "Project/AnnotationKind.h"

#include "Support/Json.h"

namespace tavrin {

QString toString(AnnotationKind kind)
{
    switch (kind) {
    case AnnotationKind::text:
        return QStringLiteral("text");
    case AnnotationKind::rectangle:
        return QStringLiteral("rectangle");
    case AnnotationKind::ellipse:
        return QStringLiteral("ellipse");
    case AnnotationKind::arrow:
        return QStringLiteral("arrow");
    case AnnotationKind::freehand:
        return QStringLiteral("freehand");
    case AnnotationKind::image:
        return QStringLiteral("image");
    }
    // Reached only by a value outside the enum, which gives a null string.
    return {};
}

bool fromString(const QString& raw, AnnotationKind& kind)
{
    return json::fromRawValue(raw, allAnnotationKinds, kind);
}

} // namespace tavrin
