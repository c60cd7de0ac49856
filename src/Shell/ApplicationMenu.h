#pragma once

#include <functional>

class QMenu;
class QMainWindow;

namespace tavrin {

// Puts the application menu ("Tavrin") first in a window's menu bar: "Settings…" with Ctrl+, runs showSettings,
// which opens the settings window; then, after a separator, "Quit Tavrin" with Ctrl+Q runs quit, the application's
// quit (which asks about unsaved work first). An entry whose function is empty is left out, and so is the menu
// when both are. The keys work while the window is active, the menu open or not. Main thread.
QMenu* addApplicationMenu(QMainWindow* window, std::function<void()> showSettings, std::function<void()> quit);

} // namespace tavrin
