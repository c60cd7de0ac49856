/*
 * Turns a text anchor into its stored name and a name back into an anchor.
 */
#include "Project/TextAnchor.h"

#include "Support/Json.h"

namespace tavrin {

QString toString(TextAnchor anchor)
{
    // These names repeat textAnchorValues in the header, so a renamed or added anchor has to
    // change in both places.
    switch (anchor) {
    case TextAnchor::topLeading:
        return QStringLiteral("topLeading");
    case TextAnchor::top:
        return QStringLiteral("top");
    case TextAnchor::topTrailing:
        return QStringLiteral("topTrailing");
    case TextAnchor::leading:
        return QStringLiteral("leading");
    case TextAnchor::center:
        return QStringLiteral("center");
    case TextAnchor::trailing:
        return QStringLiteral("trailing");
    case TextAnchor::bottomLeading:
        return QStringLiteral("bottomLeading");
    case TextAnchor::bottom:
        return QStringLiteral("bottom");
    case TextAnchor::bottomTrailing:
        return QStringLiteral("bottomTrailing");
    }
    // Reached only by a value outside the nine enumerators, such as a cast integer; gives a null
    // string.
    return {};
}

bool fromString(const QString& raw, TextAnchor& anchor)
{
    return json::fromRawValue(raw, allTextAnchors, anchor);
}

} // namespace tavrin
