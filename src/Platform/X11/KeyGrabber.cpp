/*
 * Turns presses of keys grabbed on the root window into handler calls with the id of the hot key.
 * grab() translates a keysym into keycodes, asks the server for each one under each lock variant
 * and records what it got in a map; the event thread strips the lock bits from a press and looks
 * it up there. The two threads share that map under a mutex. The Num Lock bit has to be known
 * before the thread starts, and the thread has to end before the last grabs are released.
 */
#include "Platform/X11/KeyGrabber.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11EventThread.h"

#include <QList>
#include <map>
#include <mutex>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace tavrin {

namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;
constexpr uint8_t kBadAccess = 10;

struct KeySymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

// Alt is taken as Mod1 and Meta as Mod4, the usual layout, without asking the server. Ctrl+Alt
// gives 4 | 8 = 12; Qt's keypad flag and other modifiers add nothing.
uint16_t xModifiers(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

struct KeyGrabber::Private {
    // What release() needs to undo a grab. The modifiers are kept without lock bits, since
    // lockVariants() supplies those again.
    struct Grab {
        QList<xcb_keycode_t> keycodes;
        uint16_t modifiers = 0;
    };

    std::unique_ptr<X11Connection> x;
    PressHandler onPress;
    std::unique_ptr<X11EventThread> thread;
    uint16_t numLockMask = 0; // set before the thread starts, then read only
    std::mutex lock;
    std::map<int, Grab> grabs; // guarded by lock

    // The modifier bit that Num Lock sets on this server (Mod2 on most), found from the modifier mapping.
    uint16_t findNumLockMask(xcb_key_symbols_t* symbols) const
    {
        xcb_connection_t* c = x->get();
        XcbPtr<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        std::unique_ptr<xcb_keycode_t, XcbFree> numLock(xcb_key_symbols_get_keycode(symbols, kNumLockKeysym));
        // Zero means that no modifier carries Num Lock; lockVariants() then leaves its two
        // variants out.
        if (!mapping || !numLock)
            return 0;
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        // The mapping is one flat array with perModifier keycodes for each of the eight modifiers,
        // in the order of their mask bits. A match in row 4 returns 1 << 4 = 16, which is Mod2.
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < perModifier; ++k) {
                for (const xcb_keycode_t* n = numLock.get(); *n != XCB_NO_SYMBOL; ++n) {
                    if (keycodes[modifier * perModifier + k] == *n)
                        return uint16_t(1u << modifier);
                }
            }
        }
        return 0;
    }

    // The server matches a grab's modifiers exactly, so each lock state needs a grab of its own.
    // With Num Lock on Mod2 the variants are 0, 2, 16 and 18.
    QList<uint16_t> lockVariants() const
    {
        QList<uint16_t> variants { 0, XCB_MOD_MASK_LOCK };
        if (numLockMask)
            variants << numLockMask << uint16_t(numLockMask | XCB_MOD_MASK_LOCK);
        return variants;
    }

    void release(const Grab& grab)
    {
        xcb_connection_t* c = x->get();
        for (const xcb_keycode_t keycode : grab.keycodes) {
            for (const uint16_t variant : lockVariants())
                xcb_ungrab_key(c, keycode, x->root(), uint16_t(grab.modifiers | variant));
        }
        // One round trip: once it returns the server has released the keys, so another program (or the
        // settings' key recorder) can have them at once.
        XcbPtr<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    void handle(void* generic)
    {
        auto* event = static_cast<xcb_generic_event_t*>(generic);
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return;
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Lock bits and held mouse buttons are dropped so that the rest compares equal to
        // Grab::modifiers. Ctrl with Num Lock on Mod2 arrives as 0x14 and becomes 0x04.
        const uint16_t modifiers = press->state & ~uint16_t(XCB_MOD_MASK_LOCK | numLockMask)
            & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        int pressed = -1;
        {
            std::lock_guard guard(lock);
            for (const auto& [id, grab] : grabs) {
                if (grab.modifiers == modifiers && grab.keycodes.contains(press->detail)) {
                    pressed = id;
                    break;
                }
            }
        }
        // Called after the mutex is released, since a handler that calls grab() or ungrab() would
        // otherwise lock it twice. As -1 stands for no match, ids have to be zero or more to be
        // reported.
        if (pressed >= 0)
            onPress(pressed);
    }
};

