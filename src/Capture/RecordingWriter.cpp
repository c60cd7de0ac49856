#include "Capture/RecordingWriter.h"

#include "Capture/LiveMovie.h"
#include "Platform/Media/PictureConversion.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Media/MediaOwners.h"
#include "Platform/Pulse/AudioCapture.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Support/AtomicFile.h"
#include "Support/Clock.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>

namespace tavrin {

namespace {

constexpr AVRational kVideoTimeBase { 1, 90000 };
constexpr AVRational kAudioTimeBase { 1, RecordingWriter::kSampleRate };
constexpr int kChannels = 2;
constexpr int64_t kFragmentMicroseconds = 500000;
// A chunk whose stamp is this close to where the track stands continues it without a splice. The sound
// server's timing estimates wobble by some 50 to 100 ms when streams come and go (the capture re-anchors its
// count then); splicing at each wobble would cut gaps and holes into the sound.
constexpr int64_t kAudioJitterSamples = RecordingWriter::kSampleRate / 10;
constexpr int64_t kSilencePacketSamples = RecordingWriter::kSampleRate / 10;
// Audio that arrives before the first video frame is kept this long, then trimmed to time 0.
constexpr int64_t kPreRollSamples = RecordingWriter::kSampleRate;

QString errorText(int code, const char* what)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(what), ffmpegErrorText(code));
}

struct WriteError {
    QString text;
    int code = 0; // FFmpeg's
};

void check(int result, const char* what)
{
    if (result < 0)
        throw WriteError { errorText(result, what), result };
}

QString failureMessage(RecordingWriter::Failure::Kind kind, const QString& payload)
{
    switch (kind) {
    case RecordingWriter::Failure::Kind::cannotCreateWriter:
        return QStringLiteral("Could not create a recording at %1.").arg(payload);
    case RecordingWriter::Failure::Kind::diskFull:
        return QStringLiteral("There is no space left on the disk that holds the recording.");
    case RecordingWriter::Failure::Kind::writerFailed:
        break;
    }
    return QStringLiteral("Recording failed: %1").arg(payload.isEmpty() ? QStringLiteral("unknown") : payload);
}

void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

} // namespace

RecordingWriter::Failure::Failure(Kind kind, const QString& payload, QString detail)
    : Error(failureMessage(kind, payload), std::move(detail))
    , m_kind(kind)
{
}

struct RecordingWriter::Private {
    enum Track { SystemAudio = 0, Microphone = 1 };

    struct VideoItem {
        FrameHandle frame; // nullptr: show the last frame again
        int64_t pts = 0;   // kVideoTimeBase
    };

    QString path;
    QSize size;
    int frameRate = 60;
    MuxerContext muxer;
    EncoderContext encoder;
    AVStream* videoStream = nullptr;
    AVStream* audioStreams[2] = { nullptr, nullptr };

    // Video delivery thread only.
    ScalerContext scaler;
    QSize scalerSource;
    QImage::Format scalerFormat = QImage::Format_Invalid;

    // Shared: guarded by lock.
    mutable std::mutex lock;
    std::condition_variable wake;             // work for the encoder thread
    mutable std::condition_variable progress; // audio arrived
    State state;
    bool writing = false;
    bool finishing = false;
    bool cancelling = false;
    QString failure;
    bool diskFull = false; // the failure was a full disk
    std::function<void(const Failure&)> failureHandler;
    std::deque<VideoItem> video;
    std::vector<FrameHandle> spareFrames;
    int pictures = 0; // made so far, spare or in use; at most kVideoQueueDepth + 2
    std::deque<AudioChunk> audio[2];
    int64_t pendingAudioSamples[2] = { 0, 0 };
    int64_t lastQueuedStep = -1;
    int64_t audioLimit = -1; // samples; -1 until the stop time is known
    std::optional<double> stopTime; // frames after it are not written

