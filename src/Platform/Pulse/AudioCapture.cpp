#include "Platform/Pulse/AudioCapture.h"

#include "Platform/Pulse/PulseContext.h"
#include "Platform/Pulse/PulseError.h"
#include "Support/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <thread>
#include <utility>

namespace tavrin {

namespace {
constexpr double kReanchorSeconds = 0.05;
// A measurement is late whenever our thread reads late: what waits in the socket is not yet counted as readable,
// so after a stall of the loaded machine a burst of chunks all measure late by up to the stall. The count is
// therefore moved only when the measurements part from it for this long of sound, by the least of them, or
// earlier at once while the stream is young (a first measurement can be late the same way).
constexpr int64_t kReanchorAfterFrames = 2 * AudioCapture::kSampleRate;
constexpr int64_t kYoungFrames = AudioCapture::kSampleRate / 2;
constexpr int kFragmentFrames = AudioCapture::kSampleRate / 50; // 20 ms a read
} // namespace

struct AudioCapture::Private {
    ChunkHandler handler;
    bool reopens = false;
    ReopenHandler beforeReopening;
    // The connection: made and ended by the owner (start, stop) and, between them, by the reopening thread alone.
    std::unique_ptr<PulseContext> pulse;
    pa_stream* stream = nullptr;
    // Mainloop thread only (under its lock):
    bool anchored = false;
    double anchor = 0; // monotonic time of frame 0
    int64_t frames = 0;
    bool warnedReanchor = false;
    int64_t anchoredAt = 0;   // frames counted when the stream was first anchored
    int64_t partedFrom = -1;  // frames counted when the measurements began to part from the count; -1: they agree
    double leastParting = 0;  // of the parting measurements, the one nearest the count (seconds, signed)
    bool monitor = false; // the source is a sink's monitor; set before the stream starts
    bool running = false; // the stream became ready and has not ended
    bool delivered = false; // a chunk went to the handler since start()

    // Shared by the mainloop thread, the reopening thread and the owner. Never held while taking the mainloop
    // lock (the mainloop thread takes it under that lock).
    mutable std::mutex shared;
    std::condition_variable wake;
    QString failure;
    std::vector<Gap> gaps;
    bool heard = false;   // the same as delivered, for other threads
    bool gapOpen = false; // the last gap waits for the first frame of a new stream
    bool lost = false;    // a running stream ended and the reopening thread has not yet replaced it
    bool stopping = false;
    std::thread reopener; // while a capture that reopens runs

    static void onState(pa_stream* stream, void* data)
    {
        auto* self = static_cast<Private*>(data);
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
            self->ended();
        pa_threaded_mainloop_signal(self->pulse->loop(), 0);
    }

    // The stream failed (mainloop thread): the failure is kept, and a capture that reopens opens a gap where its
    // sound ends and wakes its reopening thread.
    void ended()
    {
        const bool wasRunning = std::exchange(running, false);
        std::lock_guard lock(shared);
        if (failure.isEmpty())
            failure = PulseError::sentence(PulseError::Kind::StreamFailed);
        if (!reopens || !wasRunning)
            return;
        if (!gapOpen) {
            const double end = anchored ? anchor + double(frames) / kSampleRate : monotonicSeconds();
            gaps.push_back({ end, end });
            gapOpen = true;
        }
        lost = true;
        wake.notify_all();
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
            if (!anchored && !std::isnan(measured)) {
                anchor = measured - double(frames) / kSampleRate;
                anchored = true;
                anchoredAt = frames;
                partedFrom = -1;
            } else if (anchored && !std::isnan(measured)) {
                follow(measured - (anchor + double(frames) / kSampleRate));
            }
            chunk.firstFrame = frames;
            chunk.time = anchored ? anchor + double(frames) / kSampleRate : monotonicSeconds();
            frames += chunk.frameCount();
            if (reopens)
                closeGap(chunk.time);
            handler(std::move(chunk));
            if (!std::exchange(delivered, true)) {
                std::lock_guard lock(shared);
                heard = true;
                wake.notify_all();
            }
        }
    }

