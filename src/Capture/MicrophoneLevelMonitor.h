#pragma once

#include "Capture/LevelMeter.h"
#include "Capture/LevelReader.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;
class QTimer;

namespace tavrin {

// The live level of the chosen microphone, for the meters of the capture interface. Several views may want it at
// once, each under its own client name ("menu", "bar", ...) naming the microphone it wants (a sound source's name,
// or none for the default microphone); the monitor runs at most one capture (Qt Multimedia's QAudioSource) and
// starts, switches or stops it whenever the table changes. When clients name different microphones, the client
// whose name sorts first wins.
//
// A screen recording that captures the microphone takes it over: suspendForCapture() stops the meter (clients may
// still come and go meanwhile) until resumeAfterCapture(). No error reaches the caller: a microphone that is
// missing or cannot be opened leaves the meter stopped until the next change of the table tries again. A capture
// the sound server ends (it quit or restarted) stops the meter, which then tries again every three seconds while
// a client wants it, so it comes back with the server.
//
// history (24 levels, oldest first) and hasSignal change 30 times a second while the meter runs (LevelMeter);
// each signal is emitted only when its value really changed. Main thread only.
class MicrophoneLevelMonitor : public QObject {
    Q_OBJECT
public:
    // The one monitor of the process, made on first use.
    static MicrophoneLevelMonitor& shared();

    explicit MicrophoneLevelMonitor(QObject* parent = nullptr);
    ~MicrophoneLevelMonitor() override;

    void setClient(const QString& name, const std::optional<QString>& deviceID);
    void removeClient(const QString& name);
    // Stops the meter's capture and keeps it stopped; when it returns, the microphone is free.
    void suspendForCapture();
    // Lifts a suspension and starts again what the clients want; nothing without a suspension.
    void resumeAfterCapture();

    const QList<float>& history() const { return m_meter.history; }
    bool hasSignal() const { return m_meter.hasSignal; }
    bool isSuspended() const { return m_suspended; }
    // The microphone the capture runs on: nothing when stopped, a name, or an empty name for the default one.
    std::optional<QString> runningDevice() const;

signals:
    void historyChanged();
    void hasSignalChanged(bool hasSignal);

private:
    void reconcile();
    void startOn(const std::optional<QString>& deviceID);
    void stop();
    void tick();
    void publish(const LevelMeter& before);

    QMap<QString, std::optional<QString>> m_clients;
    bool m_suspended = false;
    bool m_running = false;
    std::optional<QString> m_runningDevice; // meaningful while m_running
    LevelMeter m_meter;
    LevelReader m_reader;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_input; // owned by m_source, which deletes it when the sound server ends the capture
    QTimer* m_retry = nullptr; // runs after the sound server ended the capture, until the meter runs again
    QTimer* m_timer = nullptr;
};

} // namespace tavrin
