#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <utility>
#include <vector>

class QAbstractButton;

namespace tavrin {

// The one table from the symbol names the windows use ("record.circle", "doc.on.clipboard") to freedesktop
// icon names, drawn from Debian's Adwaita theme (adwaita-icon-theme), which install() makes the fallback
// theme: a desktop theme that has the icon wins, every other desktop (and Xvfb) still shows Adwaita's.
// Symbolic icons are drawn in one dark grey; tinted() recolours them for the dark capture look.
namespace Icons {
// Call once after the QApplication exists.
void install();
// The fallback theme's name.
inline constexpr const char* kFallbackTheme = "Adwaita";
// Every mapped symbol with its icon name, in a fixed order.
const std::vector<std::pair<QString, QString>>& table();
// The icon name of a symbol; empty when the symbol is not mapped.
QString name(const QString& symbol);
// The symbol's icon: from the theme, or drawn by DrawnSymbols for the few the theme has nothing fitting for (a
// null icon for a symbol that is neither).
QIcon icon(const QString& symbol);
// The symbol at size (device-independent pixels, honouring devicePixelRatio) with every pixel in color,
// keeping the icon's own alpha.
QPixmap tinted(const QString& symbol, const QColor& color, int size, double devicePixelRatio = 1);
// Gives button the symbol as its icon, tinted() at the button's icon size: in color (by default the button's text
// colour, so it reads on the dark look as on the light one), and in checkedColor while the button is checked when
// that is given (a lit segment's white on the accent).
void setTintedIcon(
    QAbstractButton* button, const QString& symbol, const QColor& color = {}, const QColor& checkedColor = {});
} // namespace Icons

} // namespace tavrin