    // Keeps the count of frames on the measured clock: `parting` is how far the newest measurement lies from the
    // count (positive: later).
    void follow(double parting)
    {
        if (parting < 0 && frames - anchoredAt < kYoungFrames) {
            anchor += parting;
            return;
        }
        if (std::abs(parting) <= kReanchorSeconds) {
            partedFrom = -1;
            return;
        }
        if (partedFrom < 0 || (parting > 0) != (leastParting > 0)) {
            partedFrom = frames;
            leastParting = parting;
        } else if (std::abs(parting) < std::abs(leastParting)) {
            leastParting = parting;
        }
        if (frames - partedFrom < kReanchorAfterFrames)
            return;
        if (!warnedReanchor)
            qCInfo(pulseLog) << "audio clock re-anchored by" << leastParting << "s";
        warnedReanchor = true;
        anchor += leastParting;
        partedFrom = -1;
    }

    // Ends the gap that waits for sound at `time`, if any.
    void closeGap(double time)
    {
        std::lock_guard lock(shared);
        if (!gapOpen)
            return;
        gaps.back().to = std::max(gaps.back().from, time);
        gapOpen = false;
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
            running = false;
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

void AudioCapture::setReopens(bool reopens, ReopenHandler beforeReopening)
{
    d->reopens = reopens;
    d->beforeReopening = std::move(beforeReopening);
}

void AudioCapture::start()
{
    stop();
    {
        std::lock_guard lock(d->shared);
        d->failure.clear();
        d->gaps.clear();
        d->gapOpen = false;
        d->lost = false;
        d->stopping = false;
        d->heard = false;
    }
    d->anchor = 0;
    d->frames = 0;
    d->delivered = false;
    try {
        open();
    } catch (...) {
        d->close();
        throw;
    }
    if (d->reopens)
        d->reopener = std::thread([this] {
            pthread_setname_np(pthread_self(), "tavrin.reopen");
            reopenWhenLost();
        });
}

// The reopening thread: each time the stream ends, the ended connection is closed here (its mainloop thread
// cannot stop itself) and the source is opened again every kReopenSeconds until a stream runs or stop() comes.
void AudioCapture::reopenWhenLost()
{
    std::unique_lock lock(d->shared);
    for (;;) {
        d->wake.wait(lock, [this] { return d->stopping || d->lost; });
        if (d->stopping)
            return;
        const QString failure = d->failure;
        lock.unlock();
        qCWarning(pulseLog).noquote() << "the capture of" << m_sourceName << "ended, opening it again:" << failure;
        d->close();
        int tries = 0;
        lock.lock();
        while (!d->wake.wait_for(
            lock, std::chrono::duration<double>(kReopenSeconds), [this] { return d->stopping; })) {
            d->lost = false;
            lock.unlock();
            ++tries;
            bool opened = false;
            try {
                open(true);
                opened = true;
            } catch (...) {
                d->close();
            }
            lock.lock();
            if (opened) {
                qCInfo(pulseLog).noquote()
                    << "the capture of" << m_sourceName << "runs again after" << tries << "tries";
                break;
            }
        }
    }
}

void AudioCapture::open(bool again)
{
    d->pulse = PulseContext::connect();
    if (again && d->beforeReopening)
        d->beforeReopening();
    d->anchored = false; // a stream opened again is placed by its own timing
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
            if (state == PA_STREAM_READY) {
                d->running = true;
                break;
            }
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
    if (d->reopener.joinable()) {
        {
            std::lock_guard lock(d->shared);
            d->stopping = true;
        }
        d->wake.notify_all();
        d->reopener.join();
    }
    if (d->pulse)
        d->close();
    d->closeGap(monotonicSeconds()); // a source that never came back is silent up to the stop
    std::lock_guard lock(d->shared);
    d->lost = false;
}

bool AudioCapture::waitUntilHeard(double timeoutSeconds) const
{
    std::unique_lock lock(d->shared);
    return d->wake.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)),
        [this] { return d->heard || d->stopping; })
        && d->heard;
}

QString AudioCapture::failure() const
{
    std::lock_guard lock(d->shared);
    return d->failure;
}

std::vector<AudioCapture::Gap> AudioCapture::gaps() const
{
    std::lock_guard lock(d->shared);
    return d->gaps;
}

} // namespace tavrin
