#pragma once

#include <functional>
#include <mutex>
#include <optional>

namespace tavrin {

// Where a player stands on the output timeline: still at a time, or running from a time at real speed. While it
// runs, a master (the sound being heard) may give the time instead; without one, or when the master has no
// answer, the time runs on the monotonic clock from where it was last set. Any thread.
class PlaybackClock {
public:
    using Master = std::function<std::optional<double>()>;

    // The output time now.
    double now() const;
    bool running() const;

    // Stands still at a time.
    void hold(double time);
    // Runs from a time on, starting now.
    void run(double time);
    // The master asked while running (it must be callable from any thread); empty for the monotonic clock.
    void setMaster(Master master);

private:
    double nowLocked() const;

    mutable std::mutex m_mutex;
    // The time at m_since while running (the master's last answer, or the start), else the time held.
    mutable double m_time = 0;
    mutable double m_since = 0; // monotonic seconds
    bool m_running = false;
    Master m_master;
};

} // namespace tavrin