    // Encoder thread only (after start; the constructor before it).
    std::thread thread;
    FrameHandle lastFrame;
    int64_t audioWritten[2] = { 0, 0 };
    bool heard[2] = { false, false }; // captured sound (not only silence) was written
    PacketHandle packet;
    PacketHandle heldVideoPacket; // the newest picture, written with the next one (drainEncoder)
    int64_t wholeLength = 0; // bytes at the start of the file known to be whole boxes (flushWholeFragments)

    bool hasTrack(Track track) const { return audioStreams[track] != nullptr; }

    // With the lock held: the frame-rate steps of the file, counted from the first frame. Frames are placed on
    // them, one a step, each at the step nearest its grab (moved by at most half an interval): a late grab and the
    // next one on the grid can come milliseconds apart, and players and FFmpeg's tools, which count a movie in
    // steps of its frame rate (and take the average rate when the stamps are off any grid, as frames dropped under
    // load make them), would see two frames on one step and time go backwards. Of two grabs nearest one step, the
    // second, barely newer picture is left out and the first shows on.
    double stepsSinceFirst(double time) const { return (time - state.firstTime) * frameRate; }
    int64_t ptsOfStep(int64_t step) const { return std::llround(double(step) * kVideoTimeBase.den / frameRate); }
    double timeOfStep(int64_t step) const { return state.firstTime + double(step) / frameRate; }

    // Once writing has ended: the encoder's threads and the file go at once, not with the writer.
    void release()
    {
        encoder.reset();
        muxer.reset();
        lastFrame.reset();
        std::lock_guard guard(lock);
        spareFrames.clear();
    }

    // Creation --------------------------------------------------------------------------------------------

    void openMuxer()
    {
        try {
            muxer = LiveMovie::create(path);
        } catch (const LiveMovie::Failure& failure) {
            throw Failure(Failure::Kind::cannotCreateWriter, path, failure.detail());
        }
    }

    static LiveMovie::VideoTrack videoTrack(QSize size, int frameRate)
    {
        // Each frame thread holds a frame back; a few threads keep that delay (what a crash loses beyond the
        // open fragment) at a few frames, with more for large pictures at high rates, which need them to keep up.
        const double load = double(size.width()) * size.height() * frameRate / (1920.0 * 1080.0 * 60.0);
        return { size, kVideoTimeBase, frameRate, bitRate(size, frameRate),
            std::clamp(int(std::lround(6 * load)), 2, 12) };
    }

    // With the encoder opened ahead (RecordingWriter::prepare) when there is one.
    void addVideo(EncoderContext opened)
    {
        try {
            if (opened) {
                encoder = std::move(opened);
                LiveMovie::addVideoStream(*muxer, *encoder);
            } else {
                encoder = LiveMovie::addVideo(*muxer, videoTrack(size, frameRate));
            }
        } catch (const LiveMovie::Failure& failure) {
            throw Failure(Failure::Kind::writerFailed, failure.message());
        }
        videoStream = muxer->streams[muxer->nb_streams - 1];
    }

    void addAudio(Track track)
    {
        AVStream* stream = avformat_new_stream(muxer.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        AVCodecParameters* p = stream->codecpar;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->codec_id = AV_CODEC_ID_PCM_F32LE;
        p->format = AV_SAMPLE_FMT_FLT;
        p->sample_rate = kSampleRate;
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&p->ch_layout, &stereo);
        p->bits_per_coded_sample = 32;
        p->block_align = kChannels * int(sizeof(float));
        p->bit_rate = int64_t(kSampleRate) * kChannels * 32;
        stream->time_base = kAudioTimeBase;
        audioStreams[track] = stream;
    }

    void writeHeader()
    {
        // A fragment is cut every half second (at a key frame when one comes sooner), so a crash loses at most
        // that much plus the few frames inside the encoder.
        try {
            LiveMovie::writeFragmentedHeader(*muxer, kFragmentMicroseconds);
        } catch (const LiveMovie::Failure& failure) {
            throw Failure(Failure::Kind::writerFailed, failure.message());
        }
    }

    // Video delivery thread ---------------------------------------------------------------------------------

