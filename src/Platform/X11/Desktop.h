#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavrin {

class X11Connection;

// Coordinates: "global points" have a top-left origin at the root window's corner and are root pixels
// divided by the desktop scale (Xft.dpi / 96, at least 1), the same logical units Qt uses for the screens.

// One monitor of the desktop.
struct DisplayInfo {
    // The XID of the monitor's first RandR output: stable while the X server runs, also across mode and
    // position changes. A monitor defined without outputs (xrandr --setmonitor ... none) takes its name
    // atom with the top bit set; a server without RandR 1.5 has one display, id 0, the whole screen.
    uint32_t id = 0;
    QString name;     // the monitor's name, e.g. "HDMI-1"
    QRectF frame;     // global points
    QSize pixelSize;  // pixels
    double scale = 1; // pixels per point
    bool primary = false;

    bool operator==(const DisplayInfo&) const = default;
};

// One application window, as the window manager lists it.
struct WindowInfo {
    uint32_t id = 0;            // the client window's XID
    QString title;              // _NET_WM_NAME (UTF-8), else WM_NAME
    QString applicationName;    // the WM_CLASS class, else the name of the process in _NET_WM_PID
    int64_t processId = 0;      // _NET_WM_PID, 0 when unknown
    QRectF frame;               // global points, window-manager decorations included
    bool onScreen = false;      // mapped and viewable (not minimized, not on another workspace)
    bool minimized = false;     // iconified or _NET_WM_STATE_HIDDEN
    double opacity = 1;         // _NET_WM_WINDOW_OPACITY of the window or its frame, 0 to 1; 1 when unset

    bool operator==(const WindowInfo&) const = default;
};

// What the desktop shows: its monitors and its windows. Opens its own connection to $DISPLAY. Every call
// asks the server afresh (nothing is cached) and may be made from any thread.
class Desktop {
public:
    // Throws X11Error(NoDisplay) when no X server is reachable.
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The desktop scale: Xft.dpi / 96 from the root window's resources, at least 1 (1 on a bare Xvfb).
    double scale() const;

    // The RandR monitors, in the server's order.
    QList<DisplayInfo> displays() const;

    // Application windows, topmost first, from EWMH _NET_CLIENT_LIST_STACKING (reversed). Desktop
    // backgrounds and panels (window types DESKTOP and DOCK) are left out. Without an EWMH window manager,
    // the mapped top-level windows in stacking order are listed instead.
    QList<WindowInfo> windowsFrontToBack() const;
    // Whether a window manager keeps the EWMH stacking list (_NET_CLIENT_LIST_STACKING) on the root window, so
    // that windowsFrontToBack() reads the managed windows rather than the bare top-level ones.
    bool listsStacking() const;

    // The mapped windows that bypass the window manager (override-redirect: menus, tooltips, full-screen
    // overlays), topmost first. Never offered as targets, but a program's own must be left out of its grabs.
    QList<WindowInfo> windowsBypassingManager() const;

    // One window by its id; nothing when it no longer exists.
    std::optional<WindowInfo> window(uint32_t id) const;

    // The window's frame in global points (decorations included); nothing when it no longer exists.
    std::optional<QRectF> windowFrame(uint32_t id) const;

private:
    std::unique_ptr<X11Connection> m_connection;
};

} // namespace tavrin
