/*
 * Makes sine tones and measures them. toneChunk() computes the samples that playTone() streams to
 * the sound server, where callbacks on the main loop's thread only signal and the calling thread
 * waits, checks and writes. The amplitude measures share one Goertzel recurrence and differ in the
 * weights: sineAmplitude() takes the samples as they are, while peakFrequency() and toneLevel()
 * cut out a span with sampleIndex() and pass it through windowed() first.
 */
#include "Tones.h"

#include "TestSupport/CommandLine.h"

#include "Platform/Media/SyntheticMovie.h"
#include "Platform/Pulse/PulseContext.h"
#include "Support/Clock.h"

#include <QDataStream>
#include <QFile>
#include <QImage>

#include <cmath>
#include <cstring>
#include <numbers>
#include <pulse/pulseaudio.h>
#include <stdexcept>

namespace tavrin::test {
namespace {

// The time spans below are turned into sample positions at this rate, so samples at another rate
// would be measured at the wrong times and frequencies.
constexpr double kRate = 48000;

// The amplitude of a sine in n weighted samples whose weights add up to weightSum, by Goertzel's recurrence.
template <class Sample>
double goertzelAmplitude(Sample sample, size_t n, double frequency, double sampleRate, double weightSum)
{
    // Nothing to measure, and the division by weightSum at the end would fail.
    if (n == 0 || weightSum <= 0)
        return 0;
    // The cosine is taken once per frequency; the loop then needs one multiplication by it per
    // sample. For 1000 Hz at 48 kHz it is about 1.983.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = sample(i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The last two values of the recurrence give the squared magnitude of the spectrum at this
    // frequency, which need not fall on a whole number of cycles.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Rounding can take the power just below zero, hence the max(). A sine of amplitude A gives a
    // magnitude of about A times weightSum / 2: amplitude 0.5 over 1000 unweighted samples gives
    // 250, and 2 * 250 / 1000 is 0.5 again.
    return 2 * std::sqrt(std::max(power, 0.0)) / weightSum;
}

size_t sampleIndex(double seconds, size_t size)
{
    // Times before the start become 0 and times past the end become size, so callers may ask for
    // more than was recorded; 0.5 s is sample 24000.
    return std::min(size, size_t(std::max(0.0, std::round(seconds * kRate))));
}

// The span's samples times a Hann window.
std::vector<double> windowed(const std::vector<float>& samples, size_t from, size_t to)
{
    // A reversed span counts as empty; the plain difference would wrap around to a huge size.
    const size_t n = to > from ? to - from : 0;
    std::vector<double> values(n);
    // Five samples get the weights 0, 0.5, 1, 0.5 and 0, which add up to (5 - 1) / 2 = 2. The
    // max() keeps a span of one sample from dividing by zero.
    for (size_t i = 0; i < n; ++i)
        values[i] = (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(std::max<size_t>(n, 2) - 1)))
            * samples[from + i];
    return values;
}

// The amplitude of a sine in samples at 48 kHz that went through a Hann window, which sums to (n - 1) / 2.
double windowedAmplitude(const std::vector<double>& values, double frequency)
{
    if (values.size() < 2)
        return 0;
    return goertzelAmplitude(
        [&](size_t i) { return values[i]; }, values.size(), frequency, kRate, double(values.size() - 1) / 2);
}

void signalLoop(pa_threaded_mainloop* loop)
{
    // The 0 lets the callback go on at once, without waiting for the woken thread to accept the
    // signal.
    pa_threaded_mainloop_signal(loop, 0);
}

} // namespace

AudioChunk toneChunk(double time, int frames, double frequency, double amplitude)
{
    AudioChunk chunk;
    chunk.time = time;
    chunk.samples.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = time + double(i) / kRate;
        chunk.samples[size_t(2 * i)] = chunk.samples[size_t(2 * i + 1)]
            = float(amplitude * std::sin(2 * std::numbers::pi * frequency * t));
    }
    return chunk;
}