    // Converts a grabbed BGRX picture into the video's 4:2:0 BT.709 limited-range picture. A picture up to
    // one pixel larger each way (the grab rounds the area's edges, the video its size) is cropped; any other
    // size is scaled.
    bool convert(const QImage& source, AVFrame* target)
    {
        if (source.isNull())
            return false;
        const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                || source.format() == QImage::Format_ARGB32_Premultiplied
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
        const int extraWidth = image.width() - size.width();
        const int extraHeight = image.height() - size.height();
        const bool crop = extraWidth >= 0 && extraWidth <= 1 && extraHeight >= 0 && extraHeight <= 1;
        if (av_frame_make_writable(target) < 0)
            return false;
        if (crop) {
            convertBgrxToI420Bt709(image.constBits(), int(image.bytesPerLine()), size.width(), size.height(),
                target->data, target->linesize);
            return true;
        }
        if (!scaler || scalerSource != image.size() || scalerFormat != image.format()) {
            scaler.reset(sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGR0, size.width(), size.height(),
                AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!scaler)
                return false;
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
            scalerSource = image.size();
            scalerFormat = image.format();
        }
        const uint8_t* planes[1] = { image.constBits() };
        const int strides[1] = { int(image.bytesPerLine()) };
        sws_scale(scaler.get(), planes, strides, 0, image.height(), target->data, target->linesize);
        return true;
    }

    FrameHandle newPicture()
    {
        FrameHandle frame = makeBt709Picture(size.width(), size.height());
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::bad_alloc();
        return frame;
    }

    // Encoder thread ----------------------------------------------------------------------------------------

    void run()
    {
        nameThisThread("tavrin.encode");
        try {
            loop();
        } catch (const WriteError& error) {
            keepWholeFragments();
            fail(error.text, error.code == AVERROR(ENOSPC) || error.code == AVERROR(EDQUOT));
        } catch (const std::exception& error) {
            keepWholeFragments();
            fail(QString::fromLocal8Bit(error.what()), false);
        }
    }

    // The muxer writes each fragment, its tables and then its samples, all at once: once what it wrote is in the
    // file, the file ends with a whole fragment. Throws WriteError when the file takes no more.
    void flushWholeFragments()
    {
        avio_flush(muxer->pb);
        check(muxer->pb->error, "writing the movie");
        wholeLength = avio_tell(muxer->pb);
    }

    // After a failure: the file is closed and cut back to its last whole fragment. A write the disk took only in
    // part (a full disk takes what fits) leaves a fragment whose tables claim samples past the end of the file:
    // packets that are missing or cut short, and sound tracks that claim more than they hold.
    void keepWholeFragments()
    {
        if (muxer && muxer->pb)
            avio_closep(&muxer->pb); // what it still held is cut off below
        try {
            if (QFileInfo(path).size() > wholeLength)
                AtomicFile::truncate(path, wholeLength);
        } catch (const Error& error) {
            qCCritical(log::writer).noquote()
                << "could not cut capture.mov back to its last whole fragment:" << error.message() << error.detail();
        }
    }

    Failure failureError() const
    {
        return diskFull ? Failure(Failure::Kind::diskFull, {}, failure) : Failure(Failure::Kind::writerFailed, failure);
    }

    void fail(const QString& text, bool full)
    {
        qCCritical(log::writer) << "writing capture.mov failed:" << text;
        std::function<void(const Failure&)> handler;
        {
            std::lock_guard guard(lock);
            failure = text;
            diskFull = full;
            writing = false;
            video.clear();
            handler = failureHandler;
        }
        if (handler)
            handler(failureError());
    }

