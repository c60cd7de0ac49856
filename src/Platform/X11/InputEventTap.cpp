/*
 * Turns the X server's raw button and motion events into InputEvent values and passes them to one
 * handler. An event thread is given setup(), which selects the events and reads the starting
 * state, and handle(), which translates each event. Raw events do not carry the root position, so
 * handle() asks the server for the pointer, while held buttons are tracked from the events
 * themselves. start() puts the state back to Idle, and waitUntilListening() sleeps until setup()
 * moves it to Listening or Failed.
 */
#include "Platform/X11/InputEventTap.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventThread.h"
#include "Support/Clock.h"

#include <QList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace tavrin {

namespace {

Qt::MouseButton qtButton(uint32_t logical)
{
    switch (logical) {
    case 1: return Qt::LeftButton;
    case 2: return Qt::MiddleButton;
    case 3: return Qt::RightButton;
    case 8: return Qt::BackButton;
    case 9: return Qt::ForwardButton;
    default: break;
    }
    // Buttons beyond 9 follow Qt's extra buttons (ExtraButton3 is button 10).
    if (logical >= 10 && logical <= 31)
        return Qt::MouseButton(uint32_t(Qt::ExtraButton3) << (logical - 10));
    // Reached for 0, for the wheel buttons 4 to 7, and above 31: button 31 shifts by 21 to
    // ExtraButton24, the last one Qt has.
    return Qt::NoButton;
}

// The core pointer mask has no bits for buttons beyond 5, so a back or forward button already down
// when the tap starts is not seen.
Qt::MouseButtons heldButtons(uint16_t mask)
{
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, mask & XCB_BUTTON_MASK_1);
    buttons.setFlag(Qt::MiddleButton, mask & XCB_BUTTON_MASK_2);
    buttons.setFlag(Qt::RightButton, mask & XCB_BUTTON_MASK_3);
    return buttons;
}

} // namespace

struct InputEventTap::Private {
    std::unique_ptr<X11Connection> x;
    EventHandler handler;
    // Declared after the connection and the handler, so it is destroyed before them.
    std::unique_ptr<X11EventThread> thread;
    uint8_t xinputOpcode = 0;
    double scale = 1;            // tap thread only
    Qt::MouseButtons held;       // tap thread only: buttons down, in the order the events came
    QList<uint8_t> buttonMap;    // tap thread only: physical button - 1 -> logical button

    // Idle means setup() has not answered yet; either of the other two ends a wait.
    enum class State { Idle, Listening, Failed };
    mutable std::mutex lock;
    mutable std::condition_variable stateChanged;
    State state = State::Idle; // guarded by lock

    void setState(State value)
    {
        {
            std::lock_guard guard(lock);
            state = value;
        }
        // Notified after the lock is released, so a woken waiter does not block on it at once.
        stateChanged.notify_all();
    }

