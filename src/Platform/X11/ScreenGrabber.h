#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavrin {

// One grabbed picture of the screen or of a window.
struct CapturedFrame {
    // Rows top-down, 4 bytes a pixel, B G R A in memory: Format_RGB32 (alpha 0xff) for screen areas and
    // opaque windows, Format_ARGB32_Premultiplied for windows with an alpha channel. An area grab may show a
    // shared-memory segment of the grabber's directly; the image owns it until its last copy goes (on any
    // thread, also after the grabber), and the grabber never writes into it meanwhile.
    QImage image;
    double time = 0; // monotonic seconds (Support/Clock.h) when the grab was asked of the server
    QRectF rect;     // what the frame shows, in global points
};

// Synchronous grabs through one connection of its own: MIT-SHM GetImage of the root window for areas (plain
// GetImage when shared memory is unavailable, e.g. a remote server), Composite NameWindowPixmap for one
// window. Not thread-safe: one thread at a time uses a grabber (ScreenStream keeps one on its grab thread).
class ScreenGrabber {
public:
    // Throws X11Error: NoDisplay, or UnsupportedScreen when the root window is not 24/32-bit true colour.
    ScreenGrabber();
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // Whether grabs go through MIT-SHM.
    bool usesSharedMemory() const;

    // What the screen shows inside area (global points) at the desktop scale: the pixel rectangle whose edges
    // are the area's edges times the scale, rounded. Parts outside the screen come out black; the excluded
    // windows are left out. Nothing for an empty area. Throws X11Error(ConnectionLost).
    std::optional<CapturedFrame> grabArea(const QRectF& area);

    // One window (the client id a window list gives), decorations included, also where other windows cover
    // it. Nothing when the window no longer exists or is not viewable (minimized, on another workspace).
    // Throws X11Error(MissingExtension) without Composite, X11Error(ConnectionLost).
    std::optional<CapturedFrame> grabWindow(uint32_t windowId);

    // Windows that area grabs leave out (Tavrin's own: capture bar, recording controls). X11 cannot exclude a
    // window from a root grab, so while this list is not empty the grabber redirects the top-level windows
    // (Composite, automatic: the server still draws the screen as before) and rebuilds the pixels an excluded
    // window covers from the windows beneath it, bottom to top, over the root's wallpaper pixmap
    // (_XROOTPMAP_ID) or black. Without Composite those pixels are painted black, so an excluded window
    // never appears. The ids may be client or frame windows; ids that do not exist are ignored.
    void setExcludedWindows(const QList<uint32_t>& windowIds);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
