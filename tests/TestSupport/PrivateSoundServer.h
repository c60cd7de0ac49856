#pragma once

#include "Platform/Pulse/AudioCapture.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace tavrin::test {

// A PulseAudio daemon of the test's own, set up as the test environment's (default sink "tavrin_sink", a
// virtual microphone "virtual_mic" fed by playing into "mic_feed"), so that tests running in parallel never
// hear each other's tones in the default sink's monitor. PULSE_SERVER points at it while it exists.
//
// An idle null sink renders up to 2 s ahead (PulseAudio 16.1), and a stream that joins it waits out that block
// before it hears anything. The server therefore keeps a listener on each sink's monitor and restarts the
// sinks once it listens, so that they render in small blocks from then on, as a sink in use does; a test of
// how Tavrin meets an idle sink asks for Sinks::idle instead, and gets the sinks as a fresh server leaves them.
class PrivateSoundServer {
public:
    enum class Sinks { listened, idle };

    explicit PrivateSoundServer(Sinks sinks = Sinks::listened);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const { return m_running; }

    // Qt's sound engine (QMediaDevices, QAudioSource) is one per process and stays with the server it met first:
    // when that server goes it connects again (to PULSE_SERVER) three seconds later, and until then no capture
    // opens. A test of code on Qt's sound engine calls this first, so that it runs on this server whatever tests
    // ran before it in the process: it turns events until Qt lists the virtual microphone as the default input
    // and a capture opens on it. Answers whether that came within `timeoutSeconds`.
    bool qtSoundFollows(double timeoutSeconds = 20) const;

    // Ends the daemon as a restart does (its clients' streams fail), keeps it away for `awaySeconds`, then starts
    // it again on the same socket, set up as before. Answers whether it runs again.
    bool restart(double awaySeconds);

private:
    void launch();
    void end();

    QString m_folder;
    QByteArray m_previousServer;
    Sinks m_sinks;
    pid_t m_pid = -1;
    bool m_running = false;
    std::vector<std::unique_ptr<AudioCapture>> m_listeners;
};

} // namespace tavrin::test
