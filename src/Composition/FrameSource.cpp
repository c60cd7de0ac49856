#include "Composition/FrameSource.h"

#include "Composition/PlaneReduction.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Platform/Gpu/Texture.h"
#include "Platform/Gpu/UploadContext.h"
#include "Platform/Media/MediaInput.h"
#include "Support/Log.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace tavrin {
namespace {

// A frame is due when its time is at most this much after the time asked for.
constexpr double kSlack = 0.000001;
// A clip that starts less than this after the decoder's position is reached by decoding on, not by seeking.
constexpr MediaTicks kDecodeRatherThanSeek = 2 * kTicksPerSecond;
constexpr qsizetype kRowAlignment = 64; // bytes a row of the converted frame is padded to
// The decoded pictures decodeAhead() keeps at most: ten 1080p frames, two 4K ones.
constexpr std::size_t kAheadBytes = std::size_t(32) << 20;
constexpr std::size_t kMostFramesAhead = 12;

// The YUV matrix of a frame: what its file is tagged with, BT.709 when untagged (everything the program
// writes is BT.709).
int matrixOf(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU709;
    }
}

// The threads a frame's conversion to BGRA (and its reduction before it) is spread over.
int conversionThreads()
{
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

// A conversion of pictures of the frame's format at `from` to BGRA at `size`, spread over a few threads: it runs
// on the reading thread for every frame, beside the drawing and the encoding. Null when there is none.
ScalerContext makeScaler(const AVFrame& frame, QSize from, QSize size)
{
    ScalerContext scaler(sws_alloc_context());
    if (!scaler)
        return scaler;
    SwsContext* context = scaler.get();
    av_opt_set_int(context, "srcw", from.width(), 0);
    av_opt_set_int(context, "srch", from.height(), 0);
    av_opt_set_int(context, "src_format", frame.format, 0);
    av_opt_set_int(context, "dstw", size.width(), 0);
    av_opt_set_int(context, "dsth", size.height(), 0);
    av_opt_set_int(context, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(context, "threads", conversionThreads(), 0);
    if (sws_init_context(context, nullptr, nullptr) < 0)
        scaler.reset();
    return scaler;
}

bool isFullRange(const AVFrame& frame)
{
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

} // namespace

FrameSourceError::FrameSourceError(Kind kind, QString message, QString detail)
    : Error(std::move(message), std::move(detail))
    , m_kind(kind)
{
}

FrameSourceError FrameSourceError::cannotRead(const QString& text, QString detail)
{
    return FrameSourceError(
        Kind::CannotRead, QStringLiteral("Could not read the recording: ") + text, std::move(detail));
}

FrameSourceError FrameSourceError::noVideoTrack()
{
    return FrameSourceError(Kind::NoVideoTrack, QStringLiteral("That recording has no video in it."), {});
}

FrameSource::FrameSource(
    CutComposition composition, std::shared_ptr<GpuDevice> device, std::unique_ptr<VideoDecoder> opened)
    : m_composition(std::move(composition))
    , m_device(std::move(device))
{
    if (!m_device)
        throw std::invalid_argument("FrameSource needs a GPU device");
    if (m_composition.video.empty())
        throw FrameSourceError::noVideoTrack();
    try {
        if (opened && opened->path() == m_composition.video.front().file)
            m_decoder = std::move(opened);
        else
            openDecoder(m_composition.video.front().file);
    } catch (const MediaInputError& error) {
        throw FrameSourceError::cannotRead(error.message(), error.detail());
    }
    m_naturalSize = m_decoder->size();
}

FrameSource::~FrameSource() = default;

std::shared_ptr<Texture> FrameSource::texture(double time)
{
    return textureAt(time, true);
}

std::shared_ptr<Texture> FrameSource::textureAt(double time, bool readsAhead)
{
    if (!(time > 0))
        time = 0; // negative and not-a-number
    if (!moveTo(time, readsAhead) || !m_current)
        return nullptr;
    return upload();
}

bool FrameSource::canRecompose(const CutComposition& from, const CutComposition& to)
{
    return !from.video.empty() && !to.video.empty() && to.video.front().file == from.video.front().file;
}

bool FrameSource::recompose(CutComposition composition)
{
    if (!canRecompose(m_composition, composition))
        return false;
    // A frame read ahead is the decoder's next frame again; the decoder's position is a place in its file,
    // which the new composition reads as well as the old one did.
    if (m_pending) {
        if (m_decoder)
            m_decoder->putBack(std::move(*m_pending));
        m_pending.reset();
    }
    m_startedFor.reset();
    int kept = -1;
    if (m_current && m_segment >= 0) {
        // The clip of the new composition that plays the frame showing, from the same file.
        const QString& file = m_composition.video[m_segment].file;
        const MediaTicks frame = m_current->time;
        for (int i = 0; i < int(composition.video.size()); ++i) {
            const CompositionSegment& segment = composition.video[i];
            if (segment.file == file && frame >= segment.sourceStart
                && (!segment.sourceLength || frame < segment.sourceStart + *segment.sourceLength)) {
                kept = i;
                break;
            }
        }
    }
    m_composition = std::move(composition);
    m_segment = kept;
    m_segmentDone = false;
    if (kept < 0) {
        m_current.reset();
        m_currentUploaded = false;
    }
    return true;
}

void FrameSource::cancelReading()
{
    m_cancelled = true;
    m_decoder.reset();
    m_pending.reset();
    m_segmentDone = true;
}

void FrameSource::openDecoder(const QString& file)
{
    m_decoder.reset();
    m_decoder = std::make_unique<VideoDecoder>(file);
    m_decoderValidFrom = 0;
}

int FrameSource::segmentAt(double due) const
{
    const std::vector<CompositionSegment>& video = m_composition.video;
    int target = -1;
    while (target + 1 < int(video.size()) && secondsFromTicks(video[target + 1].outputStart) <= due)
        ++target;
    return target;
}

bool FrameSource::showsPicture(double time) const
{
    const CompositionSegment& segment = m_composition.video[m_segment];
    const bool pastEnd = time >= m_composition.durationSeconds() && segment.outputEnd() >= m_composition.duration;
    return time < secondsFromTicks(segment.outputEnd()) || pastEnd; // else a stretch without picture
}

bool FrameSource::moveTo(double time, bool readsAhead)
{
    const double due = time + kSlack;
    const int target = std::max(segmentAt(due), m_segment);
    if (target < 0)
        return false; // before the first picture
    if (target > m_segment)
        enterSegment(target);
    if (!showsPicture(time))
        return false;
    readWithinSegment(due, readsAhead);
    return true;
}

bool FrameSource::readsOnTo(double time, double tolerance) const
{
    const std::optional<double> shown = frameTime();
    if (!shown || segmentAt(time + kSlack) < m_segment || time < *shown - tolerance)
        return false;
    return time - *shown <= tolerance || time - *shown < secondsFromTicks(kDecodeRatherThanSeek)
        || m_startedFor == time;
}

bool FrameSource::startAt(double time)
{
    const int target = segmentAt(time + kSlack);
    m_pending.reset();
    m_current.reset();
    m_currentUploaded = false;
    m_segment = -1;
    if (target < 0 || m_cancelled)
        return false;
    m_decoderValidFrom = std::numeric_limits<MediaTicks>::max(); // makes enterSegment seek
    enterSegment(target);
    const CompositionSegment& segment = m_composition.video[m_segment];
    if (!showsPicture(time))
        return false;
    // Past the end the clip's last frame shows: the decoder goes no further than the clip does.
    MediaTicks into = std::max<MediaTicks>(ticksFromSeconds(time) - segment.outputStart, 0);
    if (segment.outputLength)
        into = std::min<MediaTicks>(into, std::max<MediaTicks>(*segment.outputLength - 1, 0));
    const MediaTicks sourceTime = segment.sourceStart
        + (segment.sourceLength ? scaledTicks(into, *segment.outputLength, *segment.sourceLength) : into);
    if (m_decoder && sourceTime > segment.sourceStart && m_decoder->seek(sourceTime))
        m_decoderValidFrom = sourceTime;
    return true;
}

std::shared_ptr<Texture> FrameSource::seek(double time, double tolerance, const std::function<bool()>& giveUp)
{
    struct Asking {
        const std::function<bool()>*& giveUp;
        ~Asking() { giveUp = nullptr; } // also when the seek throws
    } asking { m_giveUp };
    m_giveUp = giveUp ? &giveUp : nullptr;
    m_gaveUp = false;
    std::shared_ptr<Texture> texture = seekTo(time, tolerance);
    return m_gaveUp ? nullptr : texture;
}

std::shared_ptr<Texture> FrameSource::seekTo(double time, double tolerance)
{
    if (!(time > 0))
        time = 0;
    tolerance = std::max(tolerance, 0.0);
    const bool readsOn = readsOnTo(time, tolerance);
    m_startedFor.reset();
    // The frame a seek gives shows at once: the frame after it is decoded only when the decoder cannot tell that
    // it is not due, and is otherwise left for the reading that follows (on frame threads it comes out only a
    // frame's decoding later).
    if (readsOn) {
        // Held already or reached by decoding on; with a tolerance, only as far as the first frame that close.
        if (tolerance > 0 && moveTo(std::max(time - tolerance, 0.0)) && m_current) {
            if (*frameTime() >= time - tolerance)
                return upload();
            const std::optional<double> next = nextFrameTime();
            if (next && *next <= time + tolerance)
                return textureAt(*next, false);
        }
        return textureAt(time, false);
    }
    if (!startAt(time))
        return nullptr;

    if (tolerance > 0) {
        readWithinSegment(time - tolerance + kSlack);
        if (m_current && *frameTime() >= time - tolerance)
            return upload();
        if (m_pending && *nextFrameTime() <= time + tolerance) {
            m_current = std::move(m_pending);
            m_pending.reset();
            m_decoderValidFrom = m_current->time;
            return upload();
        }
    }
    readWithinSegment(time + kSlack, false);
    return m_current ? upload() : nullptr;
}

std::shared_ptr<Texture> FrameSource::seekNear(double time)
{
    if (!(time > 0))
        time = 0;
    if (readsOnTo(time, 0))
        return nullptr;
    m_startedFor.reset();
    if (!startAt(time))
        return nullptr;
    m_startedFor = time;
    // The first frame read shows whatever its time: the key frame at or before the time, decoded alone rather
    // than after the decoder's threads each took a frame.
    if (!readAhead(true))
        return nullptr;
    m_current = std::move(m_pending);
    m_pending.reset();
    m_decoderValidFrom = m_current->time;
    if (m_current->time < m_composition.video[m_segment].sourceStart)
        return nullptr;
    return upload();
}

std::optional<double> FrameSource::frameTime() const
{
    if (!m_current || m_segment < 0)
        return std::nullopt;
    return secondsFromTicks(m_composition.video[m_segment].outputTime(m_current->time));
}

std::optional<double> FrameSource::nextFrameTime() const
{
    if (!m_pending || m_segment < 0)
        return std::nullopt;
    return secondsFromTicks(m_composition.video[m_segment].outputTime(m_pending->time));
}

void FrameSource::enterSegment(int index)
{
    const CompositionSegment& segment = m_composition.video[index];
    m_segment = index;
    m_segmentDone = false;
    if (m_cancelled)
        return;
    // A frame read ahead for the clip before is the decoder's next frame again.
    if (m_pending) {
        if (m_decoder)
            m_decoder->putBack(std::move(*m_pending));
        m_pending.reset();
    }
    try {
        if (!m_decoder || m_decoder->path() != segment.file)
            openDecoder(segment.file);
        const MediaTicks ahead = segment.sourceStart - m_decoderValidFrom;
        if (ahead < 0 || ahead >= kDecodeRatherThanSeek)
            m_decoderValidFrom = m_decoder->seek(segment.sourceStart) ? segment.sourceStart : 0;
    } catch (const Error& error) {
        // Like the end of the media: the clip shows no new frames.
        qCWarning(log::media) << "cannot read" << segment.file << ":" << error.message() << error.detail();
        m_decoder.reset();
        m_segmentDone = true;
    }
}

bool FrameSource::readAhead(bool atOnce)
{
    if (m_pending)
        return true;
    if (m_segmentDone || !m_decoder)
        return false;
    const CompositionSegment& segment = m_composition.video[m_segment];
    std::optional<DecodedFrame> frame = atOnce ? m_decoder->nextAtOnce() : m_decoder->next();
    if (!frame) {
        m_segmentDone = true;
        return false;
    }
    if (segment.sourceLength && frame->time >= segment.sourceStart + *segment.sourceLength) {
        m_decoder->putBack(std::move(*frame)); // the next clip may start with it
        m_segmentDone = true;
        return false;
    }
    m_pending = std::move(frame);
    return true;
}

void FrameSource::readWithinSegment(double due, bool readsAhead)
{
    const CompositionSegment& segment = m_composition.video[m_segment];
    for (;;) {
        if (!readsAhead && m_current && !m_pending && m_decoder && !m_segmentDone) {
            const std::optional<MediaTicks> next = m_decoder->nextFrameNotBefore();
            if (next && secondsFromTicks(segment.outputTime(*next)) > due)
                return;
        }
        if (!m_pending && m_giveUp && (m_gaveUp || (*m_giveUp)())) {
            m_gaveUp = true;
            return;
        }
        if (!readAhead())
            return;
        // The very first frame shows even when it is not due yet: there is nothing else to show.
        if (m_current && secondsFromTicks(segment.outputTime(m_pending->time)) > due)
            return;
        m_current = std::move(m_pending);
        m_pending.reset();
        m_decoderValidFrom = m_current->time;
        m_currentUploaded = false;
    }
}

UploadContext* FrameSource::uploader()
{
    if (!m_uploaderTried && !m_device->isRenderThread()) {
        m_uploaderTried = true;
        m_uploader = UploadContext::create(*m_device);
    }
    return m_uploader && m_uploader->usableOnThisThread() ? m_uploader.get() : nullptr;
}

void FrameSource::replaceTexture(Texture& texture, const void* pixels, qsizetype stride)
{
    if (UploadContext* context = uploader())
        context->replace(texture, pixels, stride);
    else
        texture.replace(pixels, stride);
}

std::shared_ptr<Texture> FrameSource::makeTexture(QSize size, const void* pixels, qsizetype stride)
{
    // The first frame's texture is made by the render thread: making the upload context first would only delay
    // the first picture. The context comes with the first replacement or prepareNextFrame().
    if (m_uploader && m_uploader->usableOnThisThread())
        return m_uploader->make(TextureFormat::BGRA8, size, pixels, stride);
    std::shared_ptr<Texture> texture
        = Texture::makeTexture(TextureFormat::BGRA8, size, pixels, stride, *m_device, false);
    if (texture)
        UploadContext::adopt(*texture); // before it is drawn: it may be filled from this thread later
    return texture;
}

void FrameSource::prepareNextFrame()
{
    const std::shared_ptr<Texture>& showing = m_textures[m_textureIndex];
    if (!showing || m_cancelled)
        return;
    std::shared_ptr<Texture>& spare = m_textures[(m_textureIndex + 1) % m_textures.size()];
    if (!spare || spare->size() != showing->size()) {
        try {
            if (uploader())
                spare = makeTexture(showing->size(), nullptr, 0);
        } catch (const Error& error) {
            qCWarning(log::media) << "cannot make a texture for the video frames:" << error.message() << error.detail();
        }
    }
    if (m_current && m_segment >= 0)
        readAhead();
}

void FrameSource::decodeAhead(const std::function<bool()>& stop)
{
    if (!m_decoder || m_cancelled || !m_current || m_segment < 0 || m_segmentDone)
        return;
    const AVFrame& frame = *m_current->frame;
    const int pictureBytes = av_image_get_buffer_size(AVPixelFormat(frame.format), frame.width, frame.height, 1);
    if (pictureBytes <= 0)
        return;
    m_decoder->decodeAhead(std::clamp<std::size_t>(kAheadBytes / std::size_t(pictureBytes), 1, kMostFramesAhead), stop);
}

std::shared_ptr<Texture> FrameSource::upload()
{
    if (m_gaveUp && m_giveUp)
        return nullptr; // the seek gave up: its frame is not wanted
    if (m_currentUploaded)
        return m_textures[m_textureIndex];
    const AVFrame& frame = *m_current->frame;
    if (frame.width <= 0 || frame.height <= 0)
        return nullptr;
    const int reduction = currentReduction(); // never below one pixel on a side (reductionFor)
    const QSize size(frame.width / reduction, frame.height / reduction);

    // A reduced 8-bit 4:2:0 picture is made smaller plane by plane first, averaging blocks, and then only converted:
    // FFmpeg's scaler took 2.1-2.4 ms for a 1080p frame halved in the preview, the blocks and the plain conversion
    // 1.3-1.7 ms. Elsewhere (whole pictures, other formats, sizes the blocks do not tile) the scaler does both.
    const bool blocks = reduction > 1 && (frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P)
        && frame.width % (2 * reduction) == 0 && frame.height % (2 * reduction) == 0;
    const std::array<int, 4> input { frame.width, frame.height, frame.format, reduction };
    if (!m_scaler || m_scalerInput != input) {
        m_scaler = makeScaler(frame, blocks ? size : QSize(frame.width, frame.height), size);
        m_scalerInput = input;
    }
    if (!m_scaler) {
        qCWarning(log::media) << "no conversion from" << av_get_pix_fmt_name(AVPixelFormat(frame.format));
        return nullptr;
    }
    sws_setColorspaceDetails(m_scaler.get(), sws_getCoefficients(matrixOf(frame)), isFullRange(frame) ? 1 : 0,
        sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    const qsizetype stride = (qsizetype(size.width()) * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const std::size_t bytes = std::size_t(stride) * size.height();
    if (!m_pixels || m_pixelBytes != bytes) {
        m_pixels = allocateLargeBuffer(bytes);
        m_pixelBytes = bytes;
    }
    std::uint8_t* pixels = m_pixels.get();
    std::uint8_t* planes[4] = { pixels, nullptr, nullptr, nullptr };
    const int strides[4] = { int(stride), 0, 0, 0 };
    if (blocks) {
        const int chromaWidth = size.width() / 2;
        const int chromaHeight = size.height() / 2;
        m_reducedPlanes.resize(std::size_t(size.width()) * size.height() + 2 * std::size_t(chromaWidth) * chromaHeight);
        std::uint8_t* reduced[4] = { m_reducedPlanes.data(), nullptr, nullptr, nullptr };
        reduced[1] = reduced[0] + std::size_t(size.width()) * size.height();
        reduced[2] = reduced[1] + std::size_t(chromaWidth) * chromaHeight;
        const int reducedStrides[4] = { size.width(), chromaWidth, chromaWidth, 0 };
        reduce420(frame.data, frame.linesize, reduced, reducedStrides, size.width(), size.height(), reduction,
            conversionThreads());
        sws_scale(m_scaler.get(), reduced, reducedStrides, 0, size.height(), planes, strides);
    } else {
        sws_scale(m_scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    }

    const std::size_t next = (m_textureIndex + 1) % m_textures.size();
    std::shared_ptr<Texture>& texture = m_textures[next];
    try {
        if (texture && texture->size() == size)
            replaceTexture(*texture, pixels, stride);
        else
            texture = makeTexture(size, pixels, stride);
    } catch (const Error& error) {
        qCWarning(log::media) << "cannot upload a video frame:" << error.message() << error.detail();
        return nullptr;
    }
    if (!texture)
        return nullptr;
    m_textureIndex = next;
    m_currentUploaded = true;
    m_currentReduction = reduction;
    return texture;
}

int FrameSource::reductionFor(QSize picture, QSizeF need)
{
    if (need.isEmpty() || picture.isEmpty())
        return 1;
    int reduction = 1;
    while (reduction < kMostReduction && picture.width() / (reduction * 2) >= need.width() * kLeastTexelsPerPixel
        && picture.height() / (reduction * 2) >= need.height() * kLeastTexelsPerPixel)
        reduction *= 2;
    return reduction;
}

int FrameSource::currentReduction() const
{
    if (!m_pictureNeed || !m_current)
        return 1;
    const std::optional<double> time = frameTime();
    const AVFrame& frame = *m_current->frame;
    return reductionFor(QSize(frame.width, frame.height), m_pictureNeed(time.value_or(0)));
}

bool FrameSource::setPictureNeed(PictureNeed need)
{
    m_pictureNeed = std::move(need);
    if (!m_currentUploaded || currentReduction() == m_currentReduction)
        return false;
    m_currentUploaded = false;
    return true;
}

std::shared_ptr<Texture> FrameSource::currentTexture()
{
    return m_current ? upload() : nullptr;
}

} // namespace tavrin
