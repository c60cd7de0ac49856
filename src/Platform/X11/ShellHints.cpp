#include "Platform/X11/ShellHints.h"

#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>

namespace tavrin {

namespace {

std::unique_ptr<X11Connection> tryOpen()
{
    try {
        return X11Connection::open();
    } catch (const std::exception&) {
        return nullptr;
    }
}

int defaultScreenNumber()
{
    int screen = 0;
    const char* display = std::getenv("DISPLAY");
    if (display) {
        const std::string name(display);
        const size_t colon = name.rfind(':');
        const size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
        if (dot != std::string::npos)
            screen = std::atoi(name.c_str() + dot + 1);
    }
    return screen;
}

// Whether the window is unmapped (the window manager reads its properties when it maps); nothing when it does not
// exist.
std::optional<bool> unmapped(xcb_connection_t* c, uint32_t window)
{
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return std::nullopt;
    return attributes->map_state == XCB_MAP_STATE_UNMAPPED;
}

// Asks the window manager to change a mapped window (EWMH client message to the root window).
void askWindowManager(const X11Connection& connection, uint32_t window, uint32_t type, const std::array<uint32_t, 5>& data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection.get(), 0, connection.root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
}

// Sends what is queued and waits until the server handled it.
void sync(xcb_connection_t* c)
{
    xcb_flush(c);
    XcbPtr<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool selectionOwned(const char* prefix)
{
    const std::unique_ptr<X11Connection> connection = tryOpen();
    if (!connection)
        return false;
    const std::string name = prefix + std::to_string(defaultScreenNumber());
    const uint32_t atom = connection->atom(name.c_str());
    if (!atom)
        return false;
    XcbPtr<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection->get(), xcb_get_selection_owner(connection->get(), atom), nullptr));
    return reply && reply->owner != XCB_NONE;
}

} // namespace

bool compositingManagerRuns()
{
    return selectionOwned("_NET_WM_CM_S");
}

bool systemTrayRuns()
{
    return selectionOwned("_NET_SYSTEM_TRAY_S");
}

std::optional<QRect> windowOnRoot(uint32_t window)
{
    const std::unique_ptr<X11Connection> connection = tryOpen();
    return connection && window ? connection->outerRect(window) : std::nullopt;
}

void setSkipTaskbar(uint32_t window, bool skip)
{
    const std::unique_ptr<X11Connection> connection = tryOpen();
    if (!connection || !window)
        return;
    xcb_connection_t* c = connection->get();
    const uint32_t state = connection->atom("_NET_WM_STATE");
    const uint32_t atoms[]
        = { connection->atom("_NET_WM_STATE_SKIP_TASKBAR"), connection->atom("_NET_WM_STATE_SKIP_PAGER") };
    const std::optional<bool> notMapped = unmapped(c, window);
    if (!notMapped)
        return;
    if (*notMapped) {
        // The window manager reads the property when the window maps; keep the other states it holds.
        QByteArray kept;
        if (const std::optional<X11Property> current = connection->property(window, state, XCB_ATOM_ATOM)) {
            const auto* items = reinterpret_cast<const uint32_t*>(current->data.constData());
            for (qsizetype i = 0; i < current->data.size() / 4; ++i)
                if (items[i] != atoms[0] && items[i] != atoms[1])
                    kept.append(reinterpret_cast<const char*>(&items[i]), 4);
        }
        if (skip)
            kept.append(reinterpret_cast<const char*>(atoms), sizeof atoms);
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(kept.size() / 4), kept.constData());
    } else {
        // _NET_WM_STATE_ADD or _REMOVE, the two states, a normal application.
        askWindowManager(*connection, window, state, { skip ? 1u : 0u, atoms[0], atoms[1], 1, 0 });
    }
    sync(c);
}

void setOnEveryWorkspace(uint32_t window)
{
    const std::unique_ptr<X11Connection> connection = tryOpen();
    if (!connection || !window)
        return;
    xcb_connection_t* c = connection->get();
    const uint32_t desktop = connection->atom("_NET_WM_DESKTOP");
    const uint32_t every = 0xFFFFFFFF;
    const std::optional<bool> notMapped = unmapped(c, window);
    if (!notMapped)
        return;
    if (*notMapped)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &every);
    else
        askWindowManager(*connection, window, desktop, { every, 1, 0, 0, 0 });
    sync(c);
}

} // namespace tavrin
