/*
 * Decodes media files through FFmpeg's libraries so that tests can check their pictures and sound.
 * The video and tone decoders both hand a callback to one shared stream loop, which opens the
 * file, picks the stream and passes on each decoded frame. A frame is only lent for the length of
 * the callback, so what must outlast it is copied into an image or a sample list. Failures while
 * decoding surface as exceptions, while the command-line runner reports them through its return
 * value.
 */
#include "MediaTestSupport.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QPainter>
#include <QProcess>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tavrin::test {
namespace {

// FFmpeg reports errors as negative numbers; zero and positive results both pass.
void require(int result, const char* what)
{
    if (result < 0)
        throw std::runtime_error(what);
}

// Decodes every frame of one stream, calling `take` for each.
void decodeStream(const QString& path, AVMediaType type, int position, const std::function<void(const AVFrame&)>& take)
{
    DemuxerContext input = openMediaInput(path);
    int streamIndex = -1;
    for (unsigned i = 0, seen = 0; i < input->nb_streams; ++i) {
        // The type test comes first, so only streams of the wanted type are counted. With video,
        // audio, audio and position 1, the first audio stream raises the count to 1 and the
        // second, index 2, is taken.
        if (input->streams[i]->codecpar->codec_type == type && seen++ == static_cast<unsigned>(position)) {
            streamIndex = static_cast<int>(i);
            break;
        }
    }
    if (streamIndex < 0)
        throw std::runtime_error("no such stream");
    const AVCodecParameters* parameters = input->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        throw std::runtime_error("no decoder");
    DecoderContext decoder(avcodec_alloc_context3(codec));
    require(avcodec_parameters_to_context(decoder.get(), parameters), "decoder parameters");
    // The codec parameters carry no time base, so the decoder is told the unit of the packet
    // timestamps separately.
    decoder->pkt_timebase = input->streams[streamIndex]->time_base;
    require(avcodec_open2(decoder.get(), codec, nullptr), "opening the decoder");

    PacketHandle packet = makePacket();
    FrameHandle frame = makeFrame();
    auto drain = [&] {
        // A negative result ends the loop, whether the decoder wants more input, has reached its
        // end or has failed.
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            take(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // A damaged packet (the cut-off end of a file) is skipped, as a player would.
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        // Packets of other streams and refused ones are released here too, before the next read
        // reuses the handle.
        av_packet_unref(packet.get());
    }
    // A null packet starts the flush: frames the decoder still holds back come out in the final
    // drain, and without it the last ones would be missing.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
}

QImage toImage(const AVFrame& frame)
{
    ScalerContext scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        frame.width, frame.height, AV_PIX_FMT_RGB32, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        throw std::runtime_error("no converter");
    const int* matrix = sws_getCoefficients(frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    // The source range follows the frame's tag, while the RGB output is full range. Brightness 0
    // and 1 << 16, which is 1.0 in 16.16 fixed point, leave the picture unadjusted.
    sws_setColorspaceDetails(
        scaler.get(), matrix, frame.color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16, 1 << 16);
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    uint8_t* target[1] = { image.bits() };
    const int stride[1] = { static_cast<int>(image.bytesPerLine()) };
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, target, stride);
    return image;
}

} // namespace

DecodedVideo decodeVideo(const QString& path)
{
    DecodedVideo result;
    decodeStream(path, AVMEDIA_TYPE_VIDEO, 0, [&](const AVFrame& frame) {
        if (frame.key_frame)
            ++result.keyFrameCount;
        if (result.frameCount++ == 0) {
            result.first = toImage(frame);
            result.colorSpace = frame.colorspace;
            result.colorPrimaries = frame.color_primaries;
            result.colorTransfer = frame.color_trc;
        }
        // Overwritten on every frame, so the final one remains; a single-frame video has equal
        // first and last images.
        result.last = toImage(frame);
    });
    return result;
}

DecodedTone decodeTone(const QString& path, int audioTrack)
{
    DecodedTone tone;
    std::vector<float> samples;
    decodeStream(path, AVMEDIA_TYPE_AUDIO, audioTrack, [&](const AVFrame& frame) {
        tone.sampleRate = frame.sample_rate;
        tone.channelCount = frame.ch_layout.nb_channels;
        const auto format = static_cast<AVSampleFormat>(frame.format);
        if (format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT)
            throw std::runtime_error("unexpected sample format");
        // Packed samples interleave the channels, so stereo reads 0, 2, 4 and so on; planar data
        // keeps the first channel alone in plane 0.
        const int step = format == AV_SAMPLE_FMT_FLT ? frame.ch_layout.nb_channels : 1;
        const auto* data = reinterpret_cast<const float*>(frame.data[0]);
        for (int i = 0; i < frame.nb_samples; ++i)
            samples.push_back(data[i * step]);
    });
    tone.sampleCount = static_cast<qint64>(samples.size());
    // Level and pitch from the middle half, away from the encoder's start-up and its padding at the end.
    const std::size_t from = samples.size() / 4;
    const std::size_t to = samples.size() * 3 / 4;
    std::size_t crossings = 0;
    std::size_t firstCrossing = 0;
    std::size_t lastCrossing = 0;
    for (std::size_t i = from; i < to; ++i) {
        tone.peak = std::max(tone.peak, double(std::abs(samples[i])));
        // Only rising crossings count, one per cycle of a plain tone. The first index is skipped
        // because its predecessor lies outside the window.
        if (i > from && samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0)
                firstCrossing = i;
            lastCrossing = i;
        }
    }
    // N crossings span N - 1 cycles: at 48000 Hz, crossings at 100, 148 and 196 give 2 * 48000 /
    // 96 = 1000 Hz. With fewer than two the distance would be zero, so the frequency stays 0.
    if (crossings > 1 && tone.sampleRate > 0)
        tone.frequency = double(crossings - 1) * tone.sampleRate / double(lastCrossing - firstCrossing);
    return tone;
}

QImage splitFrame(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    // The right part takes the spare column of an odd width: 5 splits into 2 and 3.
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    return image;
}

int runFfmpeg(const QStringList& arguments, const QString& output)
{
    QStringList all { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostdin"), QStringLiteral("-y") };
    all << arguments << output;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("ffmpeg"), all);
    // This is also false when ffmpeg could not be started, so a missing tool gives -1 just as a
    // run over 60 seconds does.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool colourNear(QRgb actual, QColor expected, int tolerance)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

} // namespace tavrin::test
