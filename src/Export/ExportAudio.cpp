/*
 * Produces the audio stream of an export on a separate thread that is throttled by the picture's
 * progress. prepare() builds mixer, encoder and stream, or decides that there is no sound; start()
 * launches run(), which repeatedly waits for room, mixes one frame, encodes it and passes the
 * packets to the muxer. The exporter's thread steers it through a sample limit and a stop flag,
 * and gets errors back as a stored exception, all under one mutex. finish() lifts the limit and
 * lets the encoder flush, while cancel() ends the loop without flushing.
 */
#include "Export/ExportAudio.h"

#include "Composition/ExportFailure.h"
#include "Export/ExportMuxer.h"
#include "Project/ExportSettings.h"
#include "Platform/Media/MediaLog.h"
#include "Project/RecordingProject.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <pthread.h>

#include <limits>

namespace tavrin {
namespace {

// FFmpeg's own AAC encoder: always built in, so every export that has sound can write it.
EncoderContext openAacEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // An encoder that is missing or does not open gives an empty context, which prepare() turns
    // into an export without sound; a failed allocation throws instead.
    if (!codec)
        return {};
    EncoderContext encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        throw std::bad_alloc();
    // Planar floats: each channel has its own plane, which is why run() hands the mixer two
    // separate pointers.
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = AudioMixer::kSampleRate;
    av_channel_layout_default(&encoder->ch_layout, AudioMixer::kChannelCount);
    encoder->bit_rate = ExportAudio::kBitRate;
    // One tick is one sample, so run() can use the mixer's position directly as the frame's
    // timestamp.
    encoder->time_base = AVRational { 1, AudioMixer::kSampleRate };
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // MP4 keeps the codec's set-up in its header
    const int opened = avcodec_open2(encoder.get(), codec, nullptr);
    if (opened < 0) {
        qCWarning(log::exporter) << "exporting without sound: the AAC encoder did not open:" << ffmpegErrorText(opened);
        return {};
    }
    return encoder;
}

} // namespace

std::unique_ptr<ExportAudio> ExportAudio::prepare(const RecordingProject& project, const CutComposition& composition,
    const ExportSettings& settings, ExportMuxer& muxer)
{
    if (!settings.includeAudio)
        return nullptr;
    auto mixer = std::make_unique<AudioMixer>(composition, CutComposition::audioMix(project, composition, &settings));
    if (!mixer->hasSound() || mixer->sampleCount() <= 0)
        return nullptr;
    prepareFfmpeg();
    EncoderContext encoder = openAacEncoder();
    if (!encoder)
        return nullptr;
    // Every reason to go without sound has been ruled out by now, so the muxer never gets a stream
    // that stays empty.
    const int stream = muxer.addStream(*encoder);
    return std::unique_ptr<ExportAudio>(new ExportAudio(std::move(mixer), std::move(encoder), muxer, stream));
}

ExportAudio::ExportAudio(std::unique_ptr<AudioMixer> mixer, EncoderContext encoder, ExportMuxer& muxer, int stream)
    : m_mixer(std::move(mixer))
    , m_encoder(std::move(encoder))
    , m_muxer(muxer)
    , m_stream(stream)
{
    // The first stretch is allowed from the outset, so sound can be encoded before any picture is
    // reported.
    m_allowedSample = AudioMixer::sampleAt(ticksFromSeconds(kLeadSeconds));
}

ExportAudio::~ExportAudio()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    cancel();
}

void ExportAudio::start()
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "tavrin.exaudio");
        try {
            run();
        } catch (...) {
            // An exception leaving the thread function would end the process, so it is kept for
            // throwIfFailed() and finish().
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
    });
}

void ExportAudio::allowUntil(double seconds)
{
    const std::int64_t allowed = AudioMixer::sampleAt(ticksFromSeconds(seconds + kLeadSeconds));
    {
        const std::lock_guard lock(m_mutex);
        // The limit only moves forward, so a late call cannot take back room already given, nor
        // the unlimited room set by finish().
        if (allowed <= m_allowedSample)
            return;
        m_allowedSample = allowed;
    }
    m_wake.notify_all();
}

void ExportAudio::throwIfFailed()
{
    const std::lock_guard lock(m_mutex);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void ExportAudio::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_allowedSample = std::numeric_limits<std::int64_t>::max();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Asked only after the join, because the last frames or the flush can still fail.
    throwIfFailed();
}

void ExportAudio::cancel()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so the change cannot slip between the waiting thread's check and
        // its sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool ExportAudio::waitForRoom(std::int64_t position)
{
    std::unique_lock lock(m_mutex);
    // Only the start of a frame is compared: with a limit of 48000, a 1024-sample frame at 47104
    // still passes and runs to 48128.
    m_wake.wait(lock, [&] { return m_stopping || position < m_allowedSample; });
    return !m_stopping;
}

void ExportAudio::run()
{
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    FrameHandle frame = makeFrame();
    PacketHandle packet = makePacket();
    for (;;) {
        const std::int64_t position = m_mixer->position();
        if (!waitForRoom(position))
            return;
        // av_frame_unref() at the end of each pass clears these fields, and av_frame_get_buffer()
        // needs them to size the planes. A fresh buffer per pass matters because the encoder may
        // still hold a reference to the previous one.
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = m_encoder->sample_rate;
        frame->nb_samples = frameSize;
        if (av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout) < 0
            || av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::bad_alloc();
        const int count = m_mixer->read(reinterpret_cast<float*>(frame->extended_data[0]),
            reinterpret_cast<float*>(frame->extended_data[1]), frameSize);
        if (count == 0)
            break;
        frame->nb_samples = count; // the last frame may be short
        frame->pts = position;
        encode(frame.get(), *packet);
        av_frame_unref(frame.get());
    }
    // A null frame makes the encoder give out the packets it still holds. A cancelled run returns
    // earlier and skips this.
    encode(nullptr, *packet);
}

void ExportAudio::encode(AVFrame* frame, AVPacket& packet)
{
    int result = avcodec_send_frame(m_encoder.get(), frame);
    if (result < 0)
        throw ExportFailure::writeFailed(QStringLiteral("the sound could not be encoded"), ffmpegErrorText(result));
    for (;;) {
        result = avcodec_receive_packet(m_encoder.get(), &packet);
        // EAGAIN means the encoder wants another frame, EOF that the flush is complete. Draining
        // up to here each time leaves the encoder ready for the next send.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0)
            throw ExportFailure::writeFailed(QStringLiteral("the sound could not be encoded"), ffmpegErrorText(result));
        m_muxer.write(packet, m_stream, m_encoder->time_base);
    }
}

} // namespace tavrin
