#pragma once

class QToolBar;
class QToolButton;

namespace tavrin {

// What the recordings editors' and the screenshots window's title bars share.

// Makes bar a window's toolbar in place of its title: named "titleBar", neither movable nor floatable, and without
// the menu that would hide it.
void prepareTitleBar(QToolBar* bar);

// Gives a title-bar button the look of its window's main action: white semibold text on the accent colour, 6-point
// corners, 12 points of room on each side of the label plus extraPadding. Disabled, the accent fades rather than
// turning grey, so the button still reads as the main action.
void styleAsAccentButton(QToolButton* button, int extraPadding = 0);

} // namespace tavrin
