#pragma once

#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrin {

// Global hot keys: keys grabbed on the root window of $DISPLAY, so their presses come to Tavrin whichever
// window has the focus. Each grab is made with the lock modifiers in every combination (none, Caps Lock, Num
// Lock, both), so a hot key still works while Caps Lock or Num Lock is on. Presses are read on a thread of the
// grabber's own ("tavrin.hotkeys") on a connection of its own; grabs are made and released on the caller's
// thread (the main thread in the program). Destroying the grabber releases every grab and joins its thread.
class KeyGrabber {
public:
    // Called on the grabber's thread with the id of the pressed hot key; must not block.
    using PressHandler = std::function<void(int id)>;

    // Throws X11Error(NoDisplay) when no X server is reachable.
    explicit KeyGrabber(PressHandler onPress);
    ~KeyGrabber();
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;

    enum class Result {
        grabbed,
        taken, // another client holds the key with these modifiers (the server answered BadAccess)
        noKey, // the keyboard has no key for the keysym
    };

    // Grabs the key that produces keysym (an X keysym value) with exactly the Ctrl, Alt, Shift and Meta
    // modifiers given (others are ignored), under id; a press of it calls the handler with id. An id grabbed
    // before is released first. On taken or noKey nothing stays grabbed for this id.
    Result grab(int id, uint32_t keysym, Qt::KeyboardModifiers modifiers);
    // Release grabs; when they return, the server has let the keys go.
    void ungrab(int id);
    void ungrabAll();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
