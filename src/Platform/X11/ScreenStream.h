#pragma once

#include "Platform/X11/ScreenGrabber.h"

#include <QString>
#include <functional>
#include <memory>

namespace tavrin {

// What a stream grabs: an area of the desktop in global points (a display's frame for a whole display), or
// one window by its id.
struct GrabTarget {
    QRectF area;
    uint32_t windowId = 0; // when not 0, the window is grabbed and area is ignored

    static GrabTarget forArea(const QRectF& area) { return {area, 0}; }
    static GrabTarget forWindow(uint32_t id) { return {{}, id}; }
};

// Grabs a target at a frame rate on a grab thread of its own ("tavrin.grab") and hands every frame to a
// handler on a delivery thread of its own ("tavrin.frames"). Between the two sits a queue of queueDepth
// frames: a frame grabbed while the queue is full is dropped and counted, so a slow consumer never holds
// back the grab thread. A window target that is minimized or gone yields no frame for that tick (counted as
// missed) until it comes back.
class ScreenStream {
public:
    // Called on the delivery thread, one frame at a time; takes ownership of the frame.
    using FrameHandler = std::function<void(std::unique_ptr<CapturedFrame>)>;
    // Called once on the grab thread when grabbing ends early, with the error's sentence (as failure() gives).
    using FailureHandler = std::function<void(const QString&)>;

    struct Counts {
        int64_t grabbed = 0;   // frames read from the server
        int64_t delivered = 0; // frames handed to the handler
        int64_t dropped = 0;   // frames dropped because the queue was full
        int64_t missed = 0;    // ticks whose window target could not be grabbed
    };

    // Opens the grab connection now: throws X11Error (NoDisplay, UnsupportedScreen). Nothing runs until
    // start().
    ScreenStream(GrabTarget target, double framesPerSecond, FrameHandler handler, int queueDepth = 3);
    // The same through a grabber made before (ScreenGrabber::prepareFrames), which the stream takes over.
    ScreenStream(std::unique_ptr<ScreenGrabber> grabber, GrabTarget target, double framesPerSecond,
        FrameHandler handler, int queueDepth = 3);
    // Stops the stream.
    ~ScreenStream();
    ScreenStream(const ScreenStream&) = delete;
    ScreenStream& operator=(const ScreenStream&) = delete;

    bool usesSharedMemory() const;

    // Take effect from the next grab; see ScreenGrabber::setExcludedWindows. Any thread.
    void setExcludedWindows(const QList<uint32_t>& windowIds);
    void setExcludedProcess(std::optional<int64_t> processId);

    // Before start().
    void setFailureHandler(FailureHandler handler);

    void start();
    // Ends both threads; frames still queued are dropped. Returns once no handler call runs any more. Safe
    // before start() and twice; not from inside the handler.
    void stop();

    Counts counts() const;
    // The error that ended grabbing early (the X server went away), or an empty sentence.
    QString failure() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
