/*
 * Decodes recorded movies into frames, times and samples, measures tones in them, and makes sound
 * for the tests to record. decodeStream() is the common path: it picks a stream, decodes it and
 * hands each frame to a callback, from which decodeMovieVideo() and decodeMovieSound() fill their
 * results. The MovieSound methods then work on the left channel, converting movie time to sample
 * positions through the start time and sample rate. PrivateSoundServer launches a pulseaudio
 * daemon and points PULSE_SERVER at it, so it has to be constructed before anything that should
 * connect to that daemon.
 */
#include "CaptureTestKit.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "Platform/Pulse/PulseContext.h"
#include "Support/Clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <cstring>
#include <pulse/pulseaudio.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace tavrin::test {
namespace {

// FFmpeg reports errors as negative numbers; zero and positive results pass.
void require(int result, const char* what)
{
    if (result < 0)
        throw std::runtime_error(what);
}

// Decodes every frame of the position-th stream of a kind, handing each to `take` with its time in seconds.
void decodeStream(const QString& path, AVMediaType type, int position,
    const std::function<void(const AVStream&, const AVFrame&, double)>& take)
{
    DemuxerContext input = openMediaInput(path);
    int streamIndex = -1;
    for (unsigned i = 0, seen = 0; i < input->nb_streams; ++i) {
        // The count advances only for streams of the wanted kind, because && skips seen++ for the
        // others. With video, audio, audio, asking for audio at position 1 gives index 2.
        if (input->streams[i]->codecpar->codec_type == type && seen++ == unsigned(position)) {
            streamIndex = int(i);
            break;
        }
    }
    if (streamIndex < 0)
        throw std::runtime_error("no such stream");
    const AVStream& stream = *input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        throw std::runtime_error("no decoder");
    DecoderContext decoder(avcodec_alloc_context3(codec));
    require(avcodec_parameters_to_context(decoder.get(), stream.codecpar), "decoder parameters");
    // Tells the decoder the unit of the packet timestamps, which it needs to correct times when it
    // drops samples at the start of a sound track. It has to be set before the decoder is opened.
    decoder->pkt_timebase = stream.time_base;
    require(avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder");
    PacketHandle packet = makePacket();
    FrameHandle frame = makeFrame();
    auto drain = [&] {
        // A negative result ends the loop whether the decoder wants more input, is finished or has
        // failed.
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const int64_t pts = frame->best_effort_timestamp;
            // Timestamps count in units of the stream's time base: 24000 at 1/48000 is 0.5 s. A
            // frame without one is given -1.
            take(stream, *frame, pts == AV_NOPTS_VALUE ? -1 : double(pts) * av_q2d(stream.time_base));
            // The frame's buffers are released here, so take() must copy whatever it wants to
            // keep.
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // A packet the decoder rejects is skipped without ending the decoding. Draining after each
        // accepted packet makes room for the next.
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet marks the end of input and makes the decoder give up the frames it still holds
    // back, for example for reordering. Without it the last frames could be missing.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
}

QImage toImage(const AVFrame& frame)
{
    // Source and target have the same size, so this changes only the pixel format.
    ScalerContext scaler(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
        frame.height, AV_PIX_FMT_RGB32, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        throw std::runtime_error("no converter");
    const int* matrix = sws_getCoefficients(frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The matrix and range must match the frame, or colours and black levels shift. The output is
    // full range; brightness 0 and contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed
    // point, leave the picture unaltered.
    sws_setColorspaceDetails(scaler.get(), matrix, frame.color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16, 1 << 16);
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    uint8_t* target[1] = { image.bits() };
    const int stride[1] = { int(image.bytesPerLine()) };
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, target, stride);
    return image;
}

} // namespace

MovieVideo decodeMovieVideo(const QString& path, bool keepImages)
{
    MovieVideo video;
    decodeStream(path, AVMEDIA_TYPE_VIDEO, 0, [&](const AVStream&, const AVFrame& frame, double time) {
        // An empty list of times marks the first frame, whose size and colour tags stand for the
        // whole movie. The time must therefore be added after this check.
        if (video.times.empty()) {
            video.size = QSize(frame.width, frame.height);
            video.colorSpace = frame.colorspace;
            video.colorPrimaries = frame.color_primaries;
            video.colorTransfer = frame.color_trc;
            video.colorRange = frame.color_range;
        }
        video.times.push_back(time);
        video.keyFrames.push_back(frame.key_frame);
        // Images cost four bytes a pixel, about 8.3 MB for a 1920 x 1080 frame, so callers that
        // need only times can leave them out. When kept, images[i] belongs to times[i].
        if (keepImages)
            video.images.push_back(toImage(frame));
    });
    return video;
}

MovieSound decodeMovieSound(const QString& path, int audioTrack)
{
    MovieSound sound;
    decodeStream(path, AVMEDIA_TYPE_AUDIO, audioTrack, [&](const AVStream& stream, const AVFrame& frame, double time) {
        if (sound.left.empty()) {
            sound.sampleRate = frame.sample_rate;
            sound.channelCount = frame.ch_layout.nb_channels;
            sound.codecName = QString::fromLatin1(avcodec_get_name(stream.codecpar->codec_id));
            // The first frame's time becomes the origin that the measuring methods subtract to
            // turn movie time into a sample index.
            sound.start = time;
        }
        const auto format = AVSampleFormat(frame.format);
        if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT)
            throw std::runtime_error("unexpected sample format");
        // Interleaved samples alternate between channels, so in stereo the left ones are at 0, 2,
        // 4. In planar sound data[0] holds the first channel alone and the step is 1.
        const int step = format == AV_SAMPLE_FMT_FLT ? frame.ch_layout.nb_channels : 1;
        const auto* data = reinterpret_cast<const float*>(frame.data[0]);
        for (int i = 0; i < frame.nb_samples; ++i)
            sound.left.push_back(data[i * step]);
    });
    return sound;
}

double MovieSound::toneAmplitude(double from, double to, double frequency) const
{
    // The span is half-open and clamped to the samples there are. With start 0.5 and 48000 Hz,
    // from = 1.5 is index 48000, and a time before the start becomes 0.
    const auto first = size_t(std::max(0.0, (from - start) * sampleRate));
    const auto last = std::min(left.size(), size_t(std::max(0.0, (to - start) * sampleRate)));
    // An empty span counts as silence, and leaving here also avoids dividing by zero below.
    if (last <= first)
        return 0;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
    double s1 = 0, s2 = 0;
    for (size_t i = first; i < last; ++i) {
        const double s0 = left[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Rounding can push a power near zero slightly below it, and the square root would then be
    // NaN.
    return 2 * std::sqrt(std::max(0.0, power)) / double(last - first);
}

double MovieSound::peak(double from, double to) const
{
    const auto first = size_t(std::max(0.0, (from - start) * sampleRate));
    const auto last = std::min(left.size(), size_t(std::max(0.0, (to - start) * sampleRate)));
    double result = 0;
    for (size_t i = first; i < last; ++i)
        result = std::max(result, double(std::abs(left[i])));
    return result;
}

// Returns a time on the movie's own timeline, not an offset into the samples, or -1 when nothing
// from that point on is louder than the threshold.
double MovieSound::onset(float threshold, double from) const
{
    for (size_t i = size_t(std::max(0.0, (from - start) * sampleRate)); i < left.size(); ++i)
        if (std::abs(left[i]) > threshold)
            return start + double(i) / sampleRate;
    return -1;
}

// Walks the top-level boxes of an MP4 file from header to header without reading their contents.
// Returns -1 if the file can't be opened, and 0 if it opens but has no "moof" box.
int fragmentCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    qint64 at = 0;
    const qint64 size = file.size();
    while (at + 8 <= size) {
        file.seek(at);
        // Sixteen bytes cover both header forms: a 32-bit length of 1 means that the real one
        // follows the type in 64 bits. Near the end of the file fewer bytes may come back, hence
        // the size check below.
        const QByteArray head = file.read(16);
        quint64 length = qFromBigEndian<quint32>(head.constData());
        if (length == 1 && head.size() == 16)
            length = qFromBigEndian<quint64>(head.constData() + 8);
        if (head.mid(4, 4) == "moof")
            ++count;
        // A length below the 8-byte header can't lead to a next box, and 0 would repeat this one
        // forever. The box has been counted by now, so a final "moof" of that kind is included.
        if (length < 8)
            break;
        at += qint64(length);
    }
    return count;
}

// Entries follow the order in the file and look like "video:h264".
QStringList streamList(const QString& path)
{
    DemuxerContext input = openMediaInput(path);
    QStringList list;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        list << QStringLiteral("%1:%2").arg(QString::fromLatin1(av_get_media_type_string(p->codec_type)),
                    QString::fromLatin1(avcodec_get_name(p->codec_id)));
    }
    return list;
}

AudioChunk toneChunk(double time, int frames, double frequency, double amplitude)
{
    AudioChunk chunk;
    chunk.time = time;
    chunk.samples.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // The phase comes from absolute time, not from the chunk's start, so consecutive chunks
        // join without a click: 480 frames at time 0 are continued by a chunk at 0.01.
        const double t = time + double(i) / 48000;
        chunk.samples[size_t(2 * i)] = chunk.samples[size_t(2 * i + 1)]
            = float(amplitude * std::sin(2 * M_PI * frequency * t));
    }
    return chunk;
}

namespace {

// The child inherits PULSE_SERVER, so it talks to whichever server that names at the moment. A
// program that can't start, a wait beyond 10 s, a crash and a nonzero exit code all give false.
bool pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Wakes the thread waiting on the loop, which then rechecks its condition. The 0 means that the
// signalling side doesn't wait for an acknowledgement.
void signalLoop(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

} // namespace

PrivateSoundServer::PrivateSoundServer()
    : m_previousServer(qgetenv("PULSE_SERVER"))
{
    // Process id and object address keep servers that run at the same time in separate folders.
    m_folder = QDir::tempPath() + QStringLiteral("/tavrin-sound-%1-%2").arg(getpid()).arg(quintptr(this), 0, 16);
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder + "/runtime");
    QDir().mkpath(m_folder + "/state");
    const QString socket = m_folder + "/runtime/native";
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_RUNTIME_PATH", m_folder + "/runtime");
    environment.insert("PULSE_STATE_PATH", m_folder + "/state");
    environment.insert("HOME", m_folder);
    daemon.setProcessEnvironment(environment);
    daemon.setProgram("pulseaudio");
    // With -n the default script is skipped, so only these modules load. Sound played into
    // mic_feed comes out of its monitor as virtual_mic, which lets a test speak into the
    // microphone. The idle time of -1 keeps the daemon alive while no client is connected.
    daemon.setArguments({ "--daemonize=no", "--exit-idle-time=-1", "-n", "--disallow-exit", "--use-pid-file=no",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
        "--load=module-null-sink sink_name=tavrin_sink", "--load=module-null-sink sink_name=mic_feed",
        "--load=module-remap-source master=mic_feed.monitor source_name=virtual_mic" });
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(m_folder + "/pulse.log");
    // A detached daemon outlives the QProcess object, so the destructor has to end it through the
    // stored pid.
    if (!daemon.startDetached(&m_pid))
        return;
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    // The daemon needs time to open its socket: up to 100 attempts, 50 ms apart, allow at least 5
    // s.
    for (int i = 0; i < 100 && !m_running; ++i) {
        m_running = pactl({ "info" });
        if (!m_running)
            QThread::msleep(50);
    }
    m_running = m_running && pactl({ "set-default-sink", "tavrin_sink" }) && pactl({ "set-default-source", "virtual_mic" });
    if (!m_running)
        return;
    for (const char* sink : { "tavrin_sink", "mic_feed" }) {
        // The chunks are thrown away; the captures stay attached to both monitors until the
        // destructor clears them.
        m_listeners.push_back(std::make_unique<AudioCapture>(QString::fromLatin1(sink) + ".monitor", [](AudioChunk&&) {}));
        m_listeners.back()->start();
        m_running = m_running && pactl({ "suspend-sink", sink, "1" }) && pactl({ "suspend-sink", sink, "0" });
    }
}

PrivateSoundServer::~PrivateSoundServer()
{
    // The captures are clients of the daemon, so they go before it is stopped.
    m_listeners.clear();
    // The check matters because kill() treats 0 and negative pids as groups of processes.
    if (m_pid > 0) {
        kill(pid_t(m_pid), SIGTERM);
        // Signal 0 only tests whether the process exists. The daemon gets up to 100 * 20 ms, about
        // 2 s, to leave before it is killed.
        for (int i = 0; i < 100 && kill(pid_t(m_pid), 0) == 0; ++i)
            QThread::msleep(20);
        kill(pid_t(m_pid), SIGKILL);
    }
    qputenv("PULSE_SERVER", m_previousServer);
    QDir(m_folder).removeRecursively();
}

// Blocks until the tone has been played and returns the monotonic time just before the first
// write, or -1 if the stream fails to connect. The loop's lock is held throughout; each wait
// releases it so that the callbacks can run and signal.
double playTone(const QString& sink, double frequency, double seconds, double amplitude)
{
    const std::unique_ptr<PulseContext> pulse = PulseContext::connect();
    PulseContext::Lock lock(*pulse);
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, 48000, 2 };
    pa_stream* stream = pa_stream_new(pulse->context(), "tone", &spec, nullptr);
    pa_stream_set_write_callback(
        stream, [](pa_stream*, size_t, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
        pulse->loop());
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); }, pulse->loop());
    pa_buffer_attr attributes;
    // All bits set is PulseAudio's mark for "use the default" in each field. Only the target
    // length is then chosen: 960 frames of 8 bytes, 7680 in all.
    std::memset(&attributes, 0xff, sizeof attributes);
    attributes.tlength = 48000 / 50 * 8; // 20 ms
    pa_stream_connect_playback(
        stream, sink.toUtf8().constData(), &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    while (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            pa_stream_unref(stream);
            return -1;
        }
        pa_threaded_mainloop_wait(pulse->loop());
    }
    const auto total = int64_t(seconds * 48000);
    int64_t written = 0;
    double firstWrite = -1;
    while (written < total) {
        const size_t writable = pa_stream_writable_size(stream);
        // Eight bytes are one stereo frame of two floats; with less room than that there is
        // nothing whole to write.
        if (writable < 8) {
            pa_threaded_mainloop_wait(pulse->loop());
            continue;
        }
        const int64_t frames = std::min<int64_t>(int64_t(writable / 8), total - written);
        std::vector<float> samples(size_t(frames) * 2);
        // The phase counts from the first frame of the tone, so it runs on smoothly from one write
        // to the next.
        for (int64_t i = 0; i < frames; ++i)
            samples[size_t(2 * i)] = samples[size_t(2 * i + 1)]
                = float(amplitude * std::sin(2 * M_PI * frequency * double(written + i) / 48000));
        if (!written)
            firstWrite = monotonicSeconds();
        // Without a free callback PulseAudio copies the data, so the vector may go at the end of
        // the turn.
        pa_stream_write(stream, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        written += frames;
    }
    // Disconnecting at once would cut off the part of the tone still buffered.
    pulse->wait(pa_stream_drain(
        stream, [](pa_stream*, int, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
        pulse->loop()));
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    return firstWrite;
}

} // namespace tavrin::test
