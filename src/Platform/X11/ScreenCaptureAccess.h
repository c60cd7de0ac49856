#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tavrin {

// Whether this session lets Tavrin record the screen. X11 has no permission prompt: capture works whenever
// an X11 display is reachable and it shows the whole desktop.
struct ScreenCaptureAccess {
    bool available = false;
    QString reason; // why not, as a sentence for the user; empty when available

    bool operator==(const ScreenCaptureAccess&) const = default;
};

// Decides from the session's variables (XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY) and, when they name an X11
// display, by connecting to it. A Wayland session is refused also when XWayland is present: an X11 program
// there sees only the windows of other X11 programs, so a recording would miss most of the desktop.
ScreenCaptureAccess screenCaptureAccess(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace tavrin
