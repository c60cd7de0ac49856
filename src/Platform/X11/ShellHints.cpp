/*
 * Asks the X server and the window manager about windows and desktop services, and changes window
 * hints, through a connection opened for each call and closed at its end. Queries read selection
 * owners or window properties. Changes first look at the window's map state: an unmapped window
 * has its property written directly, another one gets a client message sent to the root. Both
 * kinds of change end with a round trip, so the server has processed them before the function
 * returns.
 */
#include "Platform/X11/ShellHints.h"

#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string>

namespace tavrin {

namespace {

// Turns a failed open into null, which callers answer with false, an empty result or no action.
std::unique_ptr<X11Connection> tryOpen()
{
    try {
        return X11Connection::open();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Reads the screen number from DISPLAY, 0 when it names none. The dot is looked for after the last
// colon, so dots in a host name do not count: ":0.1" gives 1, "my.host:0" gives 0.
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

// Appends the screen number to the prefix, so screen 0 asks for the owner of "_NET_WM_CM_S0", for
// example. A running manager or tray host holds its selection for as long as it serves, so having
// an owner is the sign that it runs.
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
    // Window 0 gives nothing without asking the server.
    return connection && window ? connection->outerRect(window) : std::nullopt;
}

namespace {

// A client message about a mapped window to the window manager (EWMH's form of a request).
void askWindowManager(X11Connection& connection, uint32_t window, uint32_t type, std::array<uint32_t, 4> data)
{
    // Zeroed first: the message carries five 32-bit words and data fills four, so the last one
    // stays 0.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    // Sent to the root with the substructure masks, the event reaches the client that selected
    // them there, which is the window manager. The window itself is named inside the event.
    xcb_send_event(connection.get(), 0, connection.root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

// Adds or removes two _NET_WM_STATE atoms: on a window not yet mapped by editing the property the window manager
// reads when it maps (keeping the other states it holds), on a mapped one by asking the window manager.
void changeState(uint32_t window, const char* first, const char* second, bool on)
{
    const std::unique_ptr<X11Connection> connection = tryOpen();
    if (!connection || !window)
        return;
    xcb_connection_t* c = connection->get();
    const uint32_t state = connection->atom("_NET_WM_STATE");
    // Without a second atom its place holds 0, which in the client message means that there is no
    // second state to change.
    const uint32_t atoms[] = { connection->atom(first), second ? connection->atom(second) : 0 };
    const uint32_t count = second ? 2 : 1;

    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return;
    // A window that is mapped but not viewable, because an ancestor is unmapped, takes the request
    // path too.
    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        QByteArray kept;
        if (const std::optional<X11Property> current = connection->property(window, state, XCB_ATOM_ATOM)) {
            const auto* items = reinterpret_cast<const uint32_t*>(current->data.constData());
            // Both atoms are left out of the copy whether they are being added or removed. Adding
            // a state that is already there thus does not list it twice, and removing needs no
            // further step: with A, B and C held, removing B writes A and C.
            for (qsizetype i = 0; i < current->data.size() / 4; ++i)
                if (items[i] != atoms[0] && (count < 2 || items[i] != atoms[1]))
                    kept.append(reinterpret_cast<const char*>(&items[i]), 4);
        }
        if (on)
            kept.append(reinterpret_cast<const char*>(atoms), int(count * sizeof(uint32_t)));
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(kept.size() / 4), kept.constData());
    } else {
        // _NET_WM_STATE_ADD or _REMOVE, the atoms, and 1: a normal application.
        askWindowManager(*connection, window, state, { on ? 1u : 0u, atoms[0], atoms[1], 1 });
    }
    // The reply comes after the server has processed the requests before it on this connection. A
    // property is then in place before the caller maps the window; a request has been passed on,
    // though the window manager may not have acted on it yet.
    xcb_flush(c);
    XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

void setSkipTaskbar(uint32_t window, bool skip)
{
    changeState(window, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", skip);
}

void setSticky(uint32_t window, bool sticky)
{
    changeState(window, "_NET_WM_STATE_STICKY", nullptr, sticky);
    // Window managers without virtual desktops larger than the screen (openbox) drop the sticky state and keep
    // a window on every desktop by its desktop number instead.
    if (sticky)
        setOnEveryWorkspace(window);
}

void setOnEveryWorkspace(uint32_t window)
{
    const std::unique_ptr<X11Connection> connection = tryOpen();
    if (!connection || !window)
        return;
    xcb_connection_t* c = connection->get();
    const uint32_t desktop = connection->atom("_NET_WM_DESKTOP");
    // The value by which EWMH means every desktop rather than a desktop number.
    const uint32_t all = 0xFFFFFFFF;
    XcbPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return;
    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    } else {
        // The 1 marks the request as coming from a normal application; here it is the second word,
        // while a state request carries it in the fourth.
        askWindowManager(*connection, window, desktop, { all, 1, 0, 0 });
    }
    // A round trip: the server has the hint before the caller's own connection maps the window.
    xcb_flush(c);
    XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool onAllDesktops(uint32_t window)
{
    // The sticky state is looked up first, then the desktop number, because a window manager may
    // keep just one of the two.
    const std::vector<QString> states = windowStates(window);
    if (std::find(states.begin(), states.end(), QStringLiteral("_NET_WM_STATE_STICKY")) != states.end())
        return true;
    const std::unique_ptr<X11Connection> connection = tryOpen();
    if (!connection || !window)
        return false;
    const std::optional<X11Property> desktop
        = connection->property(window, connection->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    // The length is checked before the value is read, so an empty or oddly sized property counts
    // as no.
    return desktop && desktop->data.size() == 4
        && *reinterpret_cast<const uint32_t*>(desktop->data.constData()) == 0xFFFFFFFF;
}

std::vector<QString> windowStates(uint32_t window)
{
    const std::unique_ptr<X11Connection> connection = tryOpen();
    std::vector<QString> names;
    if (!connection || !window)
        return names;
    const std::optional<X11Property> current
        = connection->property(window, connection->atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    if (!current)
        return names;
    xcb_connection_t* c = connection->get();
    const auto* items = reinterpret_cast<const uint32_t*>(current->data.constData());
    for (qsizetype i = 0; i < current->data.size() / 4; ++i) {
        // One round trip for each atom. An atom whose name cannot be fetched is skipped, so the
        // list may be shorter than the property.
        XcbPtr<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, items[i]), nullptr));
        if (name)
            names.push_back(
                QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

} // namespace tavrin
