/*
 * Offers content under a named X selection and reads what its current owner offers, through two
 * connections. The owner connection claims the selection and answers requests on a thread of its
 * own, while the reader connection converts on the caller's thread; that lets write() check its
 * content by requesting it as another client would. The threads share the content under a mutex.
 * Conversions all land in one property of the reader's window, so they have to run one at a time.
 */
#include "Platform/X11/PrivateSelection.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Error.h"
#include "Platform/X11/X11EventThread.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin {

namespace {

using Clock = std::chrono::steady_clock;

// The protocol's own targets, which name no content.
constexpr const char* kProtocolTargets[] = { "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS" };

// The bytes a ChangeProperty request takes besides its data.
constexpr uint32_t kChangePropertyHeader = 24;

// An unmapped window of the connection that hears of its property changes.
uint32_t makeWindow(const X11Connection& connection)
{
    const uint32_t window = xcb_generate_id(connection.get());
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, connection.root(), -10, -10, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    return window;
}

} // namespace

struct PrivateSelection::State {
    std::unique_ptr<X11Connection> owner; // claims, and answers on the thread
    std::unique_ptr<X11Connection> reader; // the caller's reads
    uint32_t ownerWindow = 0;
    uint32_t readerWindow = 0;
    uint32_t selection = 0;
    uint32_t transfer = 0; // the reader's property that conversions land in
    uint32_t targets = 0;
    uint32_t time = 0; // of every claim: the server's time when the selection was opened
    std::unique_ptr<X11EventThread> answering;

    // Shared by the caller's thread and the answering thread.
    struct Content {
        std::map<uint32_t, QByteArray> served; // target -> bytes
        bool claimed = false; // until another client takes the selection
    };
    std::mutex lock;
    Content content; // guarded by lock

    // The answering thread: requests for the content, and another client taking the selection.
    void handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<const xcb_selection_clear_event_t*>(event)->selection == selection) {
                const std::lock_guard guard(lock);
                // Dropping the bytes and the claim together makes answer() refuse requests until
                // the next write().
                content = {};
            }
            break;
        default:
            break;
        }
    }

    void answer(const xcb_selection_request_event_t& request)
    {
        xcb_connection_t* c = owner->get();
        xcb_selection_notify_event_t notify {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // None is the refusal. The notification is sent in either case, so a requestor learns of a
        // refusal at once and need not wait for a timeout.
        notify.property = XCB_ATOM_NONE;
        // A requestor of the old protocol names no property: the target is the property.
        const uint32_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        // The server states its limit in units of four bytes: 65535 units give 262140 - 24 =
        // 262116 bytes of room. Larger content is refused, since it is not sent in pieces here.
        const uint32_t room = xcb_get_maximum_request_length(c) * 4 - kChangePropertyHeader;
        {
            const std::lock_guard guard(lock);
            if (content.claimed && request.selection == selection && request.owner == ownerWindow) {
                if (request.target == targets) {
                    // TARGETS lists itself first, so two served targets make a list of three
                    // atoms.
                    std::vector<uint32_t> list { targets };
                    for (const auto& [target, bytes] : content.served)
                        list.push_back(target);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        uint32_t(list.size()), list.data());
                    notify.property = property;
                } else if (const auto found = content.served.find(request.target);
                           found != content.served.end() && uint32_t(found->second.size()) <= room) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                        uint32_t(found->second.size()), found->second.constData());
                    notify.property = property;
                }
            }
        }
        // Sent on the same connection after the property change, so the data is in place when the
        // requestor hears of it.
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c);
    }

    // The reader's events until one is `wanted` (returned), at most kAnswerTimeoutMs; nothing when none came.
    XcbPtr<xcb_generic_event_t> await(const std::function<bool(const xcb_generic_event_t&)>& wanted) const
    {
        xcb_connection_t* c = reader->get();
        // Requests still in the output buffer would get no answer, and the wait would run to its
        // deadline.
        xcb_flush(c);
        const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
        pollfd descriptor { xcb_get_file_descriptor(c), POLLIN, 0 };
        while (!reader->broken()) {
            // The queue is emptied before poll(), because xcb may already have read events into
            // memory, where the descriptor no longer shows them. Events that are not wanted are
            // discarded.
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
                XcbPtr<xcb_generic_event_t> event(raw);
                if (wanted(*event))
                    return event;
            }
            // Measured against a fixed deadline, so unrelated events and interrupted polls do not
            // lengthen the wait. Fractions are cut off: with 0.9 ms left this is 0 and the wait
            // ends.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return nullptr;
            if (poll(&descriptor, 1, int(left)) < 0 && errno != EINTR)
                return nullptr;
        }
        return nullptr;
    }

    // What the owner gives for one target; nothing when it gives nothing in time or gives it piecewise.
    std::optional<X11Property> convert(uint32_t target) const
    {
        xcb_connection_t* c = reader->get();
        // Clears what an earlier conversion may have left, so that it cannot be read as the answer
        // to this one.
        xcb_delete_property(c, readerWindow, transfer);
        xcb_convert_selection(c, readerWindow, selection, target, transfer, XCB_CURRENT_TIME);
        const XcbPtr<xcb_generic_event_t> event = await([&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
            // Comparing the target passes over a late answer to an earlier conversion of a
            // different target.
            return notify.requestor == readerWindow && notify.selection == selection && notify.target == target;
        });
        if (!event || reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_ATOM_NONE)
            return std::nullopt;
        // The length counts units of four bytes, so this asks for the whole value in one reply.
        // The 1 deletes the property once it has been read to the end.
        const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
            xcb_get_property(c, 1, readerWindow, transfer, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
        // Type None means the property does not exist; INCR only announces a transfer in pieces
        // and holds no content.
        if (!reply || reply->type == XCB_ATOM_NONE || reply->type == reader->atom("INCR"))
            return std::nullopt;
        return X11Property { QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get())),
            reply->type, reply->format };
    }

    // Asked on the owning connection, after its claims.
    bool owns() const
    {
        xcb_connection_t* c = owner->get();
        const XcbPtr<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        // A claim the server ignores produces no error, so asking for the owner is how write()
        // learns whether it succeeded. Requests of one connection are handled in order, so the
        // reply reflects the claim before it.
        return reply && reply->owner == ownerWindow;
    }
};

