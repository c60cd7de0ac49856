/*
 * Turns the X server's notifications about one window into a stream of frame rectangles in scaled
 * points. The event thread runs setup once, which subscribes and reports the first frame, then
 * passes events to handle, which either ends the watch or has report query the server afresh. The
 * handler is called on that thread, which also keeps the state carried between events.
 */
#include "Platform/X11/WindowFrameWatcher.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventThread.h"
#include "Support/Clock.h"

#include <xcb/xcb.h>

namespace tavrin {

struct WindowFrameWatcher::Private {
    std::unique_ptr<X11Connection> x;
    uint32_t window = 0;
    FrameHandler handler;
    std::unique_ptr<X11EventThread> thread;
    // Watcher thread only:
    uint32_t topLevel = 0;
    double scale = 1;
    std::optional<QRectF> last;
    bool gone = false;

    void watch(uint32_t target)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x->get(), target, XCB_CW_EVENT_MASK, &mask);
    }

    void report()
    {
        if (gone)
            return;
        const double time = monotonicSeconds();
        const uint32_t currentTop = x->topLevelOf(window);
        if (!currentTop) {
            gone = true;
            handler(time, std::nullopt);
            return;
        }
        // topLevel starts at 0, so the first report subscribes here too. A window manager moves
        // its frame rather than the client inside it, so the frame needs a subscription of its
        // own.
        if (currentTop != topLevel) { // reparented into a new frame
            topLevel = currentTop;
            watch(topLevel);
        }
        const std::optional<QRect> pixels = x->frameRect(window);
        if (!pixels)
            return;
        // At scale 1.5 a frame 1500 pixels wide at x 300 becomes 1000 points wide at x 200.
        const QRectF frame(pixels->x() / scale, pixels->y() / scale, pixels->width() / scale,
                           pixels->height() / scale);
        if (last && *last == frame)
            return;
        last = frame;
        handler(time, frame);
    }

    bool setup()
    {
        gone = false;
        last.reset();
        topLevel = 0;
        scale = x->desktopScale();
        // Subscribing before the first query means that a change between the two still arrives as
        // an event.
        watch(window);
        report();
        return !gone;
    }

    void handle(xcb_generic_event_t* event)
    {
        // The top bit marks events sent by another client, such as a window manager's synthetic
        // ConfigureNotify; masking it off treats both sorts alike.
        switch (event->response_type & 0x7f) {
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window) {
                gone = true;
                handler(monotonicSeconds(), std::nullopt);
            }
            break;
        case XCB_CONFIGURE_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_MAP_NOTIFY:
            report();
            break;
        default:
            break;
        }
    }
};

WindowFrameWatcher::WindowFrameWatcher(uint32_t windowId, FrameHandler handler)
    : d(std::make_unique<Private>())
{
    d->x = X11Connection::open();
    d->window = windowId;
    d->handler = std::move(handler);
    Private* p = d.get();
    d->thread = std::make_unique<X11EventThread>(
        "tavrin.winwatch", *d->x, [p] { return p->setup(); }, [p](void* event) { p->handle(static_cast<xcb_generic_event_t*>(event)); });
}

WindowFrameWatcher::~WindowFrameWatcher()
{
    stop();
}

void WindowFrameWatcher::start()
{
    d->thread->start();
}

void WindowFrameWatcher::stop()
{
    d->thread->stop();
}

} // namespace tavrin
