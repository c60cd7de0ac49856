#pragma once

// Internal to Platform/X11: a thread that calls a function at a fixed rate until stopped.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tavrin {

// Ticks on a grid of 1/rate seconds from start(); a tick that runs late skips the grid points it missed
// instead of catching up in a burst. stop() wakes the thread at once and joins it; it is safe before start()
// and twice. The tick runs on the thread only, one call at a time.
class TickThread {
public:
    TickThread(std::string name, double ratePerSecond, std::function<void()> tick);
    ~TickThread();
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    void start();
    void stop();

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
