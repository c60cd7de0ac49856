#pragma once

#include "Project/CaptureOptions.h"
#include "Project/CaptureTarget.h"

#include <QImage>

namespace tavrin {

// The still grab: one picture of a display, a window or an area, at the desktop's full pixel resolution. It
// shows nothing and stores nothing; between shots it keeps only the X connection and shared memory that display
// and area grabs go through, for a minute after the last one.
class ScreenshotCapture {
public:
    // The smallest region width and height, in points.
    static constexpr double smallestRegion = 4;

    // Takes the picture now, on the calling thread, through connections of its own; it waits only for the X server
    // (a few milliseconds for a display or an area after the first shot; tens for the first and for a window, most
    // of it a fresh shared-memory segment: bench_x11_grab BM_StillGrabDisplay):
    // - a display: its monitor's whole frame; a display that is gone gives the first one;
    // - a window: that window alone with its decorations, also where other windows cover it, once its program
    //   has drawn what they cover (X11Error WindowNotRepainted when it does not within a bound);
    // - a region: its rectangle in global points, where the user chose it, whatever became of its display. One
    //   narrower or lower than smallestRegion (a negative size included) fails before the desktop is asked.
    // With capture.excludeOrvelItself this program's windows are left out of display and region pictures, what
    // lies beneath them showing instead, as recordings do. With showsCursor the pointer is drawn in where it is.
    // The image is Format_RGB32, or Format_ARGB32_Premultiplied for a window with an alpha channel.
    // Throws CaptureTargetResolver::Failure (displayNotFound, windowNotFound, emptyRegion) or X11Error.
    static QImage grab(const CaptureTarget& target, bool showsCursor, const CaptureOptions& capture);
    // Readies a display or area grab of at most area (global points) ahead, on the global thread pool, and returns
    // at once: the kept connection and a shared-memory segment that large are made by a grab of area whose picture
    // is encoded as PNG and thrown away, and kept as after a shot. A failure is only logged; the shot then makes
    // them itself.
    static void warmUp(const QRectF& area);
};

} // namespace tavrin
