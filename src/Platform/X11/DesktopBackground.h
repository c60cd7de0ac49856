#pragma once

#include <QImage>
#include <QRegion>
#include <QRgb>

#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

namespace tavrin {

// The desktop's own background as last seen where no window covered it, in root pixels. Area grabs rebuild what
// lies beneath Tavrin's excluded windows over it when the desktop offers no wallpaper pixmap (a solid colour set
// with xsetroot, a background a compositing manager draws): the root window's background cannot be read back
// where a window covers it, so it is kept from the grabs in which it showed. What is kept stands only while the
// desktop's picture can be the same: it is forgotten when what draws the background changes (Source) and when
// the pixels seen bare differ from those kept for the same places (a new colour set with xsetroot -solid, which
// tells no one). One per process; any thread.
class DesktopBackground {
public:
    // What the root's picture comes from, as far as the server tells: a change of any of these can change every
    // pixel of the background.
    struct Source {
        QSize rootSize;
        uint32_t compositingManager = 0; // the owner of _NET_WM_CM_S<screen>; 0 without one
        uint32_t wallpaper = 0;          // the pixmap of _XROOTPMAP_ID; 0 without one
        uint32_t setRootWallpaper = 0;   // the pixmap of ESETROOT_PMAP_ID; 0 without one
        bool operator==(const Source&) const = default;
    };

    static DesktopBackground& shared();

    // Grabs the screen now and keeps the pixels no window covers. Called by the interface before it maps windows
    // that recordings leave out (the capture bar at start, the overlays), so that what they cover is known. Opens
    // a connection of its own; does nothing when no X server answers.
    void remember();
    // remember() begun on a thread of its own, for a start that has other work to do before its first window
    // maps; finishRemembering() waits for it, or remembers now when none was begun (or it was already waited
    // for). Any thread.
    void beginRemembering();
    void finishRemembering();

    // How much of what an image shows keep() takes.
    enum class Taking {
        // Everything: a grab made to remember the desktop.
        everything,
        // One band of kBands rows of `shown`, the next band at the next keep: a recording's grabs, each of which
        // must stay far shorter than a frame interval, renew the whole of what they show over kBands grabs
        // instead of copying a screenful now and then. Everything while nothing is known.
        band,
    };
    static constexpr int kBands = 30;

    // Keeps the pixels of image, which shows the root pixels of `shown`, that lie in `visible` (root pixels where
    // the root window showed), except where one of Tavrin's windows was hidden less than kSettleSeconds ago; they
    // replace what was kept there. Everything kept before is forgotten when `source` differs from the source of
    // the last keep, or when most of the kept pixels that image shows again differ from it: the desktop's picture
    // changed, and what was kept elsewhere (beneath windows) is no longer what lies there; then all that image
    // shows is kept, whatever `taking` says.
    void keep(const QImage& image, const QRect& shown, const QRegion& visible, const Source& source,
        Taking taking = Taking::everything);

    // Tells that a window of Tavrin's covering `rootRect` (root pixels) has just been hidden. For a while the screen
    // there may still show it: a compositing manager repaints after the unmap, and the windows beneath redraw on
    // their exposure, each when it gets to it. Until then its place is not taken for the background, which keeps
    // what was seen there before the window showed.
    void windowHidden(const QRect& rootRect);
    // Where windows were hidden less than kSettleSeconds ago (root pixels).
    QRegion settling() const;
    // Calls windowHidden for every top-level window of the application as it hides. Main thread, once.
    static void followHiddenWindows();

    static constexpr double kSettleSeconds = 2.0;

    // Paints the background into image (which shows the root pixels of `shown`) wherever `part` lies: pixels
    // seen since the desktop's picture last changed as they were, the others in the colour most of the known
    // background has (black when nothing is known yet), so that a plain desktop comes out whole even where it was
    // never seen.
    void paint(QImage& image, const QRect& shown, const QRegion& part) const;

    // Whether any pixel is known.
    bool isEmpty() const;
    // Forgets everything (tests).
    void clear();

private:
    struct Hidden {
        QRect rect;
        double at;
    };

    DesktopBackground() = default;
    void forgetLocked(const Source& source);
    bool differsLocked(const QImage& image, const QPoint& imageAt, const QRegion& region) const;
    void updateCommonColour();
    QRegion settlingLocked(double now) const; // drops what has settled

    mutable std::mutex m_lock;
    QImage m_pixels;   // guarded by m_lock: Format_RGB32, the root's size
    QRegion m_known;   // guarded by m_lock
    QRgb m_common = 0xff000000; // guarded by m_lock
    int m_bandTop = 0;          // guarded by m_lock: the root row the next band begins at
    Source m_source;            // guarded by m_lock: that of the pixels kept
    mutable std::vector<Hidden> m_hidden; // guarded by m_lock
    std::mutex m_rememberingLock; // apart from m_lock, which the grab takes to keep its pixels
    std::future<void> m_remembering; // guarded by m_rememberingLock
};

} // namespace tavrin
