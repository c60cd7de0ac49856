#pragma once

#include <QRectF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// Follows one window's frame (global points, decorations included) as the user moves or resizes it, from
// the server's ConfigureNotify events on the window and its window-manager frame, on a thread of its own
// ("tavrin.winwatch") with a connection of its own. No polling: the thread sleeps until something changes.
class WindowFrameWatcher {
public:
    // Called on the watcher thread: first with the frame at start, then with each frame that differs from
    // the last one reported, and once with nothing when the window is destroyed (then no more calls).
    using FrameHandler = std::function<void(double time, const std::optional<QRectF>& frame)>;

    // Throws X11Error(NoDisplay).
    WindowFrameWatcher(uint32_t windowId, FrameHandler handler);
    ~WindowFrameWatcher();
    WindowFrameWatcher(const WindowFrameWatcher&) = delete;
    WindowFrameWatcher& operator=(const WindowFrameWatcher&) = delete;

    void start();
    // Joins the thread: no handler call runs after it returns. Safe before start() and twice.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
