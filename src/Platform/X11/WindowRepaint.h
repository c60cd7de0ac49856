#pragma once

// Internal to Platform/X11: redirecting a window whose program must first repaint what was hidden. Declares xcb's
// types only by name, so this header stays free of XCB includes.

#include "Platform/X11/X11Connection.h"

#include <QRegion>

#include <cstdint>
#include <functional>

namespace tavrin {

// Redirecting a window (Composite) gives it a pixmap of its own that holds, where the window was hidden (under
// other windows, off the screen), only what the server paints itself, the background; the window is exposed again
// and its program draws the rest when it gets to it. One per connection; the thread that uses the connection.
class WindowRepaint {
public:
    explicit WindowRepaint(X11Connection& x);

    // Redirects topLevel (automatic) and waits until the programs whose windows inside it lie in `hidden` (root
    // pixels: the parts of topLevel that did not show on the screen) have drawn again: every such window that
    // asked for exposures has drawn and then nothing more for a moment, or some have and the others drew nothing
    // for a longer moment. Windows that never asked for exposures are painted by the server alone and not waited
    // for. Returns false when that did not happen within timeoutSeconds. Without the Damage extension, or with
    // nothing hidden, only redirects. Events of the connection's other than the wait's own (xcb_generic_event_t,
    // which xcb declares without a name of its own) go to otherEvents, in the order they came.
    bool redirect(uint32_t topLevel, const QRegion& hidden, double timeoutSeconds,
        const std::function<void(XcbPtr<void>)>& otherEvents);

private:
    X11Connection& m_x;
    uint8_t m_damageEvents = 0; // the Damage extension's first event; 0 without it
};

} // namespace tavrin
