/*
 * Gathers pointer positions, input events and window frames from three listeners into one store.
 * The sampler, the tap and the watcher each call back on their own thread into Private, which
 * thins the data out and appends it under the lock. start() resets the store before it creates the
 * listeners, and stop() ends them before it writes the last held-back frame. Readers copy under
 * the same lock, so they can run during a recording; timeline() is a full copy moved to the
 * recording's own time.
 */
#include "Cursor/CursorRecorder.h"

#include "Platform/X11/Desktop.h"
#include "Platform/X11/InputEventTap.h"
#include "Platform/X11/PointerSampler.h"
#include "Platform/X11/WindowFrameWatcher.h"
#include "Support/Clock.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <cmath>
#include <mutex>

namespace tavrin {

// Holds the store and the listeners behind a stable address, which the listeners' callbacks
// capture as a raw pointer.
struct CursorRecorder::Private {
    // Everything recorded; guarded by lock.
    struct Storage {
        std::vector<RawEvent> events;
        std::vector<std::pair<double, QRectF>> origins;
        QPointF lastRecordedPoint;
        double lastRecordedHost = 0;
        bool capturedClickEvents = false;
        std::optional<std::pair<double, QRectF>> pendingOrigin; // a frame that came too soon after the last
    };
    // Mutable so that the const readers can take it too.
    mutable std::mutex lock;
    Storage storage;

    // Controlling thread only.
    std::unique_ptr<PointerSampler> sampler;
    std::unique_ptr<InputEventTap> tap;
    std::unique_ptr<WindowFrameWatcher> watcher;

    // Pointer thread: records the position when it moved, or when it has rested for idleSampleInterval. A
    // window frame held back by the rate limit is recorded here once its time has come.
    void sample(const PointerSample& sample)
    {
        std::lock_guard guard(lock);
        Storage& s = storage;
        // A still pointer yields one entry per idle interval instead of one per sample; the 0.01
        // tolerance ignores rounding noise in the position.
        if (std::abs(sample.position.x() - s.lastRecordedPoint.x()) > 0.01
            || std::abs(sample.position.y() - s.lastRecordedPoint.y()) > 0.01
            || sample.time - s.lastRecordedHost >= idleSampleInterval) {
            s.events.push_back({ sample.time, sample.position, CursorEventKind::move });
            s.lastRecordedPoint = sample.position;
            s.lastRecordedHost = sample.time;
        }
        // origins.back() needs a non-empty list: start() puts the first origin in before a
        // listener exists.
        if (s.pendingOrigin && sample.time - s.origins.back().first >= originInterval)
            flushPendingOrigin();
    }

    // Under lock.
    void flushPendingOrigin()
    {
        Storage& s = storage;
        // The frame keeps the time it was seen, not the time of this call. A window that has moved
        // back to the last recorded frame adds nothing.
        if (s.pendingOrigin && s.pendingOrigin->second != s.origins.back().second)
            s.origins.push_back(*s.pendingOrigin);
        s.pendingOrigin.reset();
    }

    // Tap thread.
    void input(const InputEvent& event)
    {
        CursorEventKind kind;
        switch (event.kind) {
        case InputEvent::Kind::Press:
        case InputEvent::Kind::Release:
            if (event.button == Qt::LeftButton)
                kind = event.kind == InputEvent::Kind::Press ? CursorEventKind::leftDown : CursorEventKind::leftUp;
            else if (event.button == Qt::RightButton)
                kind = event.kind == InputEvent::Kind::Press ? CursorEventKind::rightDown : CursorEventKind::rightUp;
            else
                return;
            break;
        case InputEvent::Kind::Drag:
            kind = CursorEventKind::drag;
            break;
        case InputEvent::Kind::Scroll:
            kind = CursorEventKind::scroll;
            break;
        case InputEvent::Kind::Move: // positions come from the sampler
        default:
            return;
        }
        // Taken only after the switch, so ignored buttons and moves do not hold up the other
        // threads.
        std::lock_guard guard(lock);
        std::vector<RawEvent>& events = storage.events;
        // When the last entry is a drag at 5.00, a drag at 5.06 is dropped and one at 5.12 is
        // kept.
        if (kind == CursorEventKind::drag && !events.empty() && events.back().kind == CursorEventKind::drag
            && event.time - events.back().host < dragRepeatInterval)
            return;
        events.push_back({ event.time, event.position, kind });
    }

