#pragma once

#include <functional>
#include <memory>

namespace tavrin {

class PulseContext;

// Tells when the sound server's sources (microphones and monitors) come, go or change, so that lists of
// microphones can follow without asking again and again. Holds its own connection; the callback runs on
// libpulse's mainloop thread and must only hand the news on (queue it to the thread that cares). Destroying the
// watcher disconnects; no callback runs after that.
class SourceWatcher {
public:
    // Throws PulseError(ConnectFailed) when the sound server cannot be reached.
    explicit SourceWatcher(std::function<void()> onChange);
    ~SourceWatcher();
    SourceWatcher(const SourceWatcher&) = delete;
    SourceWatcher& operator=(const SourceWatcher&) = delete;

private:
    std::function<void()> m_onChange;
    std::unique_ptr<PulseContext> m_pulse;
};

} // namespace tavrin
