#include "Composition/VideoDecoder.h"

#include "Composition/FrameSource.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaLog.h"
#include "Support/Log.h"

#include <QThread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cerrno>

namespace tavrin {
namespace {

constexpr AVRational kTickBase { 1, int(kTicksPerSecond) };
constexpr int kMaxDecoderThreads = 4;

int firstPictureStream(const AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

DecoderContext openDecoder(const AVStream* stream)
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
        // Frame and slice threads: decoding a 1080p or 4K frame on one core is slower than the renderer wants
        // frames. At most four, not one per core as FFmpeg would choose: each frame thread holds a copy of the
        // decoder's state and pictures in flight, and after a seek the first frame comes out only once every
        // thread has had a packet, so each thread more costs memory and seek latency. Four keep a 1080p60
        // recording well ahead of the export's drawing.
        decoder->thread_count = std::clamp(QThread::idealThreadCount(), 1, kMaxDecoderThreads);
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
    prepareFfmpeg();
    restart();
    const AVStream* stream = m_input->streams[m_stream];
    m_size = QSize(stream->codecpar->width, stream->codecpar->height);

    // The first frame fixes time 0 and is kept for the first next().
    // A decoder on frame threads gives its first frame only once every thread has a packet; the first frame is
    // wanted at once (an editor shows it as soon as the movie is open).
    m_origin = 0;
    std::optional<DecodedFrame> first = nextAtOnce();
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
    dropPacketReadAhead();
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
    m_fresh = true;
    m_repeated.reset();
    m_returned.reset();
    m_ahead.clear();
    m_held.clear();
    m_sentAny = false;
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
    if (!m_ahead.empty()) {
        DecodedFrame frame = std::move(m_ahead.front());
        m_ahead.pop_front();
        return frame;
    }
    return decode();
}

void VideoDecoder::putBack(DecodedFrame frame)
{
    m_returned = std::move(frame);
}

void VideoDecoder::decodeAhead(std::size_t frames, const std::function<bool()>& stop)
{
    while (m_ahead.size() < frames && !(stop && stop())) {
        std::optional<DecodedFrame> frame = decode();
        if (!frame)
            return;
        m_ahead.push_back(std::move(*frame));
    }
}

DecodedFrame VideoDecoder::stamped(FrameHandle frame)
{
    std::int64_t timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE)
        timestamp = m_lastTimestamp + std::max<std::int64_t>(frame->pkt_duration, 1);
    m_lastTimestamp = timestamp;
    return DecodedFrame { std::move(frame), ticksOf(timestamp) };
}

bool VideoDecoder::readPacket()
{
    if (std::exchange(m_packetReadAhead, false))
        return true;
    for (;;) {
        const int read = av_read_frame(m_input.get(), m_packet.get());
        if (read < 0) {
            // The end, or a file cut off while it was written: what was read is all there is.
            if (read != AVERROR_EOF && !m_warned) {
                qCWarning(log::media) << "reading" << m_path << "stopped:" << ffmpegErrorText(read);
                m_warned = true;
            }
            return false;
        }
        if (m_packet->stream_index == m_stream)
            return true;
        av_packet_unref(m_packet.get());
    }
}

std::optional<DecodedFrame> VideoDecoder::decode()
{
    if (m_ended)
        return std::nullopt;
    FrameHandle frame = makeFrame();
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), frame.get());
        if (received >= 0) {
            if (m_repeated) {
                // The frame given out at once comes again (and, in a stream with reordered frames, any frame
                // shown before it): the caller has it already.
                const std::int64_t timestamp = frame->best_effort_timestamp;
                const bool given = timestamp == *m_repeated
                    || (timestamp != AV_NOPTS_VALUE && *m_repeated != AV_NOPTS_VALUE && timestamp < *m_repeated);
                if (!given || timestamp == *m_repeated)
                    m_repeated.reset();
                if (given) {
                    av_frame_unref(frame.get());
                    continue;
                }
            }
            noteFrameOut(frame->best_effort_timestamp);
            return stamped(std::move(frame));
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
        if (!readPacket()) {
            m_draining = true;
            avcodec_send_packet(m_decoder.get(), nullptr);
            continue;
        }
        const int sent = sendPacket(m_packet.get());
        m_fresh = false;
        // A damaged packet is skipped; the decoder recovers at the next key frame.
        if (sent < 0 && sent != AVERROR(EAGAIN) && !m_warned) {
            qCWarning(log::media) << "skipping a damaged frame of" << m_path << ":" << ffmpegErrorText(sent);
            m_warned = true;
        }
        av_packet_unref(m_packet.get());
    }
}

int VideoDecoder::sendPacket(const AVPacket* packet)
{
    const int sent = avcodec_send_packet(m_decoder.get(), packet);
    if (sent >= 0)
        notePacketIn(*packet);
    return sent;
}

