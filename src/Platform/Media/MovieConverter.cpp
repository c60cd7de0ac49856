/*
 * Turns a source into a QuickTime movie by re-encoding it or by copying its packets, makes a movie
 * from a still image, and extracts one picture from a movie. In a conversion, packets go through
 * one path per stream: decoder, filter chain, encoder and the shared output. Times are counted
 * from the source's first picture, which keeps sound and picture aligned. Streams must be added
 * before the header is written, and each path must be drained before the trailer. Failures are
 * thrown as errors, and an output left unfinished is deleted as its owner goes out of scope.
 */
#include "Platform/Media/MovieConverter.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Media/MediaOwners.h"
#include "Platform/Media/MediaProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

MovieConversionError::MovieConversionError(Reason reason, QString detail)
    : Error(sentence(reason), std::move(detail))
    , m_reason(reason)
{
}

QString MovieConversionError::sentence(Reason reason)
{
    switch (reason) {
    case Reason::NoVideo:
        return QStringLiteral("That file has no video in it.");
    case Reason::Unreadable:
        return QStringLiteral("The file is damaged or uses a codec we can't read.");
    case Reason::WriteFailed:
        return QStringLiteral("The converted movie could not be written.");
    }
    // Reached only by a value outside the enumeration, which gets an empty sentence.
    return {};
}

