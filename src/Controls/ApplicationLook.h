#pragma once

#include "Controls/Look.h"

#include <QPalette>

namespace tavrin {

// The widget palette of a variant's colours: windows, fields, buttons, menus, tool tips and selections, with
// disabled text dimmed.
QPalette widgetPalette(const Palette& colours);

// Gives the whole application a variant's palette and the style that draws standard widgets from it: Fusion, with
// check boxes drawn to stand out on either variant and a push button's icon Metrics::tightSpacing from its text; and
// the wheel scrolls panels past their value controls (PanelWheel).
void applyLook(const Palette& colours);

// Gives the whole application the dark variant (and the style that draws standard widgets from the palette), so
// that an editor's stage, timeline and tool strip, which are dark by design, share one look with its inspector,
// menus, popovers, dialogs and tool tips, and with every other window. Call once after the QApplication exists.
void applyApplicationLook();

} // namespace tavrin
