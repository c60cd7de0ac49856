#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tavrin {

// One PulseAudio source (an input device, or the monitor of an output).
struct AudioSourceInfo {
    QString name;        // the source's name: what AudioCapture records from, stable across restarts
    QString description; // the name to show people
    bool isMonitor = false; // the monitor of a sink (what an output plays), not a microphone

    bool operator==(const AudioSourceInfo&) const = default;
};

// A snapshot of the sound server's sources, taken through one short connection. Also served by PipeWire's
// PulseAudio server.
class AudioDevices {
public:
    // Throws PulseError(ConnectFailed).
    static AudioDevices query();

    const QList<AudioSourceInfo>& sources() const { return m_sources; }

    // The sources that are not monitors, in the server's order.
    QList<AudioSourceInfo> microphones() const;
    bool hasMicrophones() const { return !microphones().isEmpty(); }

    // The default source when it is a microphone; otherwise the first microphone; nothing without one.
    std::optional<AudioSourceInfo> defaultMicrophone() const;

    // The monitor source of the default sink: what the computer plays (system audio). Empty when no sink is
    // the default one.
    QString systemAudioSource() const { return m_defaultSinkMonitor; }

private:
    QList<AudioSourceInfo> m_sources;
    QString m_defaultSource;
    QString m_defaultSinkMonitor;
};

} // namespace tavrin