namespace MovieConverter {
namespace {

constexpr int kSampleRate = 48000;
constexpr std::int64_t kAudioBitRate = 160'000;
// x264's preset for converted clips: as fast as a live capture, since a long phone video converts at once.
constexpr const char* kPreset = "veryfast";
constexpr int kQuality = 20; // x264's constant rate factor: visually clean at a moderate size

// Throws with `what` as the detail; a nonzero FFmpeg code adds its text after a colon. Code 0
// means that the failure did not come from an FFmpeg call.
[[noreturn]] void fail(MovieConversionError::Reason reason, const QString& what, int code = 0)
{
    throw MovieConversionError(
        reason, code ? QStringLiteral("%1: %2").arg(what, ffmpegErrorText(code)) : what);
}

// FFmpeg reports failure as a negative number, so zero and positive results pass. This variant
// blames the source; checkWrite() blames the destination, and the choice between them decides
// which sentence the user sees.
void checkRead(int result, const char* what)
{
    if (result < 0)
        fail(MovieConversionError::Reason::Unreadable, QString::fromLatin1(what), result);
}

void checkWrite(int result, const char* what)
{
    if (result < 0)
        fail(MovieConversionError::Reason::WriteFailed, QString::fromLatin1(what), result);
}

// The QuickTime file being written. It is removed again unless finish() succeeded.
class Output {
public:
    explicit Output(const QString& path)
        : m_path(path)
    {
        // The raw pointer is handed to the owner before the file is opened, so the context is
        // still freed when avio_open() throws. The destructor does not run for a constructor that
        // throws, hence no removal is attempted in that case.
        AVFormatContext* raw = nullptr;
        const QByteArray name = QFile::encodeName(path);
        checkWrite(avformat_alloc_output_context2(&raw, nullptr, "mov", name.constData()), "creating the movie");
        m_context.reset(raw);
        // Opening for writing truncates a file already at this path, so construct an Output only
        // after the source has been opened and checked.
        checkWrite(avio_open(&m_context->pb, name.constData(), AVIO_FLAG_WRITE), "creating the movie file");
        m_opened = true;
    }
    ~Output()
    {
        if (m_finished)
            return;
        // The file is closed before it is removed, since some platforms, Windows among them,
        // refuse to delete an open file.
        m_context.reset();
        if (m_opened)
            QFile::remove(m_path);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    AVFormatContext* get() const { return m_context.get(); }
    // Tells the encoders whether the container wants codec headers stored once in its own header
    // instead of repeated in the packets.
    bool globalHeader() const { return m_context->oformat->flags & AVFMT_GLOBALHEADER; }

    // The returned stream belongs to the output's context and is freed with it, so the pointer
    // must not be used after finish(). Streams have to be added before start(), because the header
    // describes them.
    AVStream* addStream()
    {
        AVStream* stream = avformat_new_stream(m_context.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        return stream;
    }
    void start() { checkWrite(avformat_write_header(m_context.get(), nullptr), "writing the movie's header"); }
    // The muxer queues packets to interleave the streams by time. It takes over the packet's data
    // and leaves the packet blank, so the caller can reuse it but must not read it after this
    // call.
    void write(AVPacket* packet) { checkWrite(av_interleaved_write_frame(m_context.get(), packet), "writing"); }
    // Call this once, after every encoder has been drained. The flag is set last, so an exception
    // from the trailer still leads the destructor to remove the file.
    void finish()
    {
        checkWrite(av_write_trailer(m_context.get()), "writing the movie's index");
        m_context.reset(); // closes the file; an error there is a full disk found late
        m_finished = true;
    }

private:
    QString m_path;
    MuxerContext m_context;
    bool m_opened = false;
    bool m_finished = false;
};

// One encoder feeding one stream of the output.
struct EncodedStream {
    EncoderContext encoder;
    AVStream* stream = nullptr;

    // The encoder must already be allocated and configured. The header flag has to be set before
    // opening, as the encoder decides then where its headers go, and the parameters are copied
    // after opening because that is when the encoder fills in its extra data.
    void open(const AVCodec* codec, MediaOptions options, Output& output)
    {
        if (output.globalHeader())
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        checkWrite(avcodec_open2(encoder.get(), codec, options.address()), "opening the encoder");
        stream = output.addStream();
        checkWrite(avcodec_parameters_from_context(stream->codecpar, encoder.get()), "describing a stream");
        // This is only a request: writing the header may replace the stream's time base with one
        // the muxer prefers. encode() therefore reads the stream's value again for each packet.
        stream->time_base = encoder->time_base;
    }

    // Sends a frame (nullptr: drain) and writes every packet the encoder gives back.
    void encode(const AVFrame* frame, Output& output)
    {
        // One frame may yield no packet or several, since an encoder can hold frames back to
        // reorder them. The loop below empties it every time, so the next send finds room. After a
        // nullptr no further frame may be sent.
        checkWrite(avcodec_send_frame(encoder.get(), frame), "encoding");
        const PacketHandle packet = makePacket();
        for (;;) {
            const int result = avcodec_receive_packet(encoder.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            checkWrite(result, "encoding");
            // libx264 leaves packet durations unset; without them the muxer guesses the last frame's length.
            if (packet->duration <= 0 && encoder->codec_type == AVMEDIA_TYPE_VIDEO)
                packet->duration = 1;
            // Timestamps and duration move from encoder ticks to stream ticks. With an encoder at
            // 1/30 and a stream at 1/15360, frame 2 becomes 1024 and a duration of 1 becomes 512.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            output.write(packet.get());
        }
    }
};

// Allocates and opens the H.264 encoder and adds its stream to the output. Width and height must
// be even, because 4:2:0 stores one chroma sample for each block of two by two pixels.
EncodedStream openPictureEncoder(QSize size, AVRational timeBase, Output& output)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        fail(MovieConversionError::Reason::WriteFailed, QStringLiteral("no libx264 encoder"));
    EncodedStream target { EncoderContext(avcodec_alloc_context3(codec)), nullptr };
    if (!target.encoder)
        throw std::bad_alloc();
    AVCodecContext* c = target.encoder.get();
    c->width = size.width();
    c->height = size.height();
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // The callers pass one over the frame rate, so a frame's pts is simply its number: at 30
    // frames per second, pts 45 is shown at 1.5 s.
    c->time_base = timeBase;
    // Only describes the colours to players. The pixels are brought to BT.709 beforehand, by the
    // scale filter in PicturePath or by the scaler in writeStill().
    tagBt709(*c);
    // Zero lets the codec choose the number of threads.
    c->thread_count = 0;
    MediaOptions options;
    options.set("preset", kPreset);
    options.set("crf", std::int64_t { kQuality });
    target.open(codec, std::move(options), output);
    return target;
}

EncodedStream openSoundEncoder(Output& output)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        fail(MovieConversionError::Reason::WriteFailed, QStringLiteral("no AAC encoder"));
    EncodedStream target { EncoderContext(avcodec_alloc_context3(codec)), nullptr };
    if (!target.encoder)
        throw std::bad_alloc();
    AVCodecContext* c = target.encoder.get();
    // Planar float at this rate in stereo is exactly what the filter chain in SoundPath delivers.
    // Change the two together, or the encoder will be sent frames it was not opened for.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kSampleRate;
    c->bit_rate = kAudioBitRate;
    c->time_base = AVRational { 1, kSampleRate };
    av_channel_layout_default(&c->ch_layout, 2);
    target.open(codec, MediaOptions(), output);
    return target;
}

// AVFilterInOut lists handed to avfilter_graph_parse_ptr, freed on every path.
struct InOutList {
    AVFilterInOut* list = nullptr;
    ~InOutList() { avfilter_inout_free(&list); }
};

// A chain of FFmpeg filters between one source and one sink.
struct FilterChain {
    FilterGraph graph;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;

