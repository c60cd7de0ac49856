#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace tavrin {

// The symbols the timeline draws, by their design names ("film", "plus.magnifyingglass"), mapped once to icon
// names of the application's freedesktop icon theme, so that they can later come from the application's shared
// table of symbols.
struct TimelineSymbols {
    // The icon name of a symbol; empty for one the timeline draws without an icon.
    static QString iconName(const QString& symbol);
    // The symbol's icon in one colour (symbolic icons keep only their shape), side × side points; a null pixmap
    // when the symbol has no icon or the theme lacks it. Main thread only.
    static QPixmap pixmap(const QString& symbol, int side, qreal devicePixelRatio, const QColor& colour);
};

} // namespace tavrin
