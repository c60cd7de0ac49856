/*
 * Encodes painted pictures and computed sine tones with FFmpeg and muxes them into a .mov or .mp4.
 * SyntheticMovie::write() picks the container and gives writeMovie() a temporary file beside the
 * target, which it renames into place once the movie is complete. In writeMovie() the picture
 * track and the tone tracks own their encoders but share one muxer and one packet. Each track must
 * exist before the header is written, and each must be finished, which drains its encoder, before
 * the trailer. Failed steps throw, so a half-written movie never reaches the target path.
 */
#include "Platform/Media/SyntheticMovie.h"

#include "Platform/Media/MediaLog.h"
#include "Platform/Media/MediaOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>

namespace tavrin {
namespace {

constexpr int kSampleRate = 48000;
// Used when an encoder reports no frame size of its own, as PCM encoders do.
constexpr int kPcmFrameSamples = 1024;

// Being marked as not returning lets containerFor() end in a call to it without a return value.
[[noreturn]] void fail(const QString& what)
{
    throw SyntheticMovieError(what);
}

// FFmpeg reports errors as negative numbers. Zero and positive results both pass, as
// avformat_write_header() may return 1 on success.
void check(int result, const char* what)
{
    if (result < 0)
        fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), ffmpegErrorText(result)));
}

// One encoder feeding one stream of the muxer.
struct EncodedStream {
    EncoderContext encoder;
    // Owned by the muxer, so it is valid only while the muxer lives.
    AVStream* stream = nullptr;
};

// Sends a frame (nullptr: drain) to the encoder and writes every packet it gives back.
void encode(AVFormatContext* muxer, EncodedStream& target, const AVFrame* frame, AVPacket* packet)
{
    // The loop below empties the encoder after each frame, so the next send is not turned away for
    // packets still waiting.
    check(avcodec_send_frame(target.encoder.get(), frame), "sending a frame to the encoder");
    for (;;) {
        const int result = avcodec_receive_packet(target.encoder.get(), packet);
        // Both are normal ends: EAGAIN means the encoder wants another frame first, EOF that a
        // drain has given back its last packet.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        check(result, "encoding");
        // libx264 leaves packet durations unset; without them the muxer guesses the last frame's length.
        if (packet->duration <= 0 && target.encoder->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = 1;
        // The muxer may replace a stream's time base when it writes the header, so the base is
        // read here for each packet. For example, timestamp 2 in units of 1/30 s becomes 1024 in
        // units of 1/15360 s.
        av_packet_rescale_ts(packet, target.encoder->time_base, target.stream->time_base);
        packet->stream_index = target.stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so the caller can
        // use the same one again.
        check(av_interleaved_write_frame(muxer, packet), "writing a packet");
    }
}

// `configure` runs between allocation and opening because the encoder reads its settings when it
// is opened.
EncoderContext openEncoder(const AVCodec* codec, const std::function<void(AVCodecContext*)>& configure,
    MediaOptions options, AVFormatContext* muxer)
{
    EncoderContext encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        throw std::bad_alloc();
    configure(encoder.get());
    // Such containers keep the codec's setup data in their header instead of in the packets. The
    // flag has to be set before opening, and addStream() then copies that data to the stream.
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(encoder.get(), codec, options.address()), "opening the encoder");
    return encoder;
}

// Needs an encoder that is already open, since only then are its parameters complete.
AVStream* addStream(AVFormatContext* muxer, const AVCodecContext* encoder)
{
    AVStream* stream = avformat_new_stream(muxer, nullptr);
    if (!stream)
        throw std::bad_alloc();
    check(avcodec_parameters_from_context(stream->codecpar, encoder), "describing a stream");
    stream->time_base = encoder->time_base;
    return stream;
}