    // Watcher thread: a window frame that changed, at most one every originInterval.
    void frame(double time, const std::optional<QRectF>& rect)
    {
        if (!rect)
            return;
        std::lock_guard guard(lock);
        Storage& s = storage;
        // The newest frame replaces the one waiting. With an origin at 10.00 and frames at 10.03
        // and 10.07, the second is recorded, with time 10.07, by the first pointer sample after
        // the interval has passed.
        if (s.pendingOrigin) {
            s.pendingOrigin = { time, *rect };
            return;
        }
        if (s.origins.back().second == *rect)
            return;
        if (time - s.origins.back().first < originInterval)
            s.pendingOrigin = { time, *rect };
        else
            s.origins.push_back({ time, *rect });
    }
};

CursorRecorder::CursorRecorder()
    : d(std::make_unique<Private>())
{
}

CursorRecorder::~CursorRecorder()
{
    stop();
}

void CursorRecorder::start(const CaptureTarget& target, const QRectF& rect)
{
    // Ends an earlier run first, so that its threads cannot append to the store being reset.
    stop();
    {
        std::lock_guard guard(d->lock);
        d->storage = {};
        d->storage.origins.push_back({ monotonicSeconds(), rect });
    }
    Private* p = d.get();
    // All listeners are built before the first one starts, so when a constructor throws, stop()
    // only has to discard idle objects.
    try {
        d->sampler = std::make_unique<PointerSampler>([p](const PointerSample& s) { p->sample(s); }, pollRate);
        d->tap = std::make_unique<InputEventTap>([p](const InputEvent& e) { p->input(e); });
        if (const auto* window = target.as<CaptureTarget::Window>())
            d->watcher = std::make_unique<WindowFrameWatcher>(
                window->id, [p](double time, const std::optional<QRectF>& frame) { p->frame(time, frame); });
    } catch (...) {
        stop();
        throw;
    }
    d->sampler->start();
    d->tap->start();
    if (d->watcher)
        d->watcher->start();
}

bool CursorRecorder::waitUntilListening(double timeoutSeconds) const
{
    // Without a tap, before start() or after stop(), the answer is false at once.
    return d->tap && d->tap->waitUntilListening(timeoutSeconds);
}

void CursorRecorder::stop()
{
    if (d->sampler)
        d->sampler->stop();
    if (d->watcher)
        d->watcher->stop();
    // The tap exists only between start() and stop(), so a second stop() skips this block and
    // leaves the earlier result as it was.
    if (d->tap) {
        d->tap->stop();
        const bool listened = d->tap->listening();
        if (d->tap->failed()) // not merely stopped while setting up
            qCWarning(log::cursor) << "could not listen to clicks; auto-zoom will use dwell detection";
        // Locked only after the listeners have stopped: a callback waiting for the lock could
        // otherwise keep its thread from ending.
        std::lock_guard guard(d->lock);
        d->storage.capturedClickEvents = listened;
        // No further sample will come to release a held-back frame, so the window's last position
        // is written here whatever the interval.
        d->flushPendingOrigin();
    }
    d->sampler.reset();
    d->tap.reset();
    d->watcher.reset();
}

bool CursorRecorder::capturedClickEvents() const
{
    std::lock_guard guard(d->lock);
    return d->storage.capturedClickEvents;
}

std::vector<CursorRecorder::RawEvent> CursorRecorder::events() const
{
    std::lock_guard guard(d->lock);
    return d->storage.events;
}

CursorTimeline CursorRecorder::timeline(std::optional<double> startTime, double duration) const
{
    // A fresh mark stands at zero, so the whole recording is copied.
    Mark all;
    return recordedSince(all).capturedFrom(startTime, duration);
}

CursorTimeline CursorRecorder::recordedSince(Mark& mark) const
{
    CursorTimeline recorded;
    std::lock_guard guard(d->lock);
    const std::vector<RawEvent>& events = d->storage.events;
    const auto& origins = d->storage.origins;
    // A new start() began the lists again.
    if (mark.events > events.size() || mark.origins > origins.size())
        mark = {};
    recorded.events.reserve(events.size() - mark.events);
    for (size_t i = mark.events; i < events.size(); ++i)
        recorded.events.push_back({ events[i].host, events[i].point.x(), events[i].point.y(), events[i].kind });
    for (size_t i = mark.origins; i < origins.size(); ++i)
        recorded.originSamples.push_back({ origins[i].first, origins[i].second });
    // Set under the same lock as the copy, so the next call continues exactly after the last entry
    // taken, with no gap or repeat.
    mark = { events.size(), origins.size() };
    return recorded;
}

std::optional<QRectF> CursorRecorder::windowRect(uint32_t id)
{
    try {
        return Desktop().windowFrame(id);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace tavrin