    // Builds the graph in the order FFmpeg needs: the two end filters, then the parsed description
    // between them, then the configuration that settles formats. The source and sink pointers
    // belong to the graph, so they stay valid when this object is moved. A failure counts as an
    // unreadable source.
    FilterChain(const char* sourceFilter, const QByteArray& sourceArguments, const char* sinkFilter,
        const QString& description)
        : graph(avfilter_graph_alloc())
    {
        if (!graph)
            throw std::bad_alloc();
        graph->nb_threads = 1;
        checkRead(avfilter_graph_create_filter(&source, avfilter_get_by_name(sourceFilter), "in",
                      sourceArguments.constData(), nullptr, graph.get()),
            "setting up the conversion");
        checkRead(avfilter_graph_create_filter(&sink, avfilter_get_by_name(sinkFilter), "out", nullptr, nullptr,
                      graph.get()),
            "setting up the conversion");
        InOutList outputs { avfilter_inout_alloc() };
        InOutList inputs { avfilter_inout_alloc() };
        if (!outputs.list || !inputs.list)
            throw std::bad_alloc();
        // The lists are named from the outside of the description: the source's output feeds the
        // chain's open input, called "in", and the chain's open output, called "out", feeds the
        // sink. That is why the source stands in `outputs` and the sink in `inputs`. The names are
        // duplicated because FFmpeg frees them with the lists.
        outputs.list->name = av_strdup("in");
        outputs.list->filter_ctx = source;
        inputs.list->name = av_strdup("out");
        inputs.list->filter_ctx = sink;
        const QByteArray chain = description.toLatin1();
        // The parser takes entries it has connected out of both lists and updates the pointers, so
        // InOutList later frees just what remains.
        checkRead(avfilter_graph_parse_ptr(graph.get(), chain.constData(), &inputs.list, &outputs.list, nullptr),
            "setting up the conversion");
        checkRead(avfilter_graph_config(graph.get(), nullptr), "setting up the conversion");
    }

    // Sends a frame (nullptr: the end) and hands every frame the chain gives back to `take`.
    template <typename Take> void push(AVFrame* frame, Take&& take)
    {
        // KEEP_REF makes the source take its own reference, so the frame stays the caller's to
        // release or reuse.
        checkRead(av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF), "converting");
        drain(take);
    }

    // Ends the input at `end` (the source's time base): the time the last frame sent stops showing. A bare end
    // would close at the last frame's start in FFmpeg 5.1, and the fps filter would drop that frame.
    template <typename Take> void close(std::int64_t end, Take&& take)
    {
        checkRead(av_buffersrc_close(source, end, 0), "converting");
        drain(take);
    }

private:
    template <typename Take> void drain(Take&& take)
    {
        const FrameHandle filtered = makeFrame();
        // One input can produce any number of outputs: the fps filter repeats or drops pictures,
        // and the sound chain regroups samples. Emptying the sink after each input keeps frames
        // from piling up in the graph.
        for (;;) {
            const int result = av_buffersink_get_frame(sink, filtered.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            checkRead(result, "converting");
            // `take` only borrows the frame, which is released on the next line. A consumer that
            // needs the data for longer must copy it or take its own reference.
            take(filtered.get());
            av_frame_unref(filtered.get());
        }
    }
};

DecoderContext openDecoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        fail(MovieConversionError::Reason::Unreadable,
            QStringLiteral("no decoder for %1").arg(QString::fromLatin1(avcodec_get_name(stream.codecpar->codec_id))));
    DecoderContext decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw std::bad_alloc();
    checkRead(avcodec_parameters_to_context(decoder.get(), stream.codecpar), "reading the stream's settings");
    // Gives the decoder the unit of the packets' timestamps, which it cannot learn from the codec
    // parameters.
    decoder->pkt_timebase = stream.time_base;
    decoder->thread_count = 0;
    checkRead(avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder");
    return decoder;
}

// The filters that turn a picture shown `quarterTurns` quarter turns clockwise upright.
QString uprightFilters(int quarterTurns)
{
    switch (quarterTurns) {
    case 1:
        return QStringLiteral("transpose=clock,");
    case 2:
        return QStringLiteral("hflip,vflip,");
    case 3:
        return QStringLiteral("transpose=cclock,");
    default:
        return {};
    }
}

// One decoded stream of the source on its way to its encoder: decoder, filters (made at the first frame, when
// the decoded format is known) and encoder.
class StreamPath {
public:
    // Takes over an encoder that is already open. `origin` is in the stream's own time base, and
    // the stream is kept by reference, so the source's input must outlive the path.
    StreamPath(const AVStream& stream, std::int64_t origin, EncodedStream target)
        : m_stream(stream)
        , m_origin(origin)
        , m_decoder(openDecoder(stream))
        , m_target(std::move(target))
        , m_decoded(makeFrame())
    {
    }
    virtual ~StreamPath() = default;

    int index() const { return m_stream.index; }

