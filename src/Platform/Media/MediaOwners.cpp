/*
 * Releases FFmpeg handles and options dictionaries, and builds empty frames and packets. The
 * deleters run when an owner goes out of scope, so callers need no cleanup code on error paths.
 * Allocation failures surface as std::bad_alloc, which means a returned handle is not null. The
 * BT.709 helpers write the same four colour tags to a frame and to an encoder, so the two agree.
 */
#include "Platform/Media/MediaOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <new>
#include <utility>

namespace tavrin {

void DemuxerContextDeleter::operator()(AVFormatContext* context) const noexcept
{
    avformat_close_input(&context);
}

void MuxerContextDeleter::operator()(AVFormatContext* context) const noexcept
{
    if (!context)
        return;
    // A format flagged AVFMT_NOFILE does its own output, so its pb is left alone. For other
    // formats the file must be closed first, because pb is reached through the context that the
    // last call frees.
    if (context->oformat && !(context->oformat->flags & AVFMT_NOFILE))
        avio_closep(&context->pb);
    avformat_free_context(context);
}

void DecoderContextDeleter::operator()(AVCodecContext* context) const noexcept
{
    avcodec_free_context(&context);
}

void EncoderContextDeleter::operator()(AVCodecContext* context) const noexcept
{
    avcodec_free_context(&context);
}

void FrameDeleter::operator()(AVFrame* frame) const noexcept
{
    av_frame_free(&frame);
}

void PacketDeleter::operator()(AVPacket* packet) const noexcept
{
    av_packet_free(&packet);
}

void ScalerContextDeleter::operator()(SwsContext* context) const noexcept
{
    sws_freeContext(context);
}

void ResamplerContextDeleter::operator()(SwrContext* context) const noexcept
{
    swr_free(&context);
}

void FilterGraphDeleter::operator()(AVFilterGraph* graph) const noexcept
{
    avfilter_graph_free(&graph);
}

FrameHandle makeFrame()
{
    FrameHandle frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

FrameHandle makeBt709Picture(int width, int height)
{
    FrameHandle frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // These are labels and convert no pixels: whoever fills the planes must write limited-range
    // BT.709 values.
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    return frame;
}

void tagBt709(AVCodecContext& encoder)
{
    encoder.color_primaries = AVCOL_PRI_BT709;
    encoder.color_trc = AVCOL_TRC_BT709;
    encoder.colorspace = AVCOL_SPC_BT709;
    encoder.color_range = AVCOL_RANGE_MPEG;
}

PacketHandle makePacket()
{
    PacketHandle packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

MediaOptions::~MediaOptions()
{
    av_dict_free(&m_dictionary);
}

MediaOptions::MediaOptions(MediaOptions&& other) noexcept
    : m_dictionary(std::exchange(other.m_dictionary, nullptr))
{
}

MediaOptions& MediaOptions::operator=(MediaOptions&& other) noexcept
{
    // Without this test, a self-move would free the dictionary and then keep nothing of it.
    if (this != &other) {
        av_dict_free(&m_dictionary);
        m_dictionary = std::exchange(other.m_dictionary, nullptr);
    }
    return *this;
}

void MediaOptions::set(const char* key, const char* value)
{
    // With flags 0 FFmpeg copies both strings and replaces an existing entry of the same key, so
    // the caller's buffers may go away afterwards.
    if (av_dict_set(&m_dictionary, key, value, 0) < 0)
        throw std::bad_alloc();
}

void MediaOptions::set(const char* key, std::int64_t value)
{
    if (av_dict_set_int(&m_dictionary, key, value, 0) < 0)
        throw std::bad_alloc();
}

int MediaOptions::count() const noexcept
{
    return av_dict_count(m_dictionary);
}

} // namespace tavrin