KeyGrabber::KeyGrabber(PressHandler onPress)
    : d(std::make_unique<Private>())
{
    d->x = X11Connection::open();
    d->onPress = std::move(onPress);
    {
        std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols(xcb_key_symbols_alloc(d->x->get()));
        d->numLockMask = d->findNumLockMask(symbols.get());
    }
    d->thread = std::make_unique<X11EventThread>(
        "tavrin.hotkeys", *d->x, [] { return true; }, [this](void* event) { d->handle(event); });
    d->thread->start();
}

KeyGrabber::~KeyGrabber()
{
    // Ending the thread first means that no handler call can run while the grabs are being
    // released.
    d->thread->stop();
    ungrabAll();
}

KeyGrabber::Result KeyGrabber::grab(int id, uint32_t keysym, Qt::KeyboardModifiers modifiers)
{
    ungrab(id);
    xcb_connection_t* c = d->x->get();
    Private::Grab grab;
    grab.modifiers = xModifiers(modifiers);
    {
        // Read afresh each time: the keyboard mapping may have changed since the last grab.
        std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols(xcb_key_symbols_alloc(c));
        std::unique_ptr<xcb_keycode_t, XcbFree> keycodes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
        // Several keys may produce the same keysym, and all of them are grabbed. The list is null
        // when no key does, which ends in noKey.
        for (const xcb_keycode_t* k = keycodes.get(); k && *k != XCB_NO_SYMBOL; ++k) {
            if (!grab.keycodes.contains(*k))
                grab.keycodes << *k;
        }
    }
    if (grab.keycodes.isEmpty())
        return Result::noKey;

    // All requests go out before the first answer is awaited, so the wait is about one round trip
    // instead of one for each keycode and variant.
    QList<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keycode : grab.keycodes) {
        for (const uint16_t variant : d->lockVariants()) {
            cookies << xcb_grab_key_checked(c, 1, d->x->root(), uint16_t(grab.modifiers | variant), keycode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        }
    }
    bool taken = false;
    // The loop goes on after a failure, because each checked request keeps its error until it is
    // fetched.
    for (const xcb_void_cookie_t cookie : cookies) {
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        if (error) {
            taken = true;
            if (error->error_code != kBadAccess)
                qCWarning(x11Log) << "grabbing a hot key failed with X error" << error->error_code;
        }
    }
    if (taken) {
        // Releasing what another client holds has no effect, so every variant can be released.
        d->release(grab);
        return Result::taken;
    }
    // Recorded only once every variant is held. A press handled before this finds no entry and is
    // dropped.
    std::lock_guard guard(d->lock);
    d->grabs[id] = grab;
    return Result::grabbed;
}

void KeyGrabber::ungrab(int id)
{
    Private::Grab grab;
    {
        std::lock_guard guard(d->lock);
        const auto found = d->grabs.find(id);
        if (found == d->grabs.end())
            return;
        grab = found->second;
        d->grabs.erase(found);
    }
    // The round trip in release() happens outside the mutex, so the event thread can go on
    // matching other keys meanwhile.
    d->release(grab);
}

void KeyGrabber::ungrabAll()
{
    std::map<int, Private::Grab> grabs;
    {
        std::lock_guard guard(d->lock);
        // Swapping empties the shared map in one step, so presses stop matching before the server
        // has released the keys.
        grabs.swap(d->grabs);
    }
    for (const auto& [id, grab] : grabs)
        d->release(grab);
}

} // namespace tavrin