    // Decodes a packet (nullptr: the end) and passes what comes out on.
    void feed(const AVPacket* packet, Output& output)
    {
        // The loop below takes out all the decoder has ready after each packet, so the decoder has
        // room for the next one. For nullptr the result is ignored: whatever it is, the filters
        // and the encoder still have to be ended.
        const int sent = avcodec_send_packet(m_decoder.get(), packet);
        // A damaged packet in the middle is skipped, as a player would; a stream that never decodes fails below.
        if (sent < 0 && sent != AVERROR_EOF && packet)
            return;
        for (;;) {
            const int result = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                break;
            if (result < 0)
                break;
            // Built once, from the first frame that decodes, because the headers may not give the
            // real pixel or sample format. Its presence also serves as the record that something
            // was decoded, which decodedAny() reports.
            if (!m_filters)
                m_filters.emplace(makeFilters(*m_decoded));
            const std::int64_t timestamp = m_decoded->best_effort_timestamp;
            // Moves the frame onto the shared timeline. If the picture starts at tick 126000, a
            // frame stamped 129000 becomes 3000. A frame without a time keeps the no-value mark,
            // since subtracting from that would produce a meaningless number.
            m_decoded->pts = timestamp == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : timestamp - m_origin;
            // Must follow the shift above, because the end passed to the filters has to be on the
            // same timeline as the frames they received.
            noteEnd(*m_decoded);
            m_filters->push(m_decoded.get(), [&](AVFrame* frame) { encode(frame, output); });
            av_frame_unref(m_decoded.get());
        }
        if (!packet)
            finish(output);
    }

    bool decodedAny() const { return m_filters.has_value(); }

protected:
    // Called a single time per path, with the first decoded frame. The chain must read timestamps
    // in the stream's time base, as feed() and finish() supply them, and must deliver the format
    // the encoder was opened with.
    virtual FilterChain makeFilters(const AVFrame& first) = 0;

    const AVStream& m_stream;

private:
    void encode(AVFrame* frame, Output& output)
    {
        // Filters may change the time base, so the sink is asked for its own. For a picture the
        // encoder's unit is one frame: 1.5 s at 30 frames per second becomes 45.
        frame->pts = av_rescale_q(frame->pts, av_buffersink_get_time_base(m_filters->sink), m_target.encoder->time_base);
        // The decoded frame still carries the source's picture type, which an encoder could take
        // as a demand. Clearing it lets the encoder place its own key frames.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        m_target.encode(frame, output);
    }
    // Keeps the time the frame stops showing: its packet's duration, else its sound's length, else the gap from
    // the frame before (a picture in a container that stores no durations).
    void noteEnd(const AVFrame& frame)
    {
        if (frame.pts == AV_NOPTS_VALUE)
            return;
        std::int64_t length = frame.pkt_duration;
        if (length <= 0 && frame.nb_samples > 0 && frame.sample_rate > 0)
            length = av_rescale_q(frame.nb_samples, AVRational { 1, frame.sample_rate }, m_stream.time_base);
        // Example at 1/90000 with no stored durations: pictures at 0, 3000 and 6000 give the last
        // one a length of 6000 - 3000 = 3000, so the stream ends at 9000. A first picture has no
        // predecessor and counts as length 0.
        if (length <= 0 && m_lastStart != AV_NOPTS_VALUE)
            length = frame.pts - m_lastStart;
        m_lastStart = frame.pts;
        const std::int64_t end = frame.pts + std::max<std::int64_t>(length, 0);
        // Keeps the latest end seen, so a frame that ends earlier than one before it cannot
        // shorten the stream.
        m_end = m_end == AV_NOPTS_VALUE ? end : std::max(m_end, end);
    }
    // Ends the stages in order: the filters first, as they may still release frames, and then the
    // encoder. Draining the encoder first would make it refuse those frames. With no filters
    // nothing was decoded, and only the encoder is drained.
    void finish(Output& output)
    {
        const auto take = [&](AVFrame* frame) { encode(frame, output); };
        if (m_filters && m_end != AV_NOPTS_VALUE)
            m_filters->close(m_end, take);
        else if (m_filters)
            m_filters->push(nullptr, take);
        m_target.encode(nullptr, output);
    }

