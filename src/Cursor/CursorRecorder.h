#pragma once

#include "Project/CursorTimeline.h"
#include "Project/CaptureTarget.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

// Records, during one screen recording, where the pointer is (sampled 120 times a second), the clicks, drags
// and scrolls that happen, and, for a window recording, where the window is on the screen. It only listens:
// events reach their windows unchanged. At the end the recording session turns what was gathered into the
// project's CursorTimeline.
//
// Positions and rectangles are global points; times are monotonic seconds (Support/Clock.h) until timeline()
// makes them relative to the first video frame.
//
// Threads: the pointer is sampled on "tavrin.pointer", clicks come from "tavrin.eventtap" (XInput2 raw events)
// and window moves from "tavrin.winwatch"; what they record sits behind one lock, held only for appends.
// start(), stop() and timeline() are called from the controlling thread.
class CursorRecorder {
public:
    struct RawEvent {
        double host = 0; // monotonic seconds
        QPointF point;
        CursorEventKind kind = CursorEventKind::move;

        bool operator==(const RawEvent&) const = default;
    };

    static constexpr double pollRate = 120;            // pointer samples a second
    static constexpr double idleSampleInterval = 0.25; // an unmoved pointer is sampled again after this
    static constexpr double dragRepeatInterval = 0.1;  // a drag this soon after a recorded drag is left out
    static constexpr double originInterval = 0.1;      // window frames are recorded at most this often

    CursorRecorder();
    // Stops.
    ~CursorRecorder();
    CursorRecorder(const CursorRecorder&) = delete;
    CursorRecorder& operator=(const CursorRecorder&) = delete;

    // Begins recording for a target whose captured area is rect (global points): forgets what an earlier run
    // gathered and records rect as the first origin. Returns at once; the click listener sets itself up on its
    // own thread. Throws X11Error(NoDisplay); nothing runs after a failed start.
    void start(const CaptureTarget& target, const QRectF& rect);
    // Waits until clicks are being listened for, or the listener failed, or timeoutSeconds passed; returns
    // whether clicks are being listened for.
    bool waitUntilListening(double timeoutSeconds) const;
    // Ends sampling and listening; what was recorded stays. After it returns no thread of the recorder runs,
    // also when it comes before the listener finished setting up. Safe before start() and twice.
    void stop();

    // Whether clicks, drags and scrolls were listened for (the listener got set up). Read after stop().
    bool capturedClickEvents() const;

    // What was recorded, in arrival order.
    std::vector<RawEvent> events() const;

    // The recording as a pointer timeline: times relative to startTime (the first video frame; 0 when absent),
    // events from -0.05 s to duration + 0.05 s sorted by time (ties keep their order), origin samples sorted by
    // time with earlier ones at 0.
    CursorTimeline timeline(std::optional<double> startTime, double duration) const;

    // How much of the recording a reader has taken: counts of events and origins.
    struct Mark {
        size_t events = 0;
        size_t origins = 0;
    };
    // What was recorded after `mark`, in arrival order with times in monotonic seconds (CursorTimeline's
    // capturedFrom makes them the recording's), and moves the mark past it, for writing a recording down as it
    // goes. Any thread; the lock is held only to copy.
    CursorTimeline recordedSince(Mark& mark) const;

    // The current frame of a window (decorations included) in global points; nothing when it is gone or the
    // desktop cannot be asked.
    static std::optional<QRectF> windowRect(uint32_t id);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
