#include "Composition/VideoDecoder.h"

#include "Composition/FrameSource.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaLog.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <cerrno>
#include <utility>

namespace tavrin {
namespace {

constexpr AVRational kTickBase { 1, int(kTicksPerSecond) };

int firstPictureStream(const AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

// A decoder on frame threads (the default, for reading on) or on the caller's thread alone (for the first frame).
DecoderContext openDecoder(const AVStream* stream, bool frameThreads = true)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw FrameSourceError::cannotRead(
            QStringLiteral("unsupported format"), QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id)));
    DecoderContext decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw std::bad_alloc();
    int result = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (result >= 0) {
        decoder->pkt_timebase = stream->time_base;
        // Frame and slice threads as many as FFmpeg sees fit: decoding a 1080p or 4K frame on one core is
        // slower than the renderer wants frames.
        decoder->thread_count = frameThreads ? 0 : 1;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        result = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (result < 0)
        throw FrameSourceError::cannotRead(QStringLiteral("unsupported format"), ffmpegErrorText(result));
    return decoder;
}

} // namespace

VideoDecoder::VideoDecoder(const QString& path)
    : m_path(path)
    , m_packet(makePacket())
{
    routeFfmpegLogging();
    restart();
    const AVStream* stream = m_input->streams[m_stream];
    m_size = QSize(stream->codecpar->width, stream->codecpar->height);

    // The first frame fixes time 0 and is kept for the first next().
    m_origin = 0;
    std::optional<DecodedFrame> first = decodeFirst();
    if (!first)
        throw FrameSourceError::noVideoTrack();
    m_origin = first->frame->best_effort_timestamp != AV_NOPTS_VALUE ? first->frame->best_effort_timestamp : 0;
    m_lastTimestamp = m_origin;
    first->time = 0;
    if (first->frame->width > 0 && first->frame->height > 0)
        m_size = QSize(first->frame->width, first->frame->height);
    m_returned = std::move(first);
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::restart()
{
    m_decoder.reset();
    m_input = openMediaInput(m_path);
    m_stream = firstPictureStream(m_input.get());
    if (m_stream < 0)
        throw FrameSourceError::noVideoTrack();
    // Only the picture is read: the demuxer skips the other streams' packets.
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        m_input->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_decoder = openDecoder(m_input->streams[m_stream]);
    m_draining = false;
    m_ended = false;
    m_returned.reset();
    m_replay.clear();
    m_skipFirst = false;
}

std::optional<DecodedFrame> VideoDecoder::decodeFirst()
{
    // A decoder on frame threads gives its first frame only once every thread has a packet: a dozen frames
    // decoded before the first shows. The first frame is decoded on this thread alone instead; the packets it
    // took are kept for the frame-threaded decoder, whose own first frame (the same picture) is then dropped.
    DecoderContext single = openDecoder(m_input->streams[m_stream], false);
    FrameHandle frame = makeFrame();
    bool draining = false;
    for (;;) {
        const int received = avcodec_receive_frame(single.get(), frame.get());
        if (received >= 0) {
            m_skipFirst = true;
            std::int64_t timestamp = frame->best_effort_timestamp;
            if (timestamp == AV_NOPTS_VALUE)
                timestamp = m_lastTimestamp + std::max<std::int64_t>(frame->pkt_duration, 1);
            m_lastTimestamp = timestamp;
            return DecodedFrame { std::move(frame), ticksOf(timestamp) };
        }
        if (received != AVERROR(EAGAIN) || draining)
            break;
        const int read = av_read_frame(m_input.get(), m_packet.get());
        if (read < 0) {
            draining = true;
            avcodec_send_packet(single.get(), nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            avcodec_send_packet(single.get(), m_packet.get());
            PacketHandle kept = makePacket();
            av_packet_move_ref(kept.get(), m_packet.get());
            m_replay.push_back(std::move(kept));
        }
        av_packet_unref(m_packet.get());
    }
    // Nothing decoded alone: the frame-threaded decoder reads the same packets again and has the last word.
    return decode();
}

MediaTicks VideoDecoder::ticksOf(std::int64_t timestamp) const
{
    return av_rescale_q_rnd(timestamp - m_origin, m_input->streams[m_stream]->time_base, kTickBase,
        AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::optional<DecodedFrame> VideoDecoder::next()
{
    if (m_returned)
        return std::exchange(m_returned, std::nullopt);
    return decode();
}

void VideoDecoder::putBack(DecodedFrame frame)
{
    m_returned = std::move(frame);
}

std::optional<DecodedFrame> VideoDecoder::decode()
{
    if (m_ended)
        return std::nullopt;
    FrameHandle frame = makeFrame();
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), frame.get());
        if (received >= 0 && std::exchange(m_skipFirst, false)) {
            av_frame_unref(frame.get()); // the first frame, returned already from decodeFirst()
            continue;
        }
        if (received >= 0) {
            std::int64_t timestamp = frame->best_effort_timestamp;
            if (timestamp == AV_NOPTS_VALUE)
                timestamp = m_lastTimestamp + std::max<std::int64_t>(frame->pkt_duration, 1);
            m_lastTimestamp = timestamp;
            return DecodedFrame { std::move(frame), ticksOf(timestamp) };
        }
        if (received == AVERROR_EOF) {
            m_ended = true;
            return std::nullopt;
        }
        if (received != AVERROR(EAGAIN)) {
            if (!m_warned)
                qCWarning(log::media) << "decoding" << m_path << "stopped:" << ffmpegErrorText(received);
            m_warned = true;
            m_ended = true;
            return std::nullopt;
        }
        if (m_draining) {
            m_ended = true; // a decoder that wants input while draining has nothing more
            return std::nullopt;
        }
        if (!m_replay.empty()) {
            const PacketHandle packet = std::move(m_replay.front());
            m_replay.pop_front();
            avcodec_send_packet(m_decoder.get(), packet.get());
            continue;
        }
        const int read = av_read_frame(m_input.get(), m_packet.get());
        if (read < 0) {
            // The end, or a file cut off while it was written: what was read is all there is.
            if (read != AVERROR_EOF && !m_warned) {
                qCWarning(log::media) << "reading" << m_path << "stopped:" << ffmpegErrorText(read);
                m_warned = true;
            }
            m_draining = true;
            avcodec_send_packet(m_decoder.get(), nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
            // A damaged packet is skipped; the decoder recovers at the next key frame.
            if (sent < 0 && sent != AVERROR(EAGAIN) && !m_warned) {
                qCWarning(log::media) << "skipping a damaged frame of" << m_path << ":" << ffmpegErrorText(sent);
                m_warned = true;
            }
        }
        av_packet_unref(m_packet.get());
    }
}

bool VideoDecoder::seek(MediaTicks time)
{
    // Still at the start, with the first frame held (as after opening): reading on from here is what a seek to
    // the start would give, without decoding the first frames again.
    if (time <= 0 && m_returned && m_returned->time == 0)
        return true;
    m_returned.reset();
    const AVStream* stream = m_input->streams[m_stream];
    const std::int64_t target = m_origin + av_rescale_q(std::max<MediaTicks>(time, 0), kTickBase, stream->time_base);
    if (av_seek_frame(m_input.get(), m_stream, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(m_decoder.get());
        m_replay.clear();
        m_skipFirst = false;
        m_draining = false;
        m_ended = false;
        return true;
    }
    restart();
    return false;
}

} // namespace tavrin
