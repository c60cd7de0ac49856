#include "Render/AnimatedImage.h"

#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaOwners.h"
#include "Render/ImageFileLimits.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImageReader>

#include <cstring>

namespace tavrin
{

namespace
{

// A frame scaled down (never up) so that its longer side is at most AnimatedImage::kMaxSide, premultiplied.
QImage thumbnail(const QImage& image)
{
    QImage frame = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (std::max(frame.width(), frame.height()) > AnimatedImage::kMaxSide)
        frame = frame.scaled(AnimatedImage::kMaxSide, AnimatedImage::kMaxSide, Qt::KeepAspectRatio,
            Qt::SmoothTransformation);
    return frame;
}

void append(AnimatedImage& animation, QImage frame, double delay)
{
    const double previous = animation.frameEnds.empty() ? 0 : animation.frameEnds.back();
    animation.frames.push_back(std::move(frame));
    animation.frameEnds.push_back(previous + delay);
}

// The frames decoded so far for one animation, within ImageFileLimits::mayDecodeFrames.
class DecodeBudget {
public:
    // Counts a decoded frame of this size; false once the frames decoded are over the limits.
    bool spend(QSize size)
    {
        ++m_frames;
        m_largest = m_largest.expandedTo(size);
        return ImageFileLimits::mayDecodeFrames(m_largest, std::max(m_frames, qint64(2)));
    }

private:
    qint64 m_frames = 0;
    QSize m_largest;
};

std::optional<AnimatedImage> keptIfAnimated(AnimatedImage animation)
{
    if (animation.frames.size() < 2)
        return std::nullopt;
    return animation;
}

// True for a PNG file with an animation control chunk before its image data: an animated PNG, which Qt's
// PNG reader would show as a still.
bool isAnimatedPng(QFile& file)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (file.read(8) != QByteArray(kSignature, 8))
        return false;
    // Chunks: 4-byte big-endian length, 4-byte type, data, 4-byte CRC. A bounded number of them is looked at.
    for (int i = 0; i < 64; ++i) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return false;
        const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
        const quint32 length = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
        const QByteArray type = header.mid(4, 4);
        if (type == "acTL")
            return true;
        if (type == "IDAT" || type == "IEND")
            return false;
        if (!file.seek(file.pos() + qint64(length) + 4))
            return false;
    }
    return false;
}

std::optional<AnimatedImage> loadWithQt(QImageReader& reader)
{
    if (!reader.supportsAnimation())
        return std::nullopt;
    const int count = reader.imageCount(); // 0 when the reader cannot tell
    if (count == 1)
        return std::nullopt;
    const int limit = count > 0 ? std::min(count, AnimatedImage::kMaxFrames) : AnimatedImage::kMaxFrames;
    // Every frame is decoded at the picture's whole size, however little of it the frame changes: the header's
    // size times the frames decides, before a single frame is decoded.
    if (!ImageFileLimits::mayDecodeFrames(ImageFileLimits::frameSize(reader), limit))
        return std::nullopt;

    AnimatedImage animation;
    DecodeBudget budget;
    for (int index = 0; index < limit; ++index) {
        QImage image;
        if (!reader.read(&image) || image.isNull()) {
            // A frame that fails is left out; without a frame count there is no telling whether more follow.
            if (count <= 0 || !reader.canRead())
                break;
            continue;
        }
        // A reader that did not know its count, or a frame larger than the header said.
        if (!budget.spend(image.size()))
            return std::nullopt;
        const int delayMs = reader.nextImageDelay();
        const QImage frame = thumbnail(image);
        if (frame.isNull())
            continue;
        append(animation, frame, AnimatedImage::delay(delayMs > 0 ? std::optional(delayMs / 1000.0) : std::nullopt));
    }
    return keptIfAnimated(std::move(animation));
}

// Animated PNG through FFmpeg's demuxer and decoder, which blends each frame over its predecessor as the
// file says, so every decoded frame is the whole picture.
std::optional<AnimatedImage> loadAnimatedPng(const QString& path)
{
    try {
        DemuxerContext input = openMediaInput(path);
        if (std::strcmp(input->iformat->name, "apng") != 0)
            return std::nullopt;
        const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (streamIndex < 0)
            return std::nullopt;
        const AVStream* stream = input->streams[streamIndex];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return std::nullopt;
        DecoderContext decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0
            || avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return std::nullopt;
        const QSize size(decoder->width, decoder->height);
        if (!ImageFileLimits::mayDecode(size))
            return std::nullopt;

        AnimatedImage animation;
        ScalerContext scaler;
        FrameHandle frame = makeFrame();
        PacketHandle packet = makePacket();
        const double timeBase = av_q2d(stream->time_base);
        int decoded = 0; // frames looked at, kept or not
        DecodeBudget budget;
        bool overBudget = false;

        const auto drain = [&] {
            while (decoded < AnimatedImage::kMaxFrames && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
                ++decoded;
                if (!budget.spend(QSize(frame->width, frame->height))) {
                    overBudget = true;
                    decoded = AnimatedImage::kMaxFrames; // reads no further
                    av_frame_unref(frame.get());
                    return;
                }
                QImage image(frame->width, frame->height, QImage::Format_ARGB32);
                if (!image.isNull()) {
                    scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                        AVPixelFormat(frame->format), frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT,
                        nullptr, nullptr, nullptr));
                    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
                    if (scaler
                        && sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides)
                            == frame->height) {
                        const double stored = frame->pkt_duration > 0 ? frame->pkt_duration * timeBase : 0;
                        append(animation, thumbnail(image),
                            AnimatedImage::delay(stored > 0 ? std::optional(stored) : std::nullopt));
                    }
                }
                av_frame_unref(frame.get());
            }
        };
        while (decoded < AnimatedImage::kMaxFrames && av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                drain();
            av_packet_unref(packet.get());
        }
        if (decoded < AnimatedImage::kMaxFrames && avcodec_send_packet(decoder.get(), nullptr) >= 0)
            drain();
        if (overBudget)
            return std::nullopt;
        return keptIfAnimated(std::move(animation));
    } catch (const MediaInputError& error) {
        qCDebug(log::render).noquote() << "An animated PNG could not be read:" << error.detail();
    } catch (const std::bad_alloc&) {
        qCWarning(log::render) << "An animated PNG was too large to decode.";
    }
    return std::nullopt;
}

} // namespace

double AnimatedImage::delay(std::optional<double> stored)
{
    if (!stored || !(*stored >= kMinimumDelay))
        return kDefaultDelay;
    return *stored;
}

qint64 AnimatedImage::byteCount() const
{
    qint64 bytes = 0;
    for (const QImage& frame : frames)
        bytes += frame.sizeInBytes();
    return bytes;
}

std::optional<AnimatedImage> AnimatedImage::load(const QString& path)
{
    const std::unique_ptr<QFile> file = ImageFileLimits::openFile(path);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format == "png")
        return file->seek(0) && isAnimatedPng(*file) ? loadAnimatedPng(path) : std::nullopt;
    if (format.isEmpty())
        return std::nullopt;
    return loadWithQt(reader);
}

} // namespace tavrin
