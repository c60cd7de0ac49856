#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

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
    // The same as an icon for standard buttons and menus; a null icon where the pixmap is null.
    static QIcon icon(const QString& symbol, int side, qreal devicePixelRatio, const QColor& colour);
    // Every symbol the table maps.
    static QStringList symbols();
};

} // namespace tavrin
