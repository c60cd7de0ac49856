#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin {

// A run of captured audio: 48 kHz stereo float32, interleaved (left, right, left, ...).
struct AudioChunk {
    std::vector<float> samples;
    double time = 0;         // monotonic seconds (Support/Clock.h) at which the first frame was captured
    int64_t firstFrame = 0;  // frames delivered before this chunk since start()

    int64_t frameCount() const { return int64_t(samples.size()) / 2; }
};

// Records one PulseAudio source (a microphone, or a sink's monitor for system audio) as 48 kHz stereo float32
// on libpulse's threaded mainloop, with a connection of its own.
//
// Times: the first chunk is stamped with the capture time of its first frame: when the data reached the
// client, less what waits in the stream's buffer, the transport and, for a microphone, the source's latency.
// A sink's monitor is stamped when the sink rendered the audio, which is ahead of the loudspeaker by the
// sink's output latency (tens of milliseconds on real hardware). Later chunks follow
// by counting frames, so the stamps of consecutive chunks are exactly contiguous; when the counted time and
// the latency-measured time stay more than 50 ms apart for two seconds of sound (the server dropped data, or the
// clocks drifted), the count is re-anchored by the nearest of those measurements. A stall of a loaded machine
// makes every measurement late until the backlog is read, and moves nothing. Holes the server reports are delivered as silence; nothing is
// dropped by this layer.
//
// A stream ends early when its source or the sound server goes away (a restart of the server ends every
// stream). With setReopens(true) the capture then connects again every half second, on a thread of its own,
// until the same source records again or stop() is called; the chunks after such a gap are stamped by the
// new stream's own timing, so the gap shows in their times and gaps() lists it.
class AudioCapture {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    // How long a capture that reopens waits between two tries.
    static constexpr double kReopenSeconds = 0.5;

    // A stretch with no sound from the source, in monotonic seconds: from the end of the last chunk of a stream
    // that ended early to the first frame of the stream that replaced it (or to stop(), when none did).
    struct Gap {
        double from = 0;
        double to = 0;
    };

    // Called on libpulse's mainloop thread with its lock held: it must return quickly (append to a queue).
    using ChunkHandler = std::function<void(AudioChunk&&)>;

    // sourceName: a name from AudioDevices; nothing runs until start().
    AudioCapture(QString sourceName, ChunkHandler handler);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Called on the reopening thread each time the sound server answers again after a stream ended, before the
    // source is opened on it (the stream's chunks follow once it returns). It may block for a few round trips.
    using ReopenHandler = std::function<void()>;

    // Whether a stream that ends early is opened again (above); off unless set. Set before start().
    void setReopens(bool reopens, ReopenHandler beforeReopening = {});

    // Connects and starts recording; returns once the stream runs. Throws PulseError: ConnectFailed,
    // SourceNotFound, StreamFailed. A failed start leaves nothing running.
    void start();
    // Ends the stream and the connection: no handler call runs after it returns. Safe before start() and
    // twice.
    void stop();

    // Waits until the stream has delivered its first sound since start(), or timeoutSeconds passed; answers whether
    // it has. A new stream can take up to two seconds to hear anything: a sink's monitor (system audio, and a
    // virtual microphone made from one) is fed as the sink renders, and an idle sink renders that far ahead, so
    // what it rendered before the stream came never reaches it. Any thread but libpulse's.
    bool waitUntilHeard(double timeoutSeconds) const;

    const QString& sourceName() const { return m_sourceName; }
    // The sentence of the failure that ended the stream early (the device or the sound server went away), or
    // empty; it stays after stop(), until the next start(), also when the stream was opened again.
    QString failure() const;
    // The gaps since start(), oldest first; they stay after stop(), until the next start(). Any thread.
    std::vector<Gap> gaps() const;

private:
    void open(bool again = false);
    void reopenWhenLost();

    struct Private;
    const QString m_sourceName;
    std::unique_ptr<Private> d;
};

} // namespace tavrin
