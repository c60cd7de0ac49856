#pragma once

#include "Capture/LevelMeter.h"
#include "Capture/LevelReader.h"
#include "Support/Error.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace tavrin {

class AudioCapture;
class NarrationWriter;

// Records a voice-over take from a microphone into an AAC file (audio/narration-<UUID>.m4a of a bundle; the
// caller names it) while the editor plays, after an optional count-in, with a live meter and the take's growing
// waveform. One recorder per editor; main thread only.
//
// Phases: idle → countingIn(n) once a second from the count-in down to 1 → recording → finishing → idle. While
// recording, a tick 30 times a second updates elapsed and the meter (levels: the last 24 smoothed levels, as the
// microphone level monitor shows them), and every 0.2 s of the take adds the smoothed level to peaks (5 a second,
// by the take's time, so a late tick catches up). Each signal is emitted only when its value really changed.
//
// The microphone is recorded through PulseAudio (AudioCapture, on its mainloop thread) and written by
// NarrationWriter on its own thread.
class NarrationRecorder : public QObject {
    Q_OBJECT
public:
    class Failure : public Error {
    public:
        enum class Kind {
            noMicrophone, // "No microphone is available."
            denied, // "Tavrin needs access to the microphone to record narration."
            couldNotStart, // "The microphone could not be started."
        };
        explicit Failure(Kind kind, QString detail = {});
        Kind kind() const noexcept { return m_kind; }

    private:
        Kind m_kind;
    };

    enum class PhaseKind { countingIn, idle, recording, finishing };
    struct Phase {
        PhaseKind kind = PhaseKind::idle;
        int remaining = 0; // seconds still to count while countingIn
        bool operator==(const Phase&) const = default;
    };

    struct Take {
        QString url;
        double duration = 0; // the file's, in seconds
        bool operator==(const Take&) const = default;
    };

    // A take of this length or shorter is not worth keeping: it is deleted.
    static constexpr double kShortestTake = 0.15;
    static constexpr int kTicksPerPeak = 6;
    static constexpr double kTickSeconds = 1.0 / 30;

    explicit NarrationRecorder(QObject* parent = nullptr);
    // Stops and deletes a take still running.
    ~NarrationRecorder() override;

    // Begins a take into destination (its folder is made) from the microphone named by deviceID (a sound source's
    // name; none, or one that is not connected: the default microphone), after countdown seconds (< 1: at once).
    // Ignored unless idle. The future finishes when recording runs, or without error when a cancel or finish came
    // first (nothing is kept then). It fails with Failure (no microphone, the server refused the stream, the file
    // could not be made) or the folder's FileError, and the recorder is idle again.
    QFuture<void> start(const std::optional<QString>& deviceID, const QString& destination, int countdown);
    // Ends the take and returns it, or nothing when there was none or it was too short (that file is deleted).
    QFuture<std::optional<Take>> finish();
    // Stops everything at once and deletes the take.
    void cancel();

    // A recorder that only looks as if recording, for pictures of the interface: recording, elapsed and peaks as
    // given, levels the last 24 peaks (all of them when fewer). Nothing runs.
    static std::unique_ptr<NarrationRecorder> posed(double elapsed, const QList<float>& peaks);

    // Whether a take of that file length is kept.
    static bool keeps(double duration) { return duration > kShortestTake; }

    Phase phase() const { return m_phase; }
    double elapsed() const { return m_elapsed; }
    const QList<float>& levels() const { return m_meter.history; }
    const QList<float>& peaks() const { return m_peaks; }

signals:
    void phaseChanged();
    void elapsedChanged();
    void levelsChanged();
    void peaksChanged();

private:
    struct Running;

    void setPhase(Phase phase);
    void countIn(int remaining);
    void begin();
    void tick();
    void tearDown();
    void settleStart(std::exception_ptr failure);

    Phase m_phase;
    double m_elapsed = 0;
    LevelMeter m_meter;
    QList<float> m_peaks;
    QTimer* m_timer; // the 30 Hz tick while recording
    QTimer* m_countTimer; // one second of the count-in
    std::optional<QString> m_deviceID;
    QString m_destination;
    double m_startedAt = 0;
    int m_ticks = 0;
    std::shared_ptr<Running> m_running; // the capture and the file while recording
    std::shared_ptr<QPromise<void>> m_starting; // start()'s promise until recording runs or the start ends
    bool m_abandoned = false; // a cancel or finish came while the microphone was starting
};

} // namespace tavrin
