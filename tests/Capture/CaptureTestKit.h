#pragma once

#include "Platform/Pulse/AudioCapture.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace tavrin::test {

// The picture of a movie, decoded frame by frame through openMediaInput().
struct MovieVideo {
    QSize size;
    std::vector<double> times; // presentation times in seconds, in decoding order
    std::vector<bool> keyFrames;
    std::vector<QImage> images; // RGB32, converted with the matrix the stream is tagged with (when asked)
    int colorSpace = 0, colorPrimaries = 0, colorTransfer = 0, colorRange = 0; // FFmpeg's enumerations
};
MovieVideo decodeMovieVideo(const QString& path, bool keepImages = false);

// One audio track (the i-th audio stream), decoded: its first channel from the track's own time 0.
struct MovieSound {
    int sampleRate = 0;
    int channelCount = 0;
    QString codecName;
    double start = 0; // seconds: the first sample's presentation time
    std::vector<float> left;

    double seconds() const { return sampleRate ? double(left.size()) / sampleRate : 0; }
    // The amplitude of a sine of `frequency` Hz between two times (seconds of the track), from its power.
    double toneAmplitude(double from, double to, double frequency) const;
    // The largest absolute sample between two times.
    double peak(double from, double to) const;
    // The time of the first sample louder than threshold at or after `from`; -1 when none is.
    double onset(float threshold, double from = 0) const;
};
MovieSound decodeMovieSound(const QString& path, int audioTrack);

// How many fragments (moof boxes) the movie file holds, counted along its top-level boxes.
int fragmentCount(const QString& path);

// The stream kinds and codecs of a file in order, e.g. {"video:h264", "audio:pcm_f32le"}.
QStringList streamList(const QString& path);

// One 48 kHz stereo chunk of a sine stamped at `time`; the phase follows the stamp, so chunks cut from one
// tone join without a click. Amplitude 0 gives silence.
AudioChunk toneChunk(double time, int frames, double frequency, double amplitude);

// A PulseAudio daemon of the test's own, set up as the test environment's (default sink "tavrin_sink", a
// virtual microphone "virtual_mic" fed by playing into "mic_feed"), so that tests running in parallel never
// hear each other's tones in the default sink's monitor. PULSE_SERVER points at it while it exists.
//
// An idle null sink renders up to 2 s ahead (PulseAudio 16.1), and a stream that joins it waits out that block
// before it hears anything. The server therefore keeps a listener on each sink's monitor and restarts the
// sinks once it listens, so that they render in small blocks from then on, as a sink in use does.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const { return m_running; }

private:
    QString m_folder;
    QByteArray m_previousServer;
    qint64 m_pid = -1;
    bool m_running = false;
    std::vector<std::unique_ptr<AudioCapture>> m_listeners;
};

// Plays a sine into a sink of the current sound server through a low-latency stream; returns the monotonic
// time at which its first sample went to the server (it sounds some 20 ms later).
double playTone(const QString& sink, double frequency, double seconds, double amplitude = 0.5);

} // namespace tavrin::test

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