    void loop()
    {
        for (;;) {
            std::optional<VideoItem> item;
            std::deque<AudioChunk> chunks[2];
            bool started = false;
            double firstTime = 0;
            int64_t limit = -1;
            bool done = false;
            {
                std::unique_lock guard(lock);
                wake.wait_for(guard, std::chrono::milliseconds(100), [this] {
                    return cancelling || finishing || !video.empty()
                        || (state.started && (!audio[0].empty() || !audio[1].empty()));
                });
                if (cancelling)
                    return;
                started = state.started;
                firstTime = state.firstTime;
                limit = audioLimit;
                if (started) {
                    for (int t = 0; t < 2; ++t) {
                        chunks[t].swap(audio[t]);
                        pendingAudioSamples[t] = 0;
                    }
                }
                if (!video.empty()) {
                    item = std::move(video.front());
                    video.pop_front();
                }
                done = finishing && video.empty() && !item;
            }
            for (int t = 0; t < 2; ++t)
                for (AudioChunk& chunk : chunks[t])
                    writeAudio(Track(t), chunk, firstTime, limit);
            if (item)
                encodeVideo(std::move(*item));
            if (done) {
                finishFile(started, limit);
                return;
            }
            if (started)
                fillLateAudio(firstTime, limit);
            flushWholeFragments();
        }
    }

    void writePacket(AVPacket* written, AVStream* stream, AVRational from)
    {
        av_packet_rescale_ts(written, from, stream->time_base);
        written->stream_index = stream->index;
        check(av_write_frame(muxer.get(), written), "writing the movie");
        av_packet_unref(written);
    }

