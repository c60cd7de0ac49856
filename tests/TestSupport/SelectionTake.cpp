/*
 * Plays a second X client that takes a selection, confirms it and disconnects. The server then
 * destroys its window, which leaves the selection without an owner.
 */
#include "TestSupport/SelectionTake.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace tavrin::test {

SelectionTake takeSelectionAndQuit(const char* selection)
{
    SelectionTake take;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that object must still be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return take;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t atom = XCB_NONE;
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(selection)), selection), nullptr)) {
        atom = reply->atom;
        std::free(reply);
    }
    xcb_set_selection_owner(connection, window, atom, XCB_CURRENT_TIME);
    // Waiting for this reply also ensures that the server has handled the request above before the
    // connection closes.
    if (xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr)) {
        take.held = owner->owner == window;
        std::free(owner);
    }
    // This reply belongs to the connection's cache: it must not be freed, and is read before the
    // disconnect. The server assigns first_event, so the event number is not a constant.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present)
        take.ownerNotice = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    xcb_disconnect(connection);
    return take;
}

} // namespace tavrin::test
