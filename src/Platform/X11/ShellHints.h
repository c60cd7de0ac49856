#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// What the application shell asks of the desktop about its own windows. Each call opens a short connection
// to $DISPLAY and answers false (or does nothing) when no X server is reachable. Main thread.

// Whether a compositing manager runs (it owns the _NET_WM_CM_S<screen> selection), so that translucent
// windows blend with what lies behind them.
bool compositingManagerRuns();

// Whether a system tray host runs (it owns the _NET_SYSTEM_TRAY_S<screen> selection).
bool systemTrayRuns();

// Where a window is on the root window, in root pixels, wherever it was reparented (a tray icon embedded in
// the tray host's panel); nothing when it does not exist.
std::optional<QRect> windowOnRoot(uint32_t window);

// Keeps a top-level window out of the taskbar and the pager (or lets it back in) through _NET_WM_STATE: the
// property of a window not yet mapped, a request to the window manager for a mapped one.
void setSkipTaskbar(uint32_t window, bool skip);

// Puts a top-level window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF, EWMH): the property of a window not yet
// mapped, a request to the window manager for a mapped one.
void setOnEveryWorkspace(uint32_t window);
// Shows a top-level window on every desktop through _NET_WM_STATE_STICKY, the same way, and _NET_WM_DESKTOP
// 0xFFFFFFFF for window managers that keep no sticky state; sticky false removes the state only.
void setSticky(uint32_t window, bool sticky);
// Whether the window manager keeps the window on every desktop (either way).
bool onAllDesktops(uint32_t window);

// The names of the _NET_WM_STATE atoms a window holds now ("_NET_WM_STATE_STICKY", ...).
std::vector<QString> windowStates(uint32_t window);

} // namespace tavrin
