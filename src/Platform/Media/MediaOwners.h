#pragma once

#include <cstdint>
#include <memory>

// The FFmpeg types are only named here; the owners' deleters live in MediaOwners.cpp, so this header stays
// cheap to include.
struct AVCodecContext;
struct AVDictionary;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace tavrin {

// One owner per FFmpeg handle: a std::unique_ptr whose deleter calls the handle's own release function, so
// a handle is freed exactly once on every path, failures included. Copying is deleted; moving hands the
// handle on. Each owner's name says the stage it serves.

struct DemuxerContextDeleter {
    void operator()(AVFormatContext* context) const noexcept; // avformat_close_input
};
struct MuxerContextDeleter {
    // Closes the output file when the muxer opened one (no trailer is written: finishing is the writer's
    // job), then frees the context.
    void operator()(AVFormatContext* context) const noexcept;
};
struct DecoderContextDeleter {
    void operator()(AVCodecContext* context) const noexcept; // avcodec_free_context
};
struct EncoderContextDeleter {
    void operator()(AVCodecContext* context) const noexcept; // avcodec_free_context
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept; // av_frame_free
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const noexcept; // av_packet_free
};
struct ScalerContextDeleter {
    void operator()(SwsContext* context) const noexcept; // sws_freeContext
};
struct ResamplerContextDeleter {
    void operator()(SwrContext* context) const noexcept; // swr_free
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const noexcept; // avfilter_graph_free
};

// An opened input (avformat_open_input). Open inputs only through openMediaInput() (MediaInput.h).
using DemuxerContext = std::unique_ptr<AVFormatContext, DemuxerContextDeleter>;
// An output being written (avformat_alloc_output_context2).
using MuxerContext = std::unique_ptr<AVFormatContext, MuxerContextDeleter>;
// Decoder and encoder contexts are both AVCodecContext; the distinct deleters keep the two from being mixed.
using DecoderContext = std::unique_ptr<AVCodecContext, DecoderContextDeleter>;
using EncoderContext = std::unique_ptr<AVCodecContext, EncoderContextDeleter>;
using FrameHandle = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketHandle = std::unique_ptr<AVPacket, PacketDeleter>;
// Pixel format and size conversion (libswscale).
using ScalerContext = std::unique_ptr<SwsContext, ScalerContextDeleter>;
// Sample format, rate and layout conversion (libswresample).
using ResamplerContext = std::unique_ptr<SwrContext, ResamplerContextDeleter>;
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

// Allocate an empty frame or packet; throw std::bad_alloc when FFmpeg cannot.
FrameHandle makeFrame();
PacketHandle makePacket();

// Every movie the program writes holds 4:2:0 video with the BT.709 primaries, transfer and matrix in limited
// range. A frame of that kind and size, its planes not yet allocated (av_frame_get_buffer), and the tags an
// encoder of it is given; pixel format and size of the encoder stay the caller's.
FrameHandle makeBt709Picture(int width, int height);
void tagBt709(AVCodecContext& encoder);

// The owner of an AVDictionary of options. FFmpeg's option functions take the dictionary's address and
// replace it (leaving the options they did not use), so this owner hands out that address instead of
// wrapping a std::unique_ptr. Copying is deleted.
class MediaOptions {
public:
    MediaOptions() = default;
    ~MediaOptions();
    MediaOptions(const MediaOptions&) = delete;
    MediaOptions& operator=(const MediaOptions&) = delete;
    MediaOptions(MediaOptions&& other) noexcept;
    MediaOptions& operator=(MediaOptions&& other) noexcept;

    void set(const char* key, const char* value);
    void set(const char* key, std::int64_t value);

    // For FFmpeg calls that read and replace the dictionary (avformat_open_input, avcodec_open2, ...).
    AVDictionary** address() noexcept { return &m_dictionary; }
    AVDictionary* get() const noexcept { return m_dictionary; }
    // The number of entries; after an FFmpeg call, the options it did not recognise.
    int count() const noexcept;

private:
    AVDictionary* m_dictionary = nullptr;
};

} // namespace tavrin