double playTone(const QString& sink, double frequency, double seconds, double amplitude)
{
    const std::unique_ptr<PulseContext> pulse = PulseContext::connect();
    // Stream calls from outside the main loop's thread need its lock. pa_threaded_mainloop_wait()
    // gives the lock up while it sleeps, which is what lets the callbacks run.
    PulseContext::Lock lock(*pulse);
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, 48000, 2 };
    pa_stream* stream = pa_stream_new(pulse->context(), "tone", &spec, nullptr);
    // Both callbacks are set before the stream connects, so no change of state goes by without a
    // signal.
    pa_stream_set_write_callback(
        stream, [](pa_stream*, size_t, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
        pulse->loop());
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); }, pulse->loop());
    pa_buffer_attr attributes;
    // All bits set makes every field the largest value, which asks the server for its default;
    // only the target length is then chosen.
    std::memset(&attributes, 0xff, sizeof attributes);
    // 48000 / 50 is 960 frames, at 8 bytes each (two floats) 7680 bytes.
    attributes.tlength = 48000 / 50 * 8; // 20 ms
    pa_stream_connect_playback(
        stream, sink.toUtf8().constData(), &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    // A signal does not say what happened, so the state is read again after each wake. A failed or
    // ended stream never becomes ready and has to leave the loop here.
    while (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            pa_stream_unref(stream);
            return -1;
        }
        pa_threaded_mainloop_wait(pulse->loop());
    }
    const auto total = int64_t(seconds * kRate);
    int64_t written = 0;
    double firstWrite = -1;
    while (written < total) {
        const size_t writable = pa_stream_writable_size(stream);
        // Less than one whole stereo frame of room: wait until the write callback signals more.
        if (writable < 8) {
            pa_threaded_mainloop_wait(pulse->loop());
            continue;
        }
        // Room for 7680 bytes takes 960 frames; the last write is cut to what is left of the tone.
        const int64_t frames = std::min<int64_t>(int64_t(writable / 8), total - written);
        // Each chunk is stamped by the frames already written, so the sine runs on across writes.
        const AudioChunk chunk = toneChunk(double(written) / kRate, int(frames), frequency, amplitude);
        if (!written)
            firstWrite = monotonicSeconds();
        pa_stream_write(
            stream, chunk.samples.data(), chunk.samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        written += frames;
    }
    // Draining lets the server play what it still holds; disconnecting first would cut off the end
    // of the tone.
    pulse->wait(pa_stream_drain(
        stream, [](pa_stream*, int, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
        pulse->loop()));
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    return firstWrite;
}

// pactl prints the index of the module it loaded; kept here, it is what the destructor unloads.
ServerTone::ServerTone(const QString& sink, int frequency)
    : m_module(commandOutput(QStringLiteral("pactl"),
        { "load-module", "module-sine", "sink=" + sink, QStringLiteral("frequency=%1").arg(frequency) }))
{
}

ServerTone::~ServerTone()
{
    if (running())
        runCommand(QStringLiteral("pactl"), { "unload-module", m_module }, 10000);
}

void writeMonoWav(const QString& path, const std::vector<TonePiece>& pieces, double amplitude, int sampleRate)
{
    std::vector<qint16> samples;
    // The phase is carried from piece to piece and never reset, so a change of frequency makes no
    // jump in the wave.
    double phase = 0;
    for (const TonePiece& piece : pieces) {
        for (long i = 0, n = std::lround(piece.seconds * sampleRate); i < n; ++i) {
            // The amplitude has to stay within 1, where the peak is 32767, the largest qint16.
            samples.push_back(qint16(std::lround(32767 * amplitude * std::sin(phase))));
            phase += 2 * std::numbers::pi * piece.frequency / sampleRate;
        }
    }
    const auto bytes = quint32(samples.size() * 2);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the WAV file");
    QDataStream out(&file);
    // WAV numbers are little-endian, while QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 more header bytes and the samples. One
    // second at 48 kHz has 96000 bytes, so 96036 is written.
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (const qint16 sample : samples)
        out << sample;
}

void writeToneMovie(const QString& path, double seconds, const std::vector<double>& frequencies, double amplitude)
{
    SyntheticMovie movie;
    movie.frameRate = AVRational { 30, 1 };
    // The length is rounded to whole frames: 1.5 s gives 45.
    movie.frameCount = int(std::lround(seconds * 30));
    movie.paintFrame = [size = movie.size](int) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    };
    for (double frequency : frequencies)
        movie.tones.push_back({ frequency, amplitude, SyntheticMovie::AudioCodec::PcmFloat });
    movie.write(path);
}

double sineAmplitude(std::span<const float> samples, double frequency, double sampleRate)
{
    // Unweighted, each sample counts as 1, so the weights add up to the number of samples.
    return goertzelAmplitude(
        [&](size_t i) { return double(samples[i]); }, samples.size(), frequency, sampleRate, double(samples.size()));
}

double peakFrequency(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    // The search below runs over the whole span 2901 times, so the cap keeps it to 24000 samples a
    // time.
    toSeconds = std::min(toSeconds, fromSeconds + 0.5);
    const std::vector<double> values
        = windowed(samples, sampleIndex(fromSeconds, samples.size()), sampleIndex(toSeconds, samples.size()));
    double best = 0;
    // Starting below zero lets the first frequency win even at level 0, so silence or an empty
    // span returns 100. Of equal levels the lowest frequency stays.
    double bestLevel = -1;
    for (int frequency = 100; frequency <= 3000; ++frequency) {
        const double level = windowedAmplitude(values, frequency);
        if (level > bestLevel) {
            bestLevel = level;
            best = frequency;
        }
    }
    return best;
}

double toneLevel(const std::vector<float>& samples, double frequency, double fromSeconds, double toSeconds)
{
    return windowedAmplitude(
        windowed(samples, sampleIndex(fromSeconds, samples.size()), sampleIndex(toSeconds, samples.size())), frequency);
}

double rms(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const size_t from = sampleIndex(fromSeconds, samples.size());
    const size_t to = sampleIndex(toSeconds, samples.size());
    // An empty span has level 0; the mean would divide by zero.
    if (to <= from)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace tavrin::test
