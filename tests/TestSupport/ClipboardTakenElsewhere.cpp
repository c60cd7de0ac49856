#include "TestSupport/ClipboardTakenElsewhere.h"

#include "TestSupport/Waiting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace tavrin::test {

namespace {

struct Take {
    bool held = false;
    uint8_t ownerNotice = 0;
};

// Takes the clipboard from a connection of its own, at the server's present time, and quits.
Take takeAndQuit()
{
    Take take;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return take;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t clipboard = XCB_NONE;
    if (xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr)) {
        clipboard = atom->atom;
        std::free(atom);
    }
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    if (xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr)) {
        take.held = owner->owner == window;
        std::free(owner);
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present)
        take.ownerNotice = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    xcb_disconnect(connection);
    return take;
}

} // namespace

ClipboardTakenElsewhere::ClipboardTakenElsewhere()
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The server's clock counts milliseconds: the take must come later than any event this program has seen.
    QThread::msleep(20);
    const Take take = takeAndQuit();
    m_took = take.held;
    m_ownerNotice = take.ownerNotice;
}

ClipboardTakenElsewhere::~ClipboardTakenElsewhere()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    bool heard = false;
    const QMetaObject::Connection heardOf = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
        [&heard](QClipboard::Mode mode) { heard = heard || mode == QClipboard::Clipboard; });
    if (takeAndQuit().held)
        waitTurningEvents([&] { return heard; }, 10);
    QObject::disconnect(heardOf);
}

bool ClipboardTakenElsewhere::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const uint8_t type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    return (type >= XCB_KEY_PRESS && type <= XCB_LEAVE_NOTIFY)
        || (type >= XCB_PROPERTY_NOTIFY && type <= XCB_SELECTION_NOTIFY) || type == XCB_GE_GENERIC
        || (m_ownerNotice && type == m_ownerNotice);
}

} // namespace tavrin::test