    // Each picture is written once the next one is encoded, with the real time to it as its duration: the muxer
    // takes a fragment's last duration as where the next fragment starts, and moves a frame that comes sooner
    // than that (frames are not evenly spaced). The last picture lasts one frame interval.
    void drainEncoder(bool last = false)
    {
        for (;;) {
            const int result = avcodec_receive_packet(encoder.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                break;
            check(result, "encoding the picture");
            if (heldVideoPacket->data) {
                heldVideoPacket->duration = packet->dts - heldVideoPacket->dts;
                writePacket(heldVideoPacket.get(), videoStream, kVideoTimeBase);
            }
            av_packet_move_ref(heldVideoPacket.get(), packet.get());
        }
        if (last && heldVideoPacket->data) {
            heldVideoPacket->duration = kVideoTimeBase.den / frameRate;
            writePacket(heldVideoPacket.get(), videoStream, kVideoTimeBase);
        }
    }

    void encodeVideo(VideoItem item)
    {
        if (item.frame) {
            if (lastFrame) {
                std::lock_guard guard(lock);
                spareFrames.push_back(std::move(lastFrame));
            }
            lastFrame = std::move(item.frame);
        }
        if (!lastFrame)
            return;
        lastFrame->pts = item.pts;
        check(avcodec_send_frame(encoder.get(), lastFrame.get()), "encoding the picture");
        drainEncoder();
    }

    void writeSamples(Track track, const float* samples, int64_t count)
    {
        if (count <= 0)
            return;
        const int bytes = int(count * kChannels * int64_t(sizeof(float)));
        check(av_new_packet(packet.get(), bytes), "making an audio packet");
        if (samples)
            std::memcpy(packet->data, samples, size_t(bytes));
        else
            std::memset(packet->data, 0, size_t(bytes));
        packet->pts = packet->dts = audioWritten[track];
        packet->duration = count;
        packet->flags |= AV_PKT_FLAG_KEY;
        writePacket(packet.get(), audioStreams[track], kAudioTimeBase);
        audioWritten[track] += count;
    }

    void writeSilence(Track track, int64_t until)
    {
        while (audioWritten[track] < until)
            writeSamples(track, nullptr, std::min(kSilencePacketSamples, until - audioWritten[track]));
    }

    // Places a chunk by its stamp on the track: a gap before it is filled with silence; a part that overlaps
    // what the track already holds (a late chunk whose place was filled, or audio from before time 0) is left
    // out; nothing goes past the limit (the stop time) once it is known. Once sound was heard, a chunk within
    // kAudioJitterSamples of the track's end simply continues it.
    void writeAudio(Track track, const AudioChunk& chunk, double firstTime, int64_t limit)
    {
        if (!hasTrack(track))
            return;
        int64_t start = std::llround((chunk.time - firstTime) * kSampleRate);
        if (heard[track] && std::abs(start - audioWritten[track]) <= kAudioJitterSamples)
            start = audioWritten[track];

        int64_t end = start + chunk.frameCount();
        if (limit >= 0)
            end = std::min(end, limit);
        if (end <= audioWritten[track])
            return;
        if (start > audioWritten[track])
            writeSilence(track, start);
        const int64_t skip = audioWritten[track] - start;
        writeSamples(track, chunk.samples.data() + skip * kChannels, end - audioWritten[track]);
        heard[track] = true;
        std::lock_guard guard(lock);
        ++(track == SystemAudio ? state.systemAudioAppended : state.microphoneAppended);
    }

    void fillLateAudio(double firstTime, int64_t limit)
    {
        int64_t until = int64_t(std::floor((monotonicSeconds() - kLateAudioSeconds - firstTime) * kSampleRate));
        if (limit >= 0)
            until = std::min(until, limit);
        for (int t = 0; t < 2; ++t)
            if (hasTrack(Track(t)))
                writeSilence(Track(t), until);
    }

    void finishFile(bool started, int64_t limit)
    {
        if (!started) { // nothing was recorded: there is no movie to end
            check(avio_closep(&muxer->pb), "closing the movie");
            return;
        }
        check(avcodec_send_frame(encoder.get(), nullptr), "finishing the picture");
        drainEncoder(true);
        if (limit >= 0) {
            for (int t = 0; t < 2; ++t)
                if (hasTrack(Track(t)))
                    writeSilence(Track(t), limit);
        }
        flushWholeFragments();
        check(av_write_trailer(muxer.get()), "finishing the movie");
        check(avio_closep(&muxer->pb), "closing the movie");
    }
};

RecordingWriter::Prepared RecordingWriter::prepare(QSizeF pixelSize, int frameRate, int pictureCount)
{
    prepareFfmpeg();
    Prepared prepared;
    prepared.size = evenSize(pixelSize);
    prepared.frameRate = std::max(1, frameRate);
    try {
        prepared.encoder = LiveMovie::openVideoEncoder(Private::videoTrack(prepared.size, prepared.frameRate));
    } catch (const LiveMovie::Failure& failure) {
        throw Failure(Failure::Kind::writerFailed, failure.message());
    }
    for (int i = 0; i < std::min(pictureCount, kVideoQueueDepth + 2); ++i) {
        FrameHandle picture = makeBt709Picture(prepared.size.width(), prepared.size.height());
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            break;
        for (AVBufferRef* buffer : picture->buf)
            if (buffer)
                std::memset(buffer->data, 0, buffer->size);
        prepared.pictures.push_back(std::move(picture));
    }
    return prepared;
}

RecordingWriter::RecordingWriter(const QString& path, QSizeF pixelSize, int frameRate, bool systemAudio, bool microphone)
    : RecordingWriter(path, pixelSize, frameRate, systemAudio, microphone, Prepared())
{
}

RecordingWriter::RecordingWriter(const QString& path, QSizeF pixelSize, int frameRate, bool systemAudio,
    bool microphone, Prepared prepared)
    : d(std::make_unique<Private>())
{
    prepareFfmpeg();
    d->path = path;
    d->size = evenSize(pixelSize);
    d->frameRate = std::max(1, frameRate);
    d->packet = makePacket();
    d->heldVideoPacket = makePacket();
    const bool fits = prepared.size == d->size && prepared.frameRate == d->frameRate;
    d->openMuxer();
    d->addVideo(fits ? std::move(prepared.encoder) : EncoderContext {});
    if (systemAudio)
        d->addAudio(Private::SystemAudio);
    if (microphone)
        d->addAudio(Private::Microphone);
    d->writeHeader();
    // Pictures for the queue, the frame being converted and the last frame the encoder keeps for the hold; the
    // first few now (or those made ahead), the rest when the queue grows.
    if (fits)
        for (FrameHandle& picture : prepared.pictures)
            if (d->pictures < kVideoQueueDepth + 2) {
                d->spareFrames.push_back(std::move(picture));
                ++d->pictures;
            }
    for (; d->pictures < 4; ++d->pictures)
        d->spareFrames.push_back(d->newPicture());
    d->writing = true;
    d->thread = std::thread([p = d.get()] { p->run(); });
}

RecordingWriter::~RecordingWriter()
{
    if (d->thread.joinable())
        cancel();
}

void RecordingWriter::appendVideo(const CapturedFrame& frame)
{
    FrameHandle picture;
    int64_t step = 0;
    {
        std::lock_guard guard(d->lock);
        if (!d->writing || d->finishing || (d->stopTime && frame.time > *d->stopTime))
            return;
        if (!d->state.started) {
            d->state.started = true;
            d->state.firstTime = frame.time;
        }
        step = std::llround(d->stepsSinceFirst(frame.time));
        if (step <= d->lastQueuedStep)
            return;
        const bool canMake = d->pictures < kVideoQueueDepth + 2;
        if (int(d->video.size()) >= kVideoQueueDepth || (d->spareFrames.empty() && !canMake)) {
            ++d->state.droppedFrames;
            return;
        }
        if (!d->spareFrames.empty()) {
            picture = std::move(d->spareFrames.back());
            d->spareFrames.pop_back();
        } else {
            ++d->pictures;
        }
    }
    // The queue's pictures are made as a busy encoder needs them, not all up front (3 MB each at 1080p).
    if (!picture) {
        try {
            picture = d->newPicture();
        } catch (const std::bad_alloc&) {
            std::lock_guard guard(d->lock);
            --d->pictures;
            ++d->state.droppedFrames;
            return;
        }
    }
    const bool converted = d->convert(frame.image, picture.get());
    {
        std::lock_guard guard(d->lock);
        if (!converted || !d->writing) {
            d->spareFrames.push_back(std::move(picture));
            return;
        }
        d->video.push_back({ std::move(picture), d->ptsOfStep(step) });
        d->lastQueuedStep = step;
        d->state.lastTime = d->timeOfStep(step);
        ++d->state.videoFrames;
    }
    d->wake.notify_one();
}

namespace {

void appendAudio(std::deque<AudioChunk>& queue, int64_t& pending, bool started, AudioChunk&& chunk)
{
    pending += chunk.frameCount();
    queue.push_back(std::move(chunk));
    if (started)
        return;
    while (queue.size() > 1 && pending - queue.front().frameCount() >= kPreRollSamples) {
        pending -= queue.front().frameCount();
        queue.pop_front();
    }
}

} // namespace

void RecordingWriter::appendSystemAudio(AudioChunk&& chunk)
{
    if (!d->hasTrack(Private::SystemAudio))
        return;
    {
        std::lock_guard guard(d->lock);
        d->state.systemAudioEnd = std::max(d->state.systemAudioEnd, chunk.time + double(chunk.frameCount()) / kSampleRate);
        if (d->writing && !d->finishing)
            appendAudio(d->audio[Private::SystemAudio], d->pendingAudioSamples[Private::SystemAudio], d->state.started,
                std::move(chunk));
    }
    d->progress.notify_all();
    d->wake.notify_one();
}

void RecordingWriter::appendMicrophone(AudioChunk&& chunk)
{
    {
        std::lock_guard guard(d->lock);
        ++d->state.microphoneReceived;
        if (d->state.firstMicrophoneTime < 0)
            d->state.firstMicrophoneTime = chunk.time;
        if (!d->hasTrack(Private::Microphone))
            return;
        d->state.microphoneEnd = std::max(d->state.microphoneEnd, chunk.time + double(chunk.frameCount()) / kSampleRate);
        if (d->writing && !d->finishing)
            appendAudio(d->audio[Private::Microphone], d->pendingAudioSamples[Private::Microphone], d->state.started,
                std::move(chunk));
    }
    d->progress.notify_all();
    d->wake.notify_one();
}

void RecordingWriter::endAt(double stopTime)
{
    std::lock_guard guard(d->lock);
    d->stopTime = stopTime;
    if (d->state.started)
        d->audioLimit = std::max<int64_t>(0, std::llround((stopTime - d->state.firstTime) * kSampleRate));
}

double RecordingWriter::holdLastFrame(double stopTime)
{
    std::lock_guard guard(d->lock);
    if (!d->state.started)
        return 0;
    if (d->writing && !d->finishing && d->state.videoFrames > 0 && stopTime > d->state.lastTime) {
        // The last step at or before the stop, so the picture never runs past it.
        const auto step = int64_t(std::floor(d->stepsSinceFirst(stopTime) + 1e-6));
        if (step > d->lastQueuedStep) {
            d->video.push_back({ nullptr, d->ptsOfStep(step) });
            d->lastQueuedStep = step;
            d->state.lastTime = d->timeOfStep(step);
            ++d->state.videoFrames;
            d->wake.notify_one();
        }
    }
    const double duration = std::max(0.0, d->state.lastTime - d->state.firstTime);
    d->audioLimit = std::llround(duration * kSampleRate);
    return duration;
}

void RecordingWriter::waitForAudio(double captureTime, double timeoutSeconds) const
{
    std::unique_lock guard(d->lock);
    d->progress.wait_for(guard, std::chrono::duration<double>(timeoutSeconds), [&] {
        return (!d->hasTrack(Private::SystemAudio) || d->state.systemAudioEnd >= captureTime)
            && (!d->hasTrack(Private::Microphone) || d->state.microphoneEnd >= captureTime);
    });
}

void RecordingWriter::finish()
{
    if (d->thread.joinable()) {
        {
            std::lock_guard guard(d->lock);
            d->finishing = true;
            if (d->audioLimit < 0 && d->state.started)
                d->audioLimit = std::llround((d->state.lastTime - d->state.firstTime) * kSampleRate);
        }
        d->wake.notify_one();
        d->thread.join();
    }
    d->release();
    std::lock_guard guard(d->lock);
    d->writing = false;
    if (!d->failure.isEmpty())
        throw d->failureError();
}

void RecordingWriter::setFailureHandler(std::function<void(const Failure&)> handler)
{
    {
        std::lock_guard guard(d->lock);
        d->failureHandler = handler;
        if (d->failure.isEmpty())
            return;
    }
    handler(d->failureError());
}

void RecordingWriter::cancel()
{
    {
        std::lock_guard guard(d->lock);
        d->cancelling = true;
        d->writing = false;
        d->video.clear();
    }
    d->wake.notify_one();
    if (d->thread.joinable())
        d->thread.join();
    d->release(); // closes the file as it stands
}

RecordingWriter::State RecordingWriter::state() const
{
    std::lock_guard guard(d->lock);
    return d->state;
}

bool RecordingWriter::hasSystemAudioTrack() const
{
    return d->hasTrack(Private::SystemAudio);
}

bool RecordingWriter::hasMicrophoneTrack() const
{
    return d->hasTrack(Private::Microphone);
}

bool RecordingWriter::isWriting() const
{
    std::lock_guard guard(d->lock);
    return d->writing;
}

QSize RecordingWriter::videoSize() const
{
    return d->size;
}

QString RecordingWriter::path() const
{
    return d->path;
}

double RecordingWriter::elapsed() const
{
    const double now = monotonicSeconds();
    std::lock_guard guard(d->lock);
    if (!d->state.started)
        return 0;
    return std::max(0.0, now - d->state.firstTime);
}

int RecordingWriter::evenLength(double pixels)
{
    const double rounded = std::round(pixels); // halves away from zero
    if (!(rounded > 2))
        return 2;
    return int(std::min(rounded, 1e9)) & ~1;
}

QSize RecordingWriter::evenSize(QSizeF pixels)
{
    return QSize(evenLength(pixels.width()), evenLength(pixels.height()));
}

int64_t RecordingWriter::bitRate(QSize size, int frameRate)
{
    const double bits = double(size.width()) * double(size.height()) * double(frameRate) * 0.08;
    return int64_t(std::clamp(bits, 8e6, 120e6));
}

} // namespace tavrin