void VideoDecoder::notePacketIn(const AVPacket& packet)
{
    std::optional<std::int64_t> time;
    if (packet.pts != AV_NOPTS_VALUE)
        time = packet.dts != AV_NOPTS_VALUE ? std::min(packet.pts, packet.dts) : packet.pts;
    else if (packet.dts != AV_NOPTS_VALUE)
        time = packet.dts;
    // Presentation times that go back in the order the packets are stored: frames are reordered.
    if (packet.pts != AV_NOPTS_VALUE) {
        if (m_sentAny && packet.pts < m_lastSent)
            m_outOfOrder = true;
        m_lastSent = packet.pts;
        m_sentAny = true;
    }
    m_held.push_back(time);
}

void VideoDecoder::noteFrameOut(std::int64_t timestamp)
{
    // Frames come out in the order their packets went in: this one is the oldest packet's, or a later one's
    // where packets before it gave no picture.
    if (!m_held.empty())
        m_held.pop_front();
    while (timestamp != AV_NOPTS_VALUE && !m_held.empty() && m_held.front() && *m_held.front() <= timestamp)
        m_held.pop_front();
}

void VideoDecoder::dropPacketReadAhead()
{
    if (std::exchange(m_packetReadAhead, false))
        av_packet_unref(m_packet.get());
}

std::optional<MediaTicks> VideoDecoder::nextFrameNotBefore()
{
    if (m_returned)
        return m_returned->time;
    if (!m_ahead.empty())
        return m_ahead.front().time;
    const AVStream* stream = m_input->streams[m_stream];
    if (m_outOfOrder || m_ended || m_decoder->has_b_frames > 0 || stream->codecpar->video_delay > 0)
        return std::nullopt;
    if (m_held.empty()) {
        if (m_draining)
            return std::nullopt; // no packet left to read
        // No packet held: the next frame is the next packet's (a frame given at once comes again first, but is
        // dropped). Reading the packet costs nothing like decoding it.
        if (!m_packetReadAhead) {
            if (!readPacket())
                return std::nullopt;
            m_packetReadAhead = true;
        }
        const AVPacket& packet = *m_packet;
        if (packet.pts == AV_NOPTS_VALUE || (m_sentAny && packet.pts < m_lastSent))
            return std::nullopt;
        return ticksOf(packet.dts != AV_NOPTS_VALUE ? std::min(packet.pts, packet.dts) : packet.pts);
    }
    std::int64_t earliest = 0;
    for (std::size_t i = 0; i < m_held.size(); ++i) {
        if (!m_held[i])
            return std::nullopt;
        earliest = i == 0 ? *m_held[i] : std::min(earliest, *m_held[i]);
    }
    return ticksOf(earliest);
}

std::optional<DecodedFrame> VideoDecoder::nextAtOnce()
{
    if (m_returned || !m_ahead.empty() || !m_fresh || m_ended || m_draining
        || !(m_decoder->active_thread_type & FF_THREAD_FRAME))
        return next();
    if (!readPacket()) {
        m_draining = true;
        avcodec_send_packet(m_decoder.get(), nullptr);
        return decode();
    }
    PacketHandle packet = makePacket();
    if (av_packet_ref(packet.get(), m_packet.get()) < 0)
        throw std::bad_alloc();
    av_packet_unref(m_packet.get());
    m_fresh = false;
    FrameHandle frame = makeFrame();
    int received = avcodec_send_packet(m_decoder.get(), packet.get());
    if (received >= 0) {
        avcodec_send_packet(m_decoder.get(), nullptr); // drained, the decoder gives the frame out now
        received = avcodec_receive_frame(m_decoder.get(), frame.get());
    }
    // Reset, the decoder starts again from the same packet, the reference of the frames after it.
    avcodec_flush_buffers(m_decoder.get());
    m_held.clear();
    const int sent = avcodec_send_packet(m_decoder.get(), packet.get());
    if (received < 0) {
        // No picture from the packet alone (or a damaged one): reading on is what next() would have done.
        if (sent >= 0)
            notePacketIn(*packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && !m_warned) {
            qCWarning(log::media) << "skipping a damaged frame of" << m_path << ":" << ffmpegErrorText(sent);
            m_warned = true;
        }
        return decode();
    }
    // The packet's frame comes out again and is dropped: the decoder holds no frame to come for it.
    if (sent >= 0)
        m_repeated = frame->best_effort_timestamp;
    return stamped(std::move(frame));
}

bool VideoDecoder::seek(MediaTicks time)
{
    // Still at the start, with the first frame held (as after opening): reading on from here is what a seek to
    // the start would give, without decoding the first frames again.
    if (time <= 0 && m_returned && m_returned->time == 0)
        return true;
    m_returned.reset();
    m_ahead.clear();
    const AVStream* stream = m_input->streams[m_stream];
    const std::int64_t target = m_origin + av_rescale_q(std::max<MediaTicks>(time, 0), kTickBase, stream->time_base);
    dropPacketReadAhead();
    if (av_seek_frame(m_input.get(), m_stream, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(m_decoder.get());
        m_draining = false;
        m_ended = false;
        m_fresh = true;
        m_repeated.reset();
        m_held.clear();
        m_sentAny = false;
        return true;
    }
    restart();
    return false;
}

} // namespace tavrin
