/*
 * Works out the time on demand from an anchor, m_time reached at m_since, which run() sets and
 * each master answer moves. Anchored at 5.0 when the monotonic clock read 100, it gives 5.3 at
 * 100.3.
 */
#include "Playback/PlaybackClock.h"

#include "Support/Clock.h"

namespace tavrin {

double PlaybackClock::now() const
{
    std::lock_guard lock(m_mutex);
    return nowLocked();
}

double PlaybackClock::nowLocked() const
{
    if (!m_running)
        return m_time;
    const double now = monotonicSeconds();
    if (m_master) {
        // The master is called with m_mutex held, so it must not call back into this clock.
        if (const std::optional<double> time = m_master()) {
            // Should the master fall silent, the time runs on from here rather than from the last start.
            m_time = *time;
            m_since = now;
            return *time;
        }
    }
    return m_time + (now - m_since);
}

bool PlaybackClock::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void PlaybackClock::hold(double time)
{
    std::lock_guard lock(m_mutex);
    m_time = time;
    m_running = false;
}

void PlaybackClock::run(double time)
{
    std::lock_guard lock(m_mutex);
    m_time = time;
    m_since = monotonicSeconds();
    m_running = true;
}

void PlaybackClock::setMaster(Master master)
{
    std::lock_guard lock(m_mutex);
    m_master = std::move(master);
}

} // namespace tavrin
