#pragma once

// Sine tones for the sound tests: made as captured chunks, played into a sound server, written as WAV files or
// movies, and measured again in what comes back.

#include "Platform/Pulse/AudioCapture.h"

#include <QString>

#include <span>
#include <vector>

namespace tavrin::test {

// One 48 kHz stereo chunk of a sine stamped at `time`; the phase follows the stamp, so chunks cut from one
// tone join without a click. Amplitude 0 gives silence.
AudioChunk toneChunk(double time, int frames, double frequency, double amplitude);

// Plays a sine into a sink of the current sound server through a low-latency stream; returns the monotonic
// time at which its first sample went to the server (it sounds some 20 ms later), or -1 when the stream
// could not start.
double playTone(const QString& sink, double frequency, double seconds, double amplitude = 0.5);

// A sine the sound server itself plays into a sink (module-sine) for as long as the object lives: no client's
// stream, so neither a busy test program nor Tavrin's diversion of its own playback can interrupt it. The
// server's own volume makes its amplitude about 0.67. running() says whether the server took it.
class ServerTone {
public:
    ServerTone(const QString& sink, int frequency);
    ~ServerTone();
    ServerTone(const ServerTone&) = delete;
    ServerTone& operator=(const ServerTone&) = delete;

    bool running() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};

// A mono 16-bit WAV file of sine tones one after another.
struct TonePiece {
    double frequency = 440;
    double seconds = 1;
};
void writeMonoWav(const QString& path, const std::vector<TonePiece>& pieces, double amplitude, int sampleRate);

// A movie of `seconds` with a grey 64 × 48 picture at 30 fps and one 48 kHz stereo PCM tone stream per
// frequency, each at `amplitude` (peak).
void writeToneMovie(
    const QString& path, double seconds, const std::vector<double>& frequencies, double amplitude = 0.5);

// The amplitude (peak) of a sine of `frequency` Hz in the samples, from its power (Goertzel's recurrence over
// all of them, no window); 0 for no samples.
double sineAmplitude(std::span<const float> samples, double frequency, double sampleRate);

// Measures on [fromSeconds, toSeconds) of samples at 48 kHz (Hann window).
// The frequency with the most energy between 100 and 3000 Hz, to 1 Hz (over at most the first 0.5 s).
double peakFrequency(const std::vector<float>& samples, double fromSeconds, double toSeconds);
// The amplitude (peak) of the sine at a frequency.
double toneLevel(const std::vector<float>& samples, double frequency, double fromSeconds, double toSeconds);
// The root mean square.
double rms(const std::vector<float>& samples, double fromSeconds, double toSeconds);

} // namespace tavrin::test
