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
    // opaque windows, Format_ARGB32_Premultiplied for windows with an alpha channel. A grab may show a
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

    // Whether the server still answers on the grabber's connection (one round trip); false once the server is
    // gone, for good.
    bool answers() const;

    // What the screen shows inside area (global points) at the desktop scale: the pixel rectangle whose edges
    // are the area's edges times the scale, rounded. Parts outside the screen come out black; the excluded
    // windows are left out. Nothing for an empty area. Throws X11Error(ConnectionLost).
    std::optional<CapturedFrame> grabArea(const QRectF& area);

    // Makes the shared-memory segments of up to `count` frames of area ahead of a stream (at most as many as
    // grabs keep alive) by grabbing area into each once: a segment's first grab costs tens of milliseconds on a
    // busy machine (the server and this process each fault its fresh pages in) against a millisecond or two later,
    // and a stream's first frames would pay that. Nothing when shared memory is out. Throws X11Error(ConnectionLost).
    void prepareFrames(const QRectF& area, int count);

    // What a window's first grab shows where the window was hidden (under other windows, off the screen).
    enum class HiddenParts {
        asTheyAre, // read at once: the background the server painted there until the program draws again (a
                   // stream's next frames show the program's drawing)
        repainted, // after the program drew there again, waited for up to kRepaintSeconds
    };
    static constexpr double kRepaintSeconds = 2.0;

    // One window (the client id a window list gives), decorations included, also where other windows cover
    // it. The window is redirected (Composite) on its first grab through this grabber unless something else
    // (a compositing manager) already did; only then did its hidden parts lack the program's drawing. With
    // HiddenParts::repainted the grab waits for that drawing (Damage), unless the window is this process's (whose
    // thread may be the one waiting), and throws X11Error(WindowNotRepainted) when it does not come in time.
    // Nothing when the window no longer exists or is not viewable (minimized, on another workspace).
    // Throws X11Error(MissingExtension) without Composite, X11Error(ConnectionLost).
    std::optional<CapturedFrame> grabWindow(uint32_t windowId, HiddenParts hidden = HiddenParts::asTheyAre);

    // The windows (client ids, as grabWindow takes them) in the server's stacking order of the top-level windows
    // that hold them, bottom first; windows that no longer exist are left out. Throws X11Error(ConnectionLost).
    QList<uint32_t> bottomToTop(const QList<uint32_t>& windowIds);

    // Windows that area grabs leave out (Tavrin's own: capture bar, recording controls): the windows with these
    // ids (client or frame windows; ids that do not exist are ignored), and with a process id every window that
    // process shows, those it maps later included. X11 cannot exclude a window from a root grab, so while
    // anything is excluded the grabber redirects the top-level windows (Composite, automatic: the server still
    // draws the screen as before) and rebuilds the pixels an excluded window covers (its shape, where it has one)
    // as if it were not there: the desktop's background (the wallpaper pixmap of _XROOTPMAP_ID or
    // ESETROOT_PMAP_ID, else the background as last seen, DesktopBackground), then the other windows over it,
    // bottom to top, a desktop window among them. Without Composite only the background is painted there.
    //
    // The grabber follows the root's notifications on its own connection and applies those the server sent before
    // each grab's pixels: a window mapped, moved or reshaped just before a grab is already left out of that grab,
    // and one unmapped just after it still is. A window is the process's when it or a window inside it (a window
    // manager's frame holds the client) carries that _NET_WM_PID. A window of the process's held inside another
    // program's (the tray icon in a tray host's panel) is left out as well: X keeps nothing of the holder beneath
    // it, so its place is painted from the holder's pixels around it, as the panel is drawn there.
    void setExcludedWindows(const QList<uint32_t>& windowIds);
    void setExcludedProcess(std::optional<int64_t> processId);

    // Grabs the whole screen and keeps the pixels no window covers in DesktopBackground::shared().
    // Throws X11Error(ConnectionLost).
    void rememberDesktopBackground();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
