/*
 * Turns the session's environment variables into a yes or a refusal with its sentence for the
 * user, opening a short-lived X connection only when the variables alone refuse nothing.
 */
#include "Platform/X11/ScreenCaptureAccess.h"

#include <xcb/xcb.h>

namespace tavrin {

ScreenCaptureAccess screenCaptureAccess(const QProcessEnvironment& environment)
{
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    // Either sign is enough: with XDG_SESSION_TYPE=x11 but WAYLAND_DISPLAY=wayland-0 the session
    // still counts as Wayland.
    const bool wayland = environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0
                         || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (wayland && !display.isEmpty())
        return {false, QStringLiteral("This is a Wayland session. Tavrin records the screen through X11, and on "
                                      "Wayland an X11 program sees only the windows of other X11 programs. Log in "
                                      "to an X11 (Xorg) session to record the screen.")};
    if (wayland)
        return {false, QStringLiteral("This is a Wayland session without X11. Tavrin records the screen through "
                                      "X11 and cannot yet record through the desktop's screen-sharing portal. Log "
                                      "in to an X11 (Xorg) session to record the screen.")};
    if (display.isEmpty())
        return {false, QStringLiteral("No X11 display is set for Tavrin (DISPLAY is empty), so there is no screen "
                                      "to record.")};
    // xcb_connect does not return null on failure but a connection object in an error state, so
    // the error is asked for separately and the object is released in both cases.
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    // Frees the connection, so the error state has to be read before this.
    xcb_disconnect(connection);
    if (!reachable)
        return {false, QStringLiteral("Tavrin cannot reach the X11 display %1.").arg(display)};
    return {true, {}};
}

} // namespace tavrin
