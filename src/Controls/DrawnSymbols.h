#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace tavrin {

// The symbols the icon theme has no fitting icon for, which Tavrin draws itself: in the grey of the theme's
// symbolic icons (so Icons::tinted() recolours them alike), at any size. Icons::icon() hands them out beside the
// theme's.
namespace DrawnSymbols {
// "rectangle.dashed" (a frame of dashes: an area to choose), "square.center" (a frame with one block at its
// centre), "seal" (a scalloped seal round a star: a maker's mark), "arrow.up.right" (a straight arrow),
// "highlighter" (a marker over its stroke), "crop" (two crossed corner brackets), "1.circle" (a one in a ring)
// and "textformat" ("Aa").
const QStringList& symbols();
// The symbol drawn; a null icon for any other.
QIcon icon(const QString& symbol);
} // namespace DrawnSymbols

} // namespace tavrin
