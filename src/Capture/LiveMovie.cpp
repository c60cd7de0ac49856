/*
 * Sets up FFmpeg for a movie written while recording: the output file, the H.264 encoder, its
 * track and the fragmented header. Tracks must all be added before writeFragmentedHeader(), since
 * the header describes them. The encoder can be opened together with its track through addVideo(),
 * or ahead of the file through openVideoEncoder() and addVideoStream(). Any step that fails
 * throws, so a caller never goes on with a half-made movie.
 */
#include "Capture/LiveMovie.h"

#include "Platform/Media/MediaLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>

#include <algorithm>
#include <limits>

namespace tavrin::LiveMovie {

namespace {

// FFmpeg reports errors as negative numbers. Zero and positive results pass, which matters for
// avformat_write_header(), where 1 is also a success.
void check(int result, const char* step)
{
    if (result < 0)
        throw Failure(step, ffmpegErrorText(result));
}

} // namespace

Failure::Failure(const char* step, QString ffmpegText)
    : Error(ffmpegText.isEmpty() ? QString::fromLatin1(step)
                                 : QStringLiteral("%1 (%2)").arg(QString::fromLatin1(step), ffmpegText),
        ffmpegText)
{
}

MuxerContext create(const QString& path, const char* format)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, format, nullptr) < 0 || !raw)
        throw Failure("no muxer", QStringLiteral("no %1 muxer").arg(QString::fromLatin1(format)));
    MuxerContext muxer(raw);
    // The file protocol is named explicitly, so nothing in the path can pick another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    MediaOptions options;
    options.set("protocol_whitelist", "file");
    // Opening for writing creates the file, or empties one already at that path.
    check(avio_open2(&muxer->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, options.address()), "creating the movie");
    return muxer;
}

namespace {

EncoderContext openEncoder(const VideoTrack& track, const AVOutputFormat& output)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw Failure("no H.264 encoder (libx264)", {});
    EncoderContext encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        throw std::bad_alloc();
    AVCodecContext* c = encoder.get();
    c->width = track.size.width();
    c->height = track.size.height();
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = track.timeBase;
    c->framerate = AVRational { track.frameRate, 1 };
    c->bit_rate = track.bitRate;
    // Two seconds of frames, so 60 at 30 frames a second. The product is formed in 64 bits and
    // capped, because a very large rate would overflow an int.
    c->gop_size = int(std::min<int64_t>(2 * int64_t(track.frameRate), std::numeric_limits<int>::max()));
    // No B-frames: presentation and decoding order stay the same, so the fragments need no edit list
    // (FFmpeg applies none to fragments) and every frame leaves the encoder as soon as it can.
    c->max_b_frames = 0;
    c->thread_count = track.threadCount;
    tagBt709(*c);
    // Such a container keeps the H.264 parameter sets in the track's description instead of in the
    // stream. The flag has to be set before avcodec_open2(), which is when the encoder produces
    // them.
    if (output.flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    MediaOptions options;
    options.set("preset", "superfast");
    check(avcodec_open2(c, codec, options.address()), "the H.264 encoder did not start");
    return encoder;
}

} // namespace

EncoderContext addVideo(AVFormatContext& muxer, const VideoTrack& track)
{
    EncoderContext encoder = openEncoder(track, *muxer.oformat);
    addVideoStream(muxer, *encoder);
    return encoder;
}

EncoderContext openVideoEncoder(const VideoTrack& track, const char* format)
{
    // The format is looked up only for its flags, so no file is touched and a missing encoder
    // shows up before one is created.
    const AVOutputFormat* output = av_guess_format(format, nullptr, nullptr);
    if (!output)
        throw Failure("no muxer", QStringLiteral("no %1 muxer").arg(QString::fromLatin1(format)));
    return openEncoder(track, *output);
}

void addVideoStream(AVFormatContext& muxer, AVCodecContext& encoder)
{
    AVStream* stream = avformat_new_stream(&muxer, nullptr);
    if (!stream)
        throw std::bad_alloc();
    // Copies the size, format and parameter sets out of the encoder, so the encoder must already
    // be open.
    check(avcodec_parameters_from_context(stream->codecpar, &encoder), "describing the video track");
    // This is only a request: writing the header may change the stream's time base, so packets
    // need rescaling from the encoder's time base to the stream's.
    stream->time_base = encoder.time_base;
}

void writeFragmentedHeader(AVFormatContext& muxer, int64_t fragmentMicroseconds)
{
    MediaOptions options;
    // With empty_moov the header holds no samples, and each fragment describes its own. This is
    // what leaves earlier fragments readable when the file is never finished.
    options.set("movflags", "frag_keyframe+empty_moov+default_base_moof+delay_moov");
    // The muxer counts this in microseconds too, so 500000 means half a second.
    options.set("frag_duration", fragmentMicroseconds);
    options.set("min_frag_duration", fragmentMicroseconds);
    check(avformat_write_header(&muxer, options.address()), "writing the movie header");
}

} // namespace tavrin::LiveMovie
