#include "Platform/X11/PendingEvents.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace tavrin {

namespace {

// Takes the marker (a client message to the window it was sent to) out of the event stream and ends the wait.
class MarkerFilter : public QAbstractNativeEventFilter {
public:
    MarkerFilter(xcb_window_t window, QEventLoop& loop)
        : m_window(window)
        , m_loop(loop)
    {
    }

    bool arrived() const { return m_arrived; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE
            || reinterpret_cast<const xcb_client_message_event_t*>(event)->window != m_window)
            return false;
        m_arrived = true;
        m_loop.quit();
        return true;
    }

private:
    xcb_window_t m_window;
    QEventLoop& m_loop;
    bool m_arrived = false;
};

} // namespace

bool handlePendingWindowEvents(std::chrono::milliseconds bound)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;

    // The marker goes to a window of this connection's own made for it: an event sent with an empty mask reaches
    // the client that made its window, and no window of Qt's sees it. The server handles the requests of one
    // connection in order, so the marker comes after every event the requests before it caused.
    const xcb_window_t window = xcb_generate_id(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t marker {};
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.format = 32;
    marker.window = window;
    marker.type = XCB_ATOM_NONE;

    QEventLoop loop;
    MarkerFilter filter(window, loop);
    qGuiApp->installNativeEventFilter(&filter);
    xcb_send_event(connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&marker));
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    qGuiApp->removeNativeEventFilter(&filter);
    // The window system events made from the last events read (the exposures) are delivered now if the marker
    // came back in the middle of their batch.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return filter.arrived();
}

} // namespace tavrin