// The picture: painted frames converted from 32-bit RGB to BT.709 limited-range 4:2:0.
class VideoTrack {
public:
    VideoTrack(const SyntheticMovie& movie, AVFormatContext* muxer)
        : m_movie(movie)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            fail(QStringLiteral("no libx264 encoder"));
        // One tick is one frame: 30/1 frames a second gives a time base of 1/30, and timestamps
        // then rise by 1 per picture.
        const AVRational timeBase = av_inv_q(movie.frameRate);
        MediaOptions options;
        options.set("preset", movie.preset.constData());
        // Key frames come exactly every keyFrameInterval frames, never at scene cuts.
        options.set("sc_threshold", int64_t { 0 });
        m_output.encoder = openEncoder(
            codec,
            [&](AVCodecContext* c) {
                c->width = movie.size.width();
                c->height = movie.size.height();
                c->pix_fmt = AV_PIX_FMT_YUV420P;
                c->time_base = timeBase;
                c->framerate = movie.frameRate;
                // An interval of zero or less is taken as 1, which makes every frame a key frame.
                c->gop_size = std::max(1, movie.keyFrameInterval);
                c->keyint_min = c->gop_size;
                tagBt709(*c);
            },
            std::move(options), muxer);
        m_output.stream = addStream(muxer, m_output.encoder.get());
        if (movie.rotation != 0) {
            // The stream owns this 3 x 3 matrix. It only tells players how to turn the picture;
            // the encoded pixels stay as painted.
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(m_output.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            if (!matrix)
                throw std::bad_alloc();
            // av_display_rotation_set() takes the clockwise angle (av_display_rotation_get() gives back the
            // counterclockwise one).
            av_display_rotation_set(matrix, movie.rotation);
        }
        // A start between two frames goes to the nearest one: 0.51 s at 30 frames a second is 15.3
        // ticks, so the first timestamp is 15.
        m_firstPts = std::llround(movie.startTime / av_q2d(timeBase));

        m_scaler.reset(sws_getContext(movie.size.width(), movie.size.height(), AV_PIX_FMT_RGB32, movie.size.width(),
            movie.size.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
        if (!m_scaler)
            fail(QStringLiteral("no colour converter"));
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in, limited-range BT.709 out, with brightness, contrast and saturation
        // unchanged (1 << 16 is 1.0). Without this call libswscale would use its default BT.601
        // matrix.
        sws_setColorspaceDetails(m_scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

        m_frame = makeBt709Picture(movie.size.width(), movie.size.height());
        check(av_frame_get_buffer(m_frame.get(), 0), "allocating a picture");
    }

    // Call with rising indices, as the timestamp comes from the index and the encoder expects
    // timestamps to increase.
    void writeFrame(int index, AVFormatContext* muxer, AVPacket* packet)
    {
        QImage image = m_movie.paintFrame(index);
        // The converter was built for one size and would read past the end of a smaller image. A
        // null image from the painter fails here too.
        if (image.size() != m_movie.size)
            fail(QStringLiteral("frame %1 is %2x%3, not %4x%5")
                     .arg(index)
                     .arg(image.width())
                     .arg(image.height())
                     .arg(m_movie.size.width())
                     .arg(m_movie.size.height()));
        // These three formats keep the colour bytes in the same places, so the converter can read
        // each of them as RGB32.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
            && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_RGB32);
        // The encoder may still hold the previous picture. In that case the frame gets a new
        // buffer, so the conversion below does not overwrite a picture in use.
        check(av_frame_make_writable(m_frame.get()), "reusing a picture");
        // constBits() does not detach, so an image shared with the painter is not copied.
        const uint8_t* source[1] = { image.constBits() };
        const int sourceStride[1] = { static_cast<int>(image.bytesPerLine()) };
        if (sws_scale(m_scaler.get(), source, sourceStride, 0, image.height(), m_frame->data, m_frame->linesize) <= 0)
            fail(QStringLiteral("converting frame %1").arg(index));
        m_frame->pts = m_firstPts + index;
        encode(muxer, m_output, m_frame.get(), packet);
    }

    // Gives out the pictures the encoder still holds back. The encoder takes no frames after this,
    // so it comes once, after the last writeFrame().
    void finish(AVFormatContext* muxer, AVPacket* packet) { encode(muxer, m_output, nullptr, packet); }

private:
    // Not a copy: the movie must outlive the track.
    const SyntheticMovie& m_movie;
    EncodedStream m_output;
    ScalerContext m_scaler;
    FrameHandle m_frame;
    int64_t m_firstPts = 0;
};

// One sine tone as a 48 kHz stereo stream, the same in both channels.
class ToneTrack {
public:
    ToneTrack(
        const SyntheticMovie::Tone& tone, const SyntheticMovie& movie, int64_t totalSamples, AVFormatContext* muxer)
        : m_tone(tone)
        , m_totalSamples(totalSamples)
        , m_firstPts(std::llround(movie.startTime * kSampleRate))
    {
        const bool pcm = tone.codec == SyntheticMovie::AudioCodec::PcmFloat;
        const AVCodecID codecId = pcm ? AV_CODEC_ID_PCM_F32LE : AV_CODEC_ID_AAC;
        // The query can also answer with a negative number for "not known", which is refused just
        // like a plain no.
        if (avformat_query_codec(muxer->oformat, codecId, FF_COMPLIANCE_NORMAL) != 1)
            fail(QStringLiteral("the %1 container cannot hold %2 audio")
                     .arg(QString::fromLatin1(muxer->oformat->name), QString::fromLatin1(avcodec_get_name(codecId))));
        const AVCodec* codec = avcodec_find_encoder(codecId);
        if (!codec)
            fail(QStringLiteral("no %1 encoder").arg(QString::fromLatin1(avcodec_get_name(codecId))));
        m_output.encoder = openEncoder(
            codec,
            [&](AVCodecContext* c) {
                // The PCM encoder takes interleaved floats, FFmpeg's AAC encoder one plane per
                // channel; writeUntil() fills either layout.
                c->sample_fmt = pcm ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
                c->sample_rate = kSampleRate;
                // One tick is one sample, so timestamps are plain sample counts.
                c->time_base = AVRational { 1, kSampleRate };
                const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                av_channel_layout_copy(&c->ch_layout, &stereo);
                if (!pcm)
                    c->bit_rate = 128000;
            },
            MediaOptions(), muxer);
        m_output.stream = addStream(muxer, m_output.encoder.get());
        // The frame size is known only once the encoder is open: 1024 for AAC, 0 for PCM.
        m_frameSamples = m_output.encoder->frame_size > 0 ? m_output.encoder->frame_size : kPcmFrameSamples;
    }

    // Encodes the tone up to (not including) sample `untilSample`, counted from the movie's start.
    void writeUntil(int64_t untilSample, AVFormatContext* muxer, AVPacket* packet)
    {
        untilSample = std::min(untilSample, m_totalSamples);
        while (m_written < untilSample) {
            // Frames are cut short only at the tone's end, not at `untilSample`, because the AAC
            // encoder accepts a short frame only as its last. With 1024-sample frames, a call for
            // 1600 writes 2048, and the next call goes on from there. A tone of 48000 samples ends
            // with a frame of 896.
            const int count = static_cast<int>(std::min<int64_t>(m_frameSamples, m_totalSamples - m_written));
            FrameHandle frame = makeFrame();
            frame->format = m_output.encoder->sample_fmt;
            frame->sample_rate = kSampleRate;
            frame->nb_samples = count;
            check(av_channel_layout_copy(&frame->ch_layout, &m_output.encoder->ch_layout), "audio layout");
            // The buffer is sized from the format, sample count and layout, so those are set
            // first.
            check(av_frame_get_buffer(frame.get(), 0), "allocating sound");
            const bool planar = frame->format == AV_SAMPLE_FMT_FLTP;
            for (int i = 0; i < count; ++i) {
                // Time comes from the running sample count, so the sine continues without a jump
                // from one frame to the next. The movie's start time shifts only the timestamps,
                // not the phase.
                const double t = static_cast<double>(m_written + i) / kSampleRate;
                const auto value
                    = static_cast<float>(m_tone.amplitude * std::sin(2 * std::numbers::pi * m_tone.frequency * t));
                if (planar) {
                    reinterpret_cast<float*>(frame->data[0])[i] = value;
                    reinterpret_cast<float*>(frame->data[1])[i] = value;
                } else {
                    reinterpret_cast<float*>(frame->data[0])[2 * i] = value;
                    reinterpret_cast<float*>(frame->data[0])[2 * i + 1] = value;
                }
            }
            frame->pts = m_firstPts + m_written;
            m_written += count;
            encode(muxer, m_output, frame.get(), packet);
        }
    }

    void finish(AVFormatContext* muxer, AVPacket* packet)
    {
        // Writes what the picture loop left over; in a movie without a picture that is the whole
        // tone.
        writeUntil(m_totalSamples, muxer, packet);
        encode(muxer, m_output, nullptr, packet);
    }

private:
    SyntheticMovie::Tone m_tone;
    EncodedStream m_output;
    int64_t m_totalSamples = 0;
    int64_t m_firstPts = 0;
    // Samples sent so far, not counting the start offset.
    int64_t m_written = 0;
    int m_frameSamples = kPcmFrameSamples;
};

const char* containerFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mov"))
        return "mov";
    if (suffix == QLatin1String("mp4"))
        return "mp4";
    fail(QStringLiteral("%1: only .mov and .mp4 movies can be written").arg(path));
}

void writeMovie(const SyntheticMovie& movie, const char* container, const QString& partPath)
{
    // A zero in the rate would break the divisions below. A frame count of zero is accepted.
    if (movie.frameRate.num <= 0 || movie.frameRate.den <= 0 || movie.frameCount < 0)
        fail(QStringLiteral("invalid frame rate or frame count"));
    // An empty painter means a movie with sound only, whose size is not checked.
    const bool hasVideo = static_cast<bool>(movie.paintFrame);
    if (hasVideo
        && (movie.size.width() < 2 || movie.size.height() < 2 || movie.size.width() % 2 || movie.size.height() % 2))
        fail(QStringLiteral("the picture size must be even"));

    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, container, nullptr), "creating the muxer");
    // Declared before the tracks and so destroyed after them, which keeps their stream pointers
    // valid for as long as they live.
    MuxerContext muxer(raw);

    std::optional<VideoTrack> video;
    if (hasVideo)
        video.emplace(movie, muxer.get());
    const double seconds = movie.frameCount / av_q2d(movie.frameRate);
    // For example, 10 frames at 30000/1001 a second last 16016 samples.
    const auto totalSamples = static_cast<int64_t>(std::llround(seconds * kSampleRate));
    std::vector<std::unique_ptr<ToneTrack>> tones;
    for (const SyntheticMovie::Tone& tone : movie.tones)
        tones.push_back(std::make_unique<ToneTrack>(tone, movie, totalSamples, muxer.get()));
    if (!video && tones.empty())
        fail(QStringLiteral("a movie needs a picture or a tone"));

    // The file protocol is named explicitly, so nothing in the path can pick another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(partPath);
    MediaOptions ioOptions;
    ioOptions.set("protocol_whitelist", "file");
    check(avio_open2(&muxer->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, ioOptions.address()), "creating the file");
    MediaOptions muxerOptions;
    if (movie.fragmented) {
        // A fragment starts at a key frame once a second has passed (or after a second without one).
        // delay_moov writes the (sample-less) header with the first fragment, when the streams' first
        // timestamps are known: FFmpeg 5.1 would otherwise move a later start back to zero.
        muxerOptions.set("movflags", "frag_keyframe+empty_moov+default_base_moof+delay_moov");
        muxerOptions.set("frag_duration", int64_t { 1000000 });
        muxerOptions.set("min_frag_duration", int64_t { 1000000 });
    }
    check(avformat_write_header(muxer.get(), muxerOptions.address()), "writing the header");

    PacketHandle packet = makePacket();
    for (int i = 0; i < (video ? movie.frameCount : 0); ++i) {
        // Sound is written up to the end of the frame first, so the file interleaves evenly.
        const auto untilSample = static_cast<int64_t>(std::llround((i + 1) / av_q2d(movie.frameRate) * kSampleRate));
        for (auto& tone : tones)
            tone->writeUntil(untilSample, muxer.get(), packet.get());
        video->writeFrame(i, muxer.get(), packet.get());
    }
    if (video)
        video->finish(muxer.get(), packet.get());
    for (auto& tone : tones)
        tone->finish(muxer.get(), packet.get());
    check(av_write_trailer(muxer.get()), "finishing the file");
    // Closing flushes buffered data, so a failed last write can show up only here.
    check(avio_closep(&muxer->pb), "closing the file");
}

} // namespace

SyntheticMovieError::SyntheticMovieError(QString detail)
    : Error(QStringLiteral("The movie could not be written."), std::move(detail))
{
}

void SyntheticMovie::write(const QString& path) const
{
    prepareFfmpeg();
    // Chosen first, so that a wrong extension fails before any file is created.
    const char* container = containerFor(path);
    const QFileInfo target(path);
    // In the target's own directory, because a rename cannot cross file systems.
    QTemporaryFile part(target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String(".XXXXXX"));
    if (!part.open())
        fail(QStringLiteral("%1: %2").arg(path, part.errorString()));
    // Closing keeps the file and its name; FFmpeg opens it again by that name.
    part.close();
    writeMovie(*this, container, part.fileName());
    // std::rename() replaces an existing file in one step, whereas QFile::rename() would refuse.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        fail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // The temporary name is gone after the rename. On any earlier exception auto-removal is still
    // on and deletes the partial file.
    part.setAutoRemove(false);
}

} // namespace tavrin
