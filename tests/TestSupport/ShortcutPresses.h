#pragma once

#include <QString>

namespace tavrin::test {

// Types keys (xdotool's names, "ctrl+2"; several separated by spaces) into the focused window of $DISPLAY as a
// person would, so the application sees real key events with the server's timestamps, and turns the event loop
// until it has delivered that many shortcut events. False when xdotool failed or they did not all come.
bool pressShortcuts(const QString& keys, int shortcuts);

} // namespace tavrin::test
