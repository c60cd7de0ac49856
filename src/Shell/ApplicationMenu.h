#pragma once

#include <functional>

class QMenu;
class QMenuBar;

namespace tavrin {

// Puts the application menu ("Tavrin") first in a window's menu bar: "Settings…" with Ctrl+, runs showSettings,
// which opens the settings window. The menu belongs to the bar; its key works while the bar's window is active.
// Main thread.
QMenu* addApplicationMenu(QMenuBar* bar, std::function<void()> showSettings);

} // namespace tavrin