PrivateSelection::PrivateSelection(const QString& name)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.owner = X11Connection::open();
    s.reader = X11Connection::open();
    // Atoms belong to the server, not to a connection, so those looked up through the reader are
    // valid on the owner too.
    s.selection = s.reader->atom(name.toUtf8().constData());
    s.transfer = s.reader->atom("TAVRIN_SELECTION_TRANSFER");
    s.targets = s.reader->atom("TARGETS");
    s.ownerWindow = makeWindow(*s.owner);
    s.readerWindow = makeWindow(*s.reader);
    xcb_flush(s.owner->get());
    // The server's time now: an empty append to a property of the window comes back as an event that carries it.
    xcb_change_property(
        s.reader->get(), XCB_PROP_MODE_APPEND, s.readerWindow, s.transfer, XCB_ATOM_STRING, 8, 0, nullptr);
    const XcbPtr<xcb_generic_event_t> changed = s.await([&s](const xcb_generic_event_t& e) {
        return (e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<const xcb_property_notify_event_t&>(e).window == s.readerWindow;
    });
    // A lost connection also ends await() with nothing, so it is checked before the missing event
    // is put down to the server's silence.
    s.reader->throwIfBroken();
    s.owner->throwIfBroken();
    if (!changed)
        throw X11Error(X11Error::Kind::ConnectionLost, QStringLiteral("the server did not tell its time"));
    s.time = reinterpret_cast<const xcb_property_notify_event_t*>(changed.get())->time;
    // Started last, because the thread reads the selection, target and window ids without a lock;
    // they have to be set by now and stay unchanged.
    s.answering = std::make_unique<X11EventThread>(
        "x11-selection", *s.owner, [] { return true; },
        [&s](void* event) { s.handle(static_cast<const xcb_generic_event_t*>(event)); });
    s.answering->start();
}

PrivateSelection::~PrivateSelection()
{
    State& s = *m_state;
    // With the thread gone, nothing answers from the content or window that are about to go. The
    // selection is then given up only if it is still held here, so another client's claim is left
    // alone.
    s.answering->stop();
    if (s.owns())
        xcb_set_selection_owner(s.owner->get(), XCB_WINDOW_NONE, s.selection, s.time);
    xcb_destroy_window(s.owner->get(), s.ownerWindow);
    xcb_destroy_window(s.reader->get(), s.readerWindow);
    xcb_flush(s.owner->get());
    xcb_flush(s.reader->get());
}

bool PrivateSelection::write(const std::map<QString, QByteArray>& content)
{
    State& s = *m_state;
    std::map<uint32_t, QByteArray> served;
    for (const auto& [target, bytes] : content)
        served[s.reader->atom(target.toUtf8().constData())] = bytes;
    {
        // Stored before the claim, because a request can arrive as soon as the server accepts it,
        // and answer() would refuse it while the content is empty.
        const std::lock_guard guard(s.lock);
        s.content = { std::move(served), true };
    }
    // The server ignores a claim dated before the selection's last change. A client that took the
    // selection after this object was opened therefore keeps it, and write() returns false.
    xcb_set_selection_owner(s.owner->get(), s.ownerWindow, s.selection, s.time);
    if (!s.owns()) {
        const std::lock_guard guard(s.lock);
        s.content = {};
        return false;
    }
    // Each target makes the full trip through the answering thread, which needs the mutex, so it
    // must not be held here. A false from this loop leaves the claim and content in place. Empty
    // content skips the loop and succeeds on the claim alone.
    for (const auto& [target, bytes] : content) {
        const std::optional<X11Property> back = s.convert(s.reader->atom(target.toUtf8().constData()));
        if (!back || back->format != 8 || back->data != bytes)
            return false;
    }
    return true;
}

std::map<QString, QByteArray> PrivateSelection::read() const
{
    const State& s = *m_state;
    std::map<QString, QByteArray> content;
    const std::optional<X11Property> listed = s.convert(s.targets);
    // Without an owner the server itself answers with property None, so the result is an empty
    // map.
    if (!listed || listed->format != 32)
        return content;
    // Format 32 data comes as four bytes an atom, so 12 bytes give three targets. The bytes are
    // copied because a QByteArray's data need not be aligned for uint32_t.
    std::vector<uint32_t> targets(size_t(listed->data.size()) / sizeof(uint32_t));
    std::memcpy(targets.data(), listed->data.constData(), targets.size() * sizeof(uint32_t));
    xcb_connection_t* c = s.reader->get();
    for (const uint32_t target : targets) {
        const XcbPtr<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, target), nullptr));
        // The list comes from another client and may hold numbers that name no atom; those are
        // skipped.
        if (!reply)
            continue;
        const QString name
            = QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        if (std::any_of(std::begin(kProtocolTargets), std::end(kProtocolTargets),
                [&name](const char* own) { return name == QLatin1String(own); }))
            continue;
        // A target that is refused, times out or has another format is left out, and the others
        // are still read.
        if (std::optional<X11Property> bytes = s.convert(target); bytes && bytes->format == 8)
            content[name] = std::move(bytes->data);
    }
    return content;
}

} // namespace tavrin