    std::int64_t m_origin; // the source's time 0 in this stream's time base
    // The start of the last frame decoded and the latest time a frame stops showing, from the origin in this
    // stream's time base; AV_NOPTS_VALUE before the first frame with a time.
    std::int64_t m_lastStart = AV_NOPTS_VALUE;
    std::int64_t m_end = AV_NOPTS_VALUE;
    // Declared after m_stream because members are built in declaration order, and the decoder is
    // opened from that stream.
    DecoderContext m_decoder;
    EncodedStream m_target;
    FrameHandle m_decoded;
    std::optional<FilterChain> m_filters;
};

// Describes the decoded pictures to the "buffer" filter. Size and pixel format come from the frame
// and not from the stream's headers, and the time base must be that of the timestamps sent later.
// A pixel aspect that is not known is taken as square.
QByteArray pictureSourceArguments(const AVFrame& first, AVRational timeBase)
{
    const AVRational aspect = first.sample_aspect_ratio.num > 0 ? first.sample_aspect_ratio : AVRational { 1, 1 };
    return QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
        .arg(first.width)
        .arg(first.height)
        .arg(first.format)
        .arg(timeBase.num)
        .arg(timeBase.den)
        .arg(aspect.num)
        .arg(aspect.den)
        .toLatin1();
}

class PicturePath : public StreamPath {
public:
    PicturePath(const AVStream& stream, std::int64_t origin, int quarterTurns, const Settings& settings, Output& output)
        : StreamPath(stream, origin, openPictureEncoder(settings.size, AVRational { 1, settings.frameRate }, output))
        , m_quarterTurns(quarterTurns)
        , m_settings(settings)
    {
    }

protected:
    FilterChain makeFilters(const AVFrame& first) override
    {
        // Rotation comes first in the chain, so that the fit is worked out on the upright picture.
        // Example: 640x480 into 1920x1080 scales to 1440x1080, and pad then places it (1920 -
        // 1440) / 2 = 240 pixels from the left. The fps filter repeats or drops pictures until
        // they match the encoder's time base of one tick per frame.
        const QByteArray arguments = pictureSourceArguments(first, m_stream.time_base);
        const int width = m_settings.size.width();
        const int height = m_settings.size.height();
        // Upright, fitted inside the frame in its proportions, centred on black, at the frame rate.
        const QString chain
            = uprightFilters(m_quarterTurns)
            + QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease:out_color_matrix=bt709:out_range=tv,"
                             "pad=%1:%2:(ow-iw)/2:(oh-ih)/2:black,setsar=1,fps=%3,format=yuv420p")
                  .arg(width)
                  .arg(height)
                  .arg(m_settings.frameRate);
        return FilterChain("buffer", arguments, "buffersink", chain);
    }

private:
    int m_quarterTurns;
    Settings m_settings;
};

class SoundPath : public StreamPath {
public:
    SoundPath(const AVStream& stream, std::int64_t origin, Output& output)
        : StreamPath(stream, origin, openSoundEncoder(output))
    {
    }

protected:
    FilterChain makeFilters(const AVFrame& first) override
    {
        AVChannelLayout layout {};
        // A file may state a number of channels without saying which speakers they are. FFmpeg's
        // default layout for that number is used then, so two unnamed channels are treated as
        // stereo; the count is raised to at least 1.
        if (first.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&layout, &first.ch_layout) < 0)
            av_channel_layout_default(&layout, std::max(1, first.ch_layout.nb_channels));
        char layoutName[128] = {};
        // The filter takes the layout as text, so it is written out here, after which the copy can
        // be released.
        av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
        av_channel_layout_uninit(&layout);
        const QByteArray arguments = QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:channel_layout=%5")
                                         .arg(m_stream.time_base.num)
                                         .arg(m_stream.time_base.den)
                                         .arg(first.sample_rate)
                                         .arg(QString::fromLatin1(av_get_sample_fmt_name(AVSampleFormat(first.format))),
                                             QString::fromLatin1(layoutName))
                                         .toLatin1();
        // From the picture's time 0 (sound before it is cut, a late start and holes become silence), in the
        // encoder's frames of 1024 samples.
        const QString chain = QStringLiteral("aresample=%1:async=1:first_pts=0,"
                                             "aformat=sample_fmts=fltp:sample_rates=%1:channel_layouts=stereo,"
                                             "asetnsamples=n=1024:p=0")
                                  .arg(kSampleRate);
        return FilterChain("abuffer", arguments, "abuffersink", chain);
    }
};

// Skips cover art, which FFmpeg presents as a video stream of one picture. A sound file with a
// cover therefore counts as having no video.
const AVStream* firstPictureStream(const AVFormatContext& input)
{
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream* stream = input.streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

std::vector<const AVStream*> soundStreams(const AVFormatContext& input, bool all)
{
    std::vector<const AVStream*> streams;
    // Without `all` the loop stops as soon as one stream has been found, so the result holds the
    // first sound stream or nothing.
    for (unsigned i = 0; i < input.nb_streams && (all || streams.empty()); ++i) {
        if (input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            streams.push_back(input.streams[i]);
    }
    return streams;
}

// The source's time 0 (its picture's first time) in a stream's time base.
std::int64_t originIn(const AVStream& stream, const AVStream& picture)
{
    const std::int64_t start = picture.start_time == AV_NOPTS_VALUE ? 0 : picture.start_time;
    return av_rescale_q(start, picture.time_base, stream.time_base);
}

// Reads the source's packets in file order and hands each to `handle`, telling `progress` how far it got.
// Returns false when cancelled.
template <typename Handle>
bool readPackets(AVFormatContext& input, double duration, const ConversionProgress& progress, Handle&& handle)
{
    const PacketHandle packet = makePacket();
    // Below any real position, so that the first packet with a time is reported even at 0.
    double reported = -1;
    for (;;) {
        const int result = av_read_frame(&input, packet.get());
        if (result == AVERROR_EOF)
            return true;
        // A read error part-way ends the source there, as the end of a cut-off file does.
        if (result < 0)
            return true;
        const AVStream& stream = *input.streams[packet->stream_index];
        // Without a known duration there is no fraction to report, and `progress` is not called.
        // It is also the one place where a caller can cancel.
        if (progress && packet->pts != AV_NOPTS_VALUE && duration > 0) {
            const double at = std::clamp(double(packet->pts) * av_q2d(stream.time_base) / duration, 0.0, 1.0);
            // Streams are interleaved and pictures may be stored out of display order, so
            // positions can step back. Requiring a gain of a hundredth keeps the reported value
            // from falling and the calls few: after 0.25, a packet at 0.24 or 0.255 is passed
            // over.
            if (at - reported >= 0.01 || at >= 1) {
                reported = at;
                if (!progress(at))
                    return false;
            }
        }
        handle(packet.get());
        // Releases what `handle` left in the packet. When the packet was given to the muxer it is
        // already blank, and this does nothing.
        av_packet_unref(packet.get());
    }
}

// A source opened for reading, with its probe and its first picture stream.
struct Source {
    MediaProbe probe;
    DemuxerContext input;
    const AVStream* picture = nullptr;

    static Source open(const QString& path)
    {
        // The file is opened twice because the probe may read its input to the end; the second one
        // starts at the first packet. `picture` points into that input's context, which stays in
        // place when the Source is moved, and is valid as long as the Source lives.
        Source source { MediaProbe::of(path), openMediaInput(path), nullptr };
        source.picture = firstPictureStream(*source.input);
        if (!source.picture)
            fail(MovieConversionError::Reason::NoVideo, QStringLiteral("no video stream"));
        return source;
    }
};

int quarterTurnsOf(const MediaProbe& probe, int streamIndex)
{
    for (const MediaStreamInfo& info : probe.streams) {
        // A rotation that is not a multiple of 90 degrees is reported as -1 and becomes 0 here, so
        // such a picture keeps its stored orientation.
        if (info.index == streamIndex)
            return std::max(0, info.quarterTurns());
    }
    return 0;
}

// The picture drawn fitted inside `size` and centred on black, in 32-bit RGB.
QImage fittedOnBlack(const QImage& picture, QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return frame;
    // The smaller ratio makes both sides fit. Example: 1000x500 into 1920x1080 compares 1.92 with
    // 2.16, is drawn at 1920x960, and leaves 60 black rows above and below.
    const double scale
        = std::min(double(size.width()) / picture.width(), double(size.height()) / picture.height());
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
        picture);
    return frame;
}

} // namespace

// Returns false when `progress` cancels and throws on failure; in both cases the Output's
// destructor removes what was written.
bool convert(const QString& source, const QString& destination, const Settings& settings,
    const ConversionProgress& progress)
{
    prepareFfmpeg();
    // Odd sizes cannot be stored in 4:2:0, and a rate below 1 gives no usable time base. Checking
    // here, before anything is opened, leaves an existing destination untouched.
    if (settings.size.width() < 2 || settings.size.height() < 2 || settings.size.width() % 2
        || settings.size.height() % 2 || settings.frameRate < 1)
        fail(MovieConversionError::Reason::WriteFailed,
            QStringLiteral("a picture of %1x%2 at %3 frames per second")
                .arg(settings.size.width())
                .arg(settings.size.height())
                .arg(settings.frameRate));
    const Source opened = Source::open(source);
    const MediaProbe& probe = opened.probe;
    AVFormatContext* input = opened.input.get();
    const AVStream* picture = opened.picture;

    // Declared after the source and before the paths. Paths are thus destroyed first, while the
    // input streams they refer to still exist.
    Output output(destination);
    std::vector<std::unique_ptr<StreamPath>> paths;
    // The picture's path goes in first, and the check on paths.front() below depends on it.
    // Building a path opens its encoder and adds its stream, so all of them must exist before
    // output.start().
    paths.push_back(std::make_unique<PicturePath>(
        *picture, originIn(*picture, *picture), quarterTurnsOf(probe, picture->index), settings, output));
    for (const AVStream* sound : soundStreams(*input, settings.allSoundTracks))
        paths.push_back(std::make_unique<SoundPath>(*sound, originIn(*sound, *picture), output));
    output.start();

    // Packets of streams without a path, such as subtitles or further video streams, match nothing
    // here and are dropped.
    const bool finished = readPackets(*input, probe.duration, progress, [&](AVPacket* packet) {
        for (const auto& path : paths) {
            if (path->index() == packet->stream_index)
                path->feed(packet, output);
        }
    });
    if (!finished)
        return false;
    // Frames are still held in decoders, filters and encoders when the last packet has been read.
    // This pushes them out and must come before the trailer.
    for (const auto& path : paths)
        path->feed(nullptr, output);
    if (!paths.front()->decodedAny())
        fail(MovieConversionError::Reason::Unreadable, QStringLiteral("not a single picture decoded"));
    output.finish();
    return true;
}

// Tells whether the codecs are among those copyStreams() is meant for, by FFmpeg's codec names.
// "h264" with "aac" and "pcm_s16le" passes, while "h264" with "opus" does not. A movie without
// sound passes on its picture alone. Since copyStreams() keeps every sound stream, the list has to
// name them all.
bool canCopy(const QString& videoCodec, const QStringList& audioCodecs)
{
    static const QStringList pictures { QStringLiteral("h264"), QStringLiteral("hevc"), QStringLiteral("mpeg4") };
    static const QStringList sounds { QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("alac") };
    if (!pictures.contains(videoCodec))
        return false;
    return std::all_of(audioCodecs.begin(), audioCodecs.end(), [](const QString& codec) {
        return sounds.contains(codec) || codec.startsWith(QLatin1String("pcm_"));
    });
}

// Moves the compressed packets to the new container without decoding them, so quality is unchanged
// and the picture keeps its size and rate. The first picture stream and all sound streams are
// kept. It returns false when cancelled, as convert() does.
bool copyStreams(const QString& source, const QString& destination, const ConversionProgress& progress)
{
    prepareFfmpeg();
    const Source opened = Source::open(source);
    const MediaProbe& probe = opened.probe;
    AVFormatContext* input = opened.input.get();
    const AVStream* picture = opened.picture;

    Output output(destination);
    // Output stream of each input stream, or null for one left out, and the source's time 0 in its time base.
    std::vector<AVStream*> copies(input->nb_streams, nullptr);
    std::vector<std::int64_t> origins(input->nb_streams, 0);
    std::vector<const AVStream*> kept { picture };
    for (const AVStream* sound : soundStreams(*input, true))
        kept.push_back(sound);
    for (const AVStream* stream : kept) {
        AVStream* copy = output.addStream();
        checkWrite(avcodec_parameters_copy(copy->codecpar, stream->codecpar), "describing a stream");
        // The tag names the codec in the source container's own scheme, which may mean nothing in
        // QuickTime. Zero lets the muxer pick a suitable one.
        copy->codecpar->codec_tag = 0;
        copy->time_base = stream->time_base;
        copies[stream->index] = copy;
        origins[stream->index] = originIn(*stream, *picture);
    }
    output.start();
    const bool finished = readPackets(*input, probe.duration, progress, [&](AVPacket* packet) {
        AVStream* copy = copies[packet->stream_index];
        if (!copy)
            return;
        // The copy starts with the source's first picture at 0, as a converted movie does: a transport stream
        // (a recorder's, a camcorder's, a broadcast capture) is stamped from well after 0, sometimes from minutes.
        // Every stream moves by the same time, so the sound stays where it was against the picture.
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= origins[packet->stream_index];
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= origins[packet->stream_index];
        // The input stream is looked up by the packet's index, so this has to come before the
        // index is changed to the copy's. The copy's time base is read here because writing the
        // header may have altered it.
        av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base, copy->time_base);
        packet->stream_index = copy->index;
        // The byte position refers to the source file; -1 marks it as unknown for the new one.
        packet->pos = -1;
        output.write(packet);
    });
    if (!finished)
        return false;
    output.finish();
    return true;
}

