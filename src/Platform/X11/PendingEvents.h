#pragma once

#include <chrono>

namespace tavrin {

// Handles every event the X server has sent the application so far, with the window system events they make,
// before returning: the exposures that the unmap of a window of the application's caused reach the windows
// beneath, which repaint into the server, so a picture of the screen taken afterwards shows them redrawn.
// Qt reads the connection on a thread of its own, and an event the server has already sent can sit unread there
// while the main thread turns its event loop, more so on a busy machine; so a marker event is sent to the
// application through the server, behind everything asked of it so far, and the event loop turns (no user
// input) until the marker comes back, at most `bound`. Returns whether it came back; false at once without an
// X11 connection. Main thread; the event loop runs meanwhile, so what it calls may run too.
bool handlePendingWindowEvents(std::chrono::milliseconds bound);

} // namespace tavrin
