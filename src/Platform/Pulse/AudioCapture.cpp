#include "Platform/Pulse/AudioCapture.h"

#include "Platform/Pulse/PulseContext.h"
#include "Platform/Pulse/PulseError.h"
#include "Support/Clock.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <pulse/pulseaudio.h>

namespace tavrin {

namespace {
constexpr double kReanchorSeconds = 0.05;
constexpr int kFragmentFrames = AudioCapture::kSampleRate / 50; // 20 ms a read
} // namespace

struct AudioCapture::Private {
    ChunkHandler handler;
    std::unique_ptr<PulseContext> pulse;
    pa_stream* stream = nullptr;
    // Mainloop thread only (under its lock):
    bool anchored = false;
    double anchor = 0; // monotonic time of frame 0
    int64_t frames = 0;
    bool warnedReanchor = false;
    bool monitor = false; // the source is a sink's monitor; set before the stream starts
    // Shared with the owner, under the mainloop lock while the connection lasts; kept once it is gone.
    QString failure;

    static void onState(pa_stream* stream, void* data)
    {
        auto* self = static_cast<Private*>(data);
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED && self->failure.isEmpty())
            self->failure = PulseError::sentence(PulseError::Kind::StreamFailed);
        pa_threaded_mainloop_signal(self->pulse->loop(), 0);
    }

    static void onRead(pa_stream* stream, size_t, void* data)
    {
        static_cast<Private*>(data)->read(stream);
    }

    // When the frame now at the stream's read index was captured, or NaN while timing is not yet known: the
    // data waiting in our buffer arrived up to now, after the transport and (for a device) the source's own
    // latency. A monitor's reported latency is the sink's (how far ahead it renders, 0.7 s on an idle null
    // sink with PulseAudio 16) and says nothing about when monitor data reached us, so it is left out: monitor
    // audio is stamped when the sink rendered it.
    double measuredCaptureTime(pa_stream* stream, double now) const
    {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        const size_t readable = pa_stream_readable_size(stream);
        if (!timing || readable == size_t(-1))
            return std::nan("");
        double seconds = double(readable) / (sizeof(float) * kChannels * kSampleRate) + double(timing->transport_usec) / 1e6;
        if (!monitor)
            seconds += double(timing->source_usec) / 1e6;
        return now - seconds;
    }

    void read(pa_stream* s)
    {
        constexpr size_t frameBytes = sizeof(float) * kChannels;
        while (pa_stream_readable_size(s) > 0) {
            const void* bytes = nullptr;
            size_t length = 0;
            if (pa_stream_peek(s, &bytes, &length) < 0 || length == 0)
                return;
            const double measured = measuredCaptureTime(s, monotonicSeconds());
            AudioChunk chunk;
            chunk.samples.resize(length / frameBytes * kChannels);
            if (bytes) // a null pointer with a length is a hole: silence
                std::memcpy(chunk.samples.data(), bytes, chunk.samples.size() * sizeof(float));
            pa_stream_drop(s);
            if (chunk.samples.empty())
                continue;
            const double counted = anchor + double(frames) / kSampleRate;
            if (!anchored && !std::isnan(measured)) {
                anchor = measured - double(frames) / kSampleRate;
                anchored = true;
            } else if (anchored && !std::isnan(measured) && std::abs(counted - measured) > kReanchorSeconds) {
                if (!warnedReanchor)
                    qCInfo(pulseLog) << "audio clock re-anchored by" << (measured - counted) << "s";
                warnedReanchor = true;
                anchor = measured - double(frames) / kSampleRate;
            }
            chunk.firstFrame = frames;
            chunk.time = anchored ? anchor + double(frames) / kSampleRate : monotonicSeconds();
            frames += chunk.frameCount();
            handler(std::move(chunk));
        }
    }

    void close()
    {
        if (stream && pulse) {
            PulseContext::Lock lock(*pulse);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        pulse.reset();
    }
};

AudioCapture::AudioCapture(QString sourceName, ChunkHandler handler)
    : m_sourceName(std::move(sourceName))
    , d(std::make_unique<Private>())
{
    d->handler = std::move(handler);
}

AudioCapture::~AudioCapture()
{
    stop();
}

void AudioCapture::start()
{
    stop();
    d->failure.clear(); // no connection, so no mainloop to share it with
    try {
        open();
    } catch (...) {
        d->close();
        throw;
    }
}

void AudioCapture::open()
{
    d->pulse = PulseContext::connect();
    d->anchored = false;
    d->anchor = 0;
    d->frames = 0;
    PulseContext& pulse = *d->pulse;
    {
        PulseContext::Lock lock(pulse);
        struct Lookup {
            pa_threaded_mainloop* loop;
            bool monitor = false;
        } lookup {pulse.loop()};
        const QByteArray name = m_sourceName.toUtf8();
        pulse.wait(pa_context_get_source_info_by_name(
            pulse.context(), name.isEmpty() ? "@DEFAULT_SOURCE@" : name.constData(),
            [](pa_context*, const pa_source_info* info, int, void* data) {
                auto* lookup = static_cast<Lookup*>(data);
                if (info)
                    lookup->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                pa_threaded_mainloop_signal(lookup->loop, 0);
            },
            &lookup));
        d->monitor = lookup.monitor;
        const pa_sample_spec spec {PA_SAMPLE_FLOAT32LE, uint32_t(kSampleRate), uint8_t(kChannels)};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        d->stream = pa_stream_new(pulse.context(), "Tavrin recording", &spec, &map);
        if (!d->stream)
            throw PulseError(PulseError::Kind::StreamFailed, pulse.lastError());
        pa_stream_set_state_callback(d->stream, Private::onState, d.get());
        pa_stream_set_read_callback(d->stream, Private::onRead, d.get());
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes); // (uint32_t)-1: the server's choice
        attributes.fragsize = uint32_t(kFragmentFrames * sizeof(float) * kChannels);
        // A source that goes away ends the stream instead of moving it to another device, which would
        // record something the user did not choose.
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                             | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        const QByteArray source = m_sourceName.toUtf8();
        if (pa_stream_connect_record(d->stream, source.isEmpty() ? nullptr : source.constData(), &attributes, flags) < 0)
            throw PulseError(PulseError::Kind::StreamFailed, pulse.lastError());
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(d->stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state)) {
                const int code = pulse.lastErrorCode();
                const QString detail = QStringLiteral("%1: %2").arg(m_sourceName, pulse.lastError());
                throw PulseError(code == PA_ERR_NOENTITY ? PulseError::Kind::SourceNotFound
                                                         : PulseError::Kind::StreamFailed,
                                 detail);
            }
            pa_threaded_mainloop_wait(pulse.loop());
        }
    }
}

void AudioCapture::stop()
{
    if (d->pulse)
        d->close();
}

QString AudioCapture::failure() const
{
    if (!d->pulse)
        return d->failure;
    PulseContext::Lock lock(*d->pulse);
    return d->failure;
}

} // namespace tavrin