void writeStill(const QImage& picture, const QString& destination, QSize size, int frameRate, double duration)
{
    prepareFfmpeg();
    // The number of the last frame. Two seconds at 30 frames per second are 60 frames, numbered 0
    // to 59, so the second picture goes at 59 and lasts one tick, to 60. At least two frames are
    // needed, so that the two pictures have different times.
    const int lastFrame = int(std::llround(duration * frameRate)) - 1;
    if (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2 || frameRate < 1
        || lastFrame < 1)
        fail(MovieConversionError::Reason::WriteFailed, QStringLiteral("a still of these dimensions"));
    const QImage frameImage = fittedOnBlack(picture, size);

    Output output(destination);
    EncodedStream target = openPictureEncoder(size, AVRational { 1, frameRate }, output);
    output.start();

    // Size stays the same and only the format changes. RGB32 in FFmpeg means 32-bit words in the
    // machine's byte order, which is also how QImage's Format_RGB32 stores its pixels.
    const ScalerContext scaler(sws_getContext(size.width(), size.height(), AV_PIX_FMT_RGB32, size.width(),
        size.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        fail(MovieConversionError::Reason::WriteFailed, QStringLiteral("no colour converter"));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 marks the RGB input as full range and the following 0 the output as limited, so white
    // 255 becomes luma 235 and black becomes 16. After that come neutral brightness, contrast and
    // saturation, where 1 << 16 stands for 1.0.
    sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const FrameHandle frame = makeBt709Picture(size.width(), size.height());
    checkWrite(av_frame_get_buffer(frame.get(), 0), "allocating a picture");
    const uint8_t* rows[1] = { frameImage.constBits() };
    // Rows are stepped by QImage's own line length, which need not be derived from the width.
    const int stride[1] = { int(frameImage.bytesPerLine()) };
    sws_scale(scaler.get(), rows, stride, 0, size.height(), frame->data, frame->linesize);

    // The same picture at the start and one frame before the end: the second frame's length ends the movie.
    for (const int index : { 0, lastFrame }) {
        checkWrite(av_frame_make_writable(frame.get()), "reusing a picture");
        frame->pts = index;
        target.encode(frame.get(), output);
    }
    target.encode(nullptr, output);
    output.finish();
}

// Returns the picture showing at `seconds`, counted from the first decoded picture. It decodes
// from the start of the file without seeking, so the cost grows with the time asked for. A time
// before the first picture gives the first, and one past the end gives the last. A `maxSide` of 0
// or less keeps the size.
QImage pictureAt(const QString& source, double seconds, bool upright, int maxSide)
{
    prepareFfmpeg();
    const Source opened = Source::open(source);
    const MediaProbe& probe = opened.probe;
    AVFormatContext* input = opened.input.get();
    const AVStream* picture = opened.picture;
    const DecoderContext decoder = openDecoder(*picture);
    const PacketHandle packet = makePacket();
    const FrameHandle decoded = makeFrame();
    const FrameHandle frame = makeFrame(); // the last picture at or before the time
    bool haveFrame = false, passed = false;
    std::int64_t origin = AV_NOPTS_VALUE;
    // Keeps the pictures the decoder gives back until one lies after the time.
    const auto receive = [&] {
        while (!passed && avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
            const std::int64_t timestamp = decoded->best_effort_timestamp;
            if (origin == AV_NOPTS_VALUE)
                origin = timestamp;
            const double at = timestamp == AV_NOPTS_VALUE ? 0 : double(timestamp - origin) * av_q2d(picture->time_base);
            // With pictures at 0, 0.04 and 0.08 s and a request for 0.05, the first two are kept
            // in turn and the third ends the search, leaving the one at 0.04. The small margin
            // absorbs rounding, so a picture exactly at the requested time is still taken.
            if (haveFrame && at > seconds + 1e-6) {
                passed = true;
            } else {
                av_frame_unref(frame.get());
                // Moving hands over the picture's buffers without copying pixels. The target is
                // emptied first because a move does not release what it held.
                av_frame_move_ref(frame.get(), decoded.get());
                haveFrame = true;
            }
            av_frame_unref(decoded.get());
        }
    };
    while (!passed && av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index == picture->index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    // Decoders hold pictures back for reordering and threading, so near the end of a file the
    // wanted one may still be inside. Sending nullptr brings the rest out.
    if (!passed) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
    }
    if (!haveFrame)
        fail(MovieConversionError::Reason::Unreadable, QStringLiteral("not a single picture decoded"));

    QString chain = upright ? uprightFilters(quarterTurnsOf(probe, picture->index)) : QString();
    // The box is never larger than the picture, so small pictures are not enlarged. With a limit
    // of 640, 1920x1080 becomes 640x360, while 320x240 stays as it is.
    if (maxSide > 0)
        chain += QStringLiteral("scale=w='min(%1,iw)':h='min(%1,ih)':force_original_aspect_ratio=decrease,").arg(maxSide);
    chain += QStringLiteral("format=bgra");
    FilterChain filters("buffer", pictureSourceArguments(*frame, picture->time_base), "buffersink", chain);
    QImage image;
    const auto take = [&](AVFrame* out) {
        // Keeps the first picture that comes out and ignores later ones.
        if (!image.isNull())
            return;
        image = QImage(out->width, out->height, QImage::Format_RGB32);
        // Rows are copied one at a time because FFmpeg may pad its lines, so the two line lengths
        // can differ. Each pixel takes 4 bytes, and the bgra order matches Format_RGB32 on
        // little-endian machines.
        for (int y = 0; y < out->height; ++y)
            std::memcpy(image.scanLine(y), out->data[0] + qint64(y) * out->linesize[0], size_t(out->width) * 4);
    };
    filters.push(frame.get(), take);
    // Ends the input, so that a chain that had held the picture back releases it now.
    filters.push(nullptr, take);
    if (image.isNull())
        fail(MovieConversionError::Reason::Unreadable, QStringLiteral("the first picture did not convert"));
    return image;
}

} // namespace MovieConverter

} // namespace tavrin