    void readButtonMap()
    {
        xcb_connection_t* c = x->get();
        XcbPtr<xcb_get_pointer_mapping_reply_t> reply(
            xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
        // Cleared first: if the request fails the map stays empty, and handle() takes physical
        // numbers as logical ones.
        buttonMap.clear();
        if (reply) {
            const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
            buttonMap = QList<uint8_t>(map, map + xcb_get_pointer_mapping_map_length(reply.get()));
        }
    }

    bool setup()
    {
        xcb_connection_t* c = x->get();
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        if (!extension || !extension->present) {
            qCWarning(x11Log) << "no XInput extension; clicks will not be recorded";
            setState(State::Failed);
            return false;
        }
        xinputOpcode = extension->major_opcode;
        // 2.1 and later deliver raw events whatever grab is active (a drag is an implicit grab).
        XcbPtr<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        if (!version || version->major_version < 2) {
            qCWarning(x11Log) << "no XInput 2; clicks will not be recorded";
            setState(State::Failed);
            return false;
        }
        // The mask bits must follow the head directly in memory, as the request reads them from
        // there; the 1 in the head is their length in 32-bit words.
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
                    | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
        // The checked form waits for the server's verdict, so a refusal is known here rather than
        // turning up later among the events.
        XcbPtr<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, x->root(), 1, &mask.head)));
        if (error) {
            qCWarning(x11Log) << "selecting XInput raw events failed, error" << error->error_code;
            setState(State::Failed);
            return false;
        }
        scale = x->desktopScale();
        readButtonMap();
        XcbPtr<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, x->root()), nullptr));
        // Read after the events were selected, so a button changing in between still arrives as an
        // event. Applying it a second time does no harm, since setting or clearing a flag twice
        // gives the same result.
        held = pointer ? heldButtons(pointer->mask) : Qt::NoButton;
        setState(State::Listening);
        return true;
    }

    void handle(xcb_generic_event_t* event)
    {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing types.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            if (reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request == XCB_MAPPING_POINTER)
                readButtonMap();
            return;
        }
        if (type != XCB_GE_GENERIC)
            return;
        auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        // Extensions share this event type, and event_type has meaning only together with the
        // extension's opcode.
        if (generic->extension != xinputOpcode)
            return;
        // Taken before the pointer request below, so that its round trip does not delay the
        // timestamp.
        const double time = monotonicSeconds();
        InputEvent out;
        uint32_t logical = 0;
        switch (generic->event_type) {
        case XCB_INPUT_RAW_MOTION:
            out.kind = InputEvent::Kind::Move;
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            const uint32_t physical = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail;
            // Raw events carry physical numbers, so the user's mapping is applied here. With a
            // left-handed map of 3, 2, 1, physical button 1 becomes logical 3, the right button.
            // Numbers outside the map pass unchanged.
            logical = physical >= 1 && physical <= uint32_t(buttonMap.size()) ? buttonMap[int(physical) - 1] : physical;
            if (logical == 0) // a disabled button
                return;
            const bool press = generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
            // A wheel notch arrives as a press and a release; only the press counts, so one notch
            // is one step. Wheel buttons never enter held.
            if (logical >= 4 && logical <= 7) {
                if (!press)
                    return;
                out.kind = InputEvent::Kind::Scroll;
                out.scrollSteps = logical == 4   ? QPointF(0, 1)
                                  : logical == 5 ? QPointF(0, -1)
                                  : logical == 6 ? QPointF(-1, 0)
                                                 : QPointF(1, 0);
            } else {
                out.kind = press ? InputEvent::Kind::Press : InputEvent::Kind::Release;
                out.button = qtButton(logical);
                // Updated before held is copied into the event, so a press includes its own button
                // and a release no longer does.
                held.setFlag(out.button, press);
            }
            break;
        }
        default:
            return;
        }
        xcb_connection_t* c = x->get();
        XcbPtr<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, x->root()), nullptr));
        // The event is dropped, but held has already been updated, so later events still report
        // the right buttons.
        if (!pointer || !pointer->same_screen)
            return;
        out.time = time;
        // At scale 1.5, root pixel 300 becomes point 200.
        out.position = QPointF(pointer->root_x / scale, pointer->root_y / scale);
        // The held buttons follow the events themselves, not the pointer's state when it was asked (which
        // may already be later), so a drag is told from a move even when the events come in quick bursts.
        out.buttons = held;
        // Only the left button makes a drag; a move with the right button held stays a Move.
        if (out.kind == InputEvent::Kind::Move && held.testFlag(Qt::LeftButton))
            out.kind = InputEvent::Kind::Drag;
        // Runs on the event thread, so a slow handler holds up the events behind it.
        handler(out);
    }
};

InputEventTap::InputEventTap(EventHandler handler)
    : d(std::make_unique<Private>())
{
    d->x = X11Connection::open();
    d->handler = std::move(handler);
    // The lambdas keep this plain pointer; it stays valid because Private lives on the heap and
    // owns the thread.
    Private* p = d.get();
    d->thread = std::make_unique<X11EventThread>(
        "tavrin.eventtap", *d->x, [p] { return p->setup(); }, [p](void* event) { p->handle(static_cast<xcb_generic_event_t*>(event)); });
}

InputEventTap::~InputEventTap()
{
    stop();
}

void InputEventTap::start()
{
    // The old run must end before the reset, or its setup() could overwrite Idle. The reset must
    // precede the new run, or a waiter could take the previous result for the new one.
    d->thread->stop(); // a second start() begins a fresh run
    d->setState(Private::State::Idle);
    d->thread->start();
}

void InputEventTap::stop()
{
    d->thread->stop();
}

bool InputEventTap::listening() const
{
    std::lock_guard guard(d->lock);
    return d->state == Private::State::Listening;
}

bool InputEventTap::failed() const
{
    std::lock_guard guard(d->lock);
    return d->state == Private::State::Failed;
}

bool InputEventTap::waitUntilListening(double timeoutSeconds) const
{
    std::unique_lock guard(d->lock);
    // The predicate covers a result that came before the call as well as spurious wakeups. A false
    // return means failure or timeout; failed() tells which.
    d->stateChanged.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                             [this] { return d->state != Private::State::Idle; });
    return d->state == Private::State::Listening;
}

} // namespace tavrin
