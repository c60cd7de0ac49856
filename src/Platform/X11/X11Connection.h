#pragma once

// Internal to Platform/X11: one xcb connection with the few queries the layer's components share. Declares
// xcb's connection type only by name, so this header stays free of XCB includes.

#include <QByteArray>
#include <QLoggingCategory>
#include <QRect>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct xcb_connection_t;

namespace tavrin {

Q_DECLARE_LOGGING_CATEGORY(x11Log)

// Owner of a block xcb allocated with malloc (replies, errors, events).
struct XcbFree {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, XcbFree>;

struct X11Property {
    QByteArray data;
    uint32_t type = 0;
    uint8_t format = 0; // 8, 16 or 32 bits per item
};

// One connection to the display named by $DISPLAY. xcb connections may be used from several threads; the
// atom cache has its own lock. Each long-running component opens a connection of its own, so that one
// thread waiting for events never takes another's.
class X11Connection {
public:
    // Throws X11Error(NoDisplay) when no server answers.
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    uint32_t root() const { return m_root; }
    uint8_t rootDepth() const { return m_rootDepth; }
    uint32_t rootVisual() const { return m_rootVisual; }
    // The screen's number on its display (the n of selections named _NET_WM_CM_S<n>).
    int screenNumber() const { return m_screenNumber; }
    QSize rootSize() const;

    // Interned on first use; 0 when the server refused.
    uint32_t atom(const char* name) const;

    // The whole property (any type when type is 0), or nothing when the window or the property is absent.
    std::optional<X11Property> property(uint32_t window, uint32_t property, uint32_t type = 0) const;

    // Desktop scale factor: Xft.dpi / 96 from the root window's RESOURCE_MANAGER, at least 1.
    double desktopScale() const;

    // The child of the root that contains window (the window manager's frame when it reparents, else the
    // window itself); 0 when the window no longer exists.
    uint32_t topLevelOf(uint32_t window) const;

    // The window's outer rectangle (border included) in root pixels; nothing when it no longer exists.
    std::optional<QRect> outerRect(uint32_t window) const;

    // What the user sees as the window's frame, in root pixels: the outer rectangle of its top-level window
    // (decorations included), less the client-side shadow a toolkit declares in _GTK_FRAME_EXTENTS.
    // Nothing when the window no longer exists.
    std::optional<QRect> frameRect(uint32_t window) const;

    // Whether the connection broke (the server went away); throws X11Error(ConnectionLost) from the second.
    bool broken() const;
    void throwIfBroken() const;

private:
    X11Connection() = default;

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_rootDepth = 0;
    uint32_t m_rootVisual = 0;
    int m_screenNumber = 0;
    mutable std::mutex m_atomsLock;
    mutable std::unordered_map<std::string, uint32_t> m_atoms; // guarded by m_atomsLock
};

// Parses "Xft.dpi:\t144" out of a RESOURCE_MANAGER string; the scale it gives (dpi / 96), at least 1.
double desktopScaleFromResources(const QByteArray& resources);

} // namespace tavrin
