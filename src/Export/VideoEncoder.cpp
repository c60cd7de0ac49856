#include "Export/VideoEncoder.h"

#include "Composition/ExportFailure.h"
#include "Export/ExportMuxer.h"
#include "Platform/Media/MediaLog.h"
#include "Render/Yuv420Conversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/opt.h>
}

#include <QThread>

#include <pthread.h>

#include <algorithm>

namespace tavrin {
namespace {

ExportFailure unsupported(const QString& detail)
{
    return ExportFailure::writerSetup(QStringLiteral("unsupported video settings"), detail);
}

ExportFailure encodingFailed(int code)
{
    return ExportFailure::writeFailed(QStringLiteral("the video could not be encoded"), ffmpegErrorText(code));
}

} // namespace

VideoEncoder::VideoEncoder(const Settings& settings, ExportMuxer& muxer)
    : m_settings(settings)
    , m_muxer(muxer)
    , m_packet(makePacket())
{
    prepareFfmpeg();
    const char* name = encoderName(settings.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        throw unsupported(QStringLiteral("no encoder %1").arg(QString::fromLatin1(name)));
    m_encoder.reset(avcodec_alloc_context3(codec));
    if (!m_encoder)
        throw std::bad_alloc();
    AVCodecContext& c = *m_encoder;
    c.width = settings.size.width();
    c.height = settings.size.height();
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.time_base = AVRational { 1, settings.frameRate };
    c.framerate = AVRational { settings.frameRate, 1 };
    c.bit_rate = settings.bitRate;
    c.gop_size = 2 * settings.frameRate; // a key frame at least every two seconds
    tagBt709(c);
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // MP4 keeps the codec's set-up in its header
    // One encoding thread a core, not x264's own one and a half: each of its frame threads holds frames of its
    // own (the picture it reconstructs with its half-pel planes, its motion data), about 12 MiB a thread at 720p
    // and 25 at 1080p, for the same processor time; the export's decoding and drawing share the cores anyway.
    // The count shapes x264's motion search a little, so it depends on the machine alone: the same settings give
    // the same file.
    c.thread_count = threadCount();

    MediaOptions options;
    options.set("preset", kPreset);
    if (const char* profile = encoderProfile(settings.codec))
        options.set("profile", profile);
    if (settings.codec == VideoCodec::hevc)
        options.set("x265-params", "log-level=error");
    const int opened = avcodec_open2(m_encoder.get(), codec, options.address());
    if (opened < 0)
        throw unsupported(ffmpegErrorText(opened));
    m_stream = muxer.addStream(*m_encoder);
}

int VideoEncoder::threadCount()
{
    return std::max(1, QThread::idealThreadCount());
}

VideoEncoder::~VideoEncoder()
{
    cancel();
}

void VideoEncoder::start()
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "tavrin.exvideo");
        try {
            run();
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        m_wake.notify_all();
    });
}

void VideoEncoder::submit(Pixels pixels, std::int64_t index)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({ std::move(pixels), index });
    }
    m_wake.notify_all();
}

void VideoEncoder::waitUntilConverted(std::int64_t index)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return m_converted >= index || m_failure || m_stopping; });
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void VideoEncoder::throwIfFailed()
{
    const std::lock_guard lock(m_mutex);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void VideoEncoder::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    throwIfFailed();
}

void VideoEncoder::cancel()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void VideoEncoder::run()
{
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || m_finishing || !m_queue.empty(); });
            if (m_stopping)
                return;
            if (m_queue.empty())
                break; // finishing, and everything is encoded
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        encode(next);
    }
    send(nullptr); // drain the encoder
}

void VideoEncoder::encode(const Queued& queued)
{
    const Yuv420Conversion::Layout layout = Yuv420Conversion::layout(m_settings.size);
    if (queued.pixels->size() < layout.bytes())
        throw ExportFailure::writeFailed(QStringLiteral("the video could not be encoded"),
            QStringLiteral("a frame's planes are shorter than the picture"));
    // The encoder reads the planes where they lie, with no copy of our own: libx264 and libx265 copy the picture
    // into their own frames before avcodec_send_frame returns, so once send() is done the buffer may be refilled.
    // The frame's buffer holds a reference to the pixels for as long as FFmpeg keeps the frame.
    auto* owner = new Pixels(queued.pixels);
    auto* bytes = const_cast<std::uint8_t*>(queued.pixels->data());
    AVBufferRef* buffer = av_buffer_create(
        bytes, layout.bytes(), [](void* opaque, std::uint8_t*) { delete static_cast<Pixels*>(opaque); }, owner,
        AV_BUFFER_FLAG_READONLY);
    if (!buffer) {
        delete owner;
        throw encodingFailed(AVERROR(ENOMEM));
    }
    FrameHandle frame = makeBt709Picture(m_settings.size.width(), m_settings.size.height());
    frame->buf[0] = buffer;
    frame->data[0] = bytes;
    frame->data[1] = bytes + layout.blueOffset();
    frame->data[2] = bytes + layout.redOffset();
    frame->linesize[0] = layout.lumaStride;
    frame->linesize[1] = layout.chromaStride;
    frame->linesize[2] = layout.chromaStride;
    frame->pts = queued.index;
    send(frame.get());
    frame.reset();
    {
        const std::lock_guard lock(m_mutex);
        m_converted = queued.index;
    }
    m_wake.notify_all();
}

void VideoEncoder::send(const AVFrame* frame)
{
    int result = avcodec_send_frame(m_encoder.get(), frame);
    if (result < 0)
        throw encodingFailed(result);
    for (;;) {
        result = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0)
            throw encodingFailed(result);
        if (m_packet->duration == 0)
            m_packet->duration = 1; // one frame; the last frame's length makes the movie's length
        m_muxer.write(*m_packet, m_stream, m_encoder->time_base);
    }
}

} // namespace tavrin
