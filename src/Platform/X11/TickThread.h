#pragma once

// Internal to Platform/X11: a thread that calls a function at a fixed rate until stopped.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tavrin {

// Ticks on a grid of 1/rate seconds from start(). A tick that comes late (the thread woke late, or the
// previous tick ran long) runs at once and the next stays on the grid, so the count keeps up; only when a
// whole interval or more was lost are the missed grid points skipped, never caught up in a burst. stop()
// wakes the thread at once and joins it; it is safe before start() and twice. The tick runs on the thread
// only, one call at a time.
class TickThread {
public:
    TickThread(std::string name, double ratePerSecond, std::function<void()> tick);
    ~TickThread();
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    void start();
    void stop();

    // The grid point of the tick after the one at `scheduled`, given `now` as the whole periods elapsed since
    // the origin: the next point, or, when now is a whole period or more past it, the last point at or before
    // now (the missed points are dropped and the tick runs at once).
    static int64_t nextGridPoint(int64_t scheduled, int64_t now);

private:
    void run();

    const std::string m_name;
    const double m_rate;
    const std::function<void()> m_tick;
    std::thread m_thread; // owned by the thread that calls start/stop
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false; // guarded by m_lock
};

// Names the calling thread for debuggers and /proc (at most 15 characters are kept).
void nameCurrentThread(const std::string& name);

} // namespace tavrin
