#include "Capture/CameraRecorder.h"

#include "Capture/LiveMovie.h"
#include "Platform/Media/PictureConversion.h"
#include "Platform/Media/MediaLog.h"
#include "Platform/Media/MediaOwners.h"
#include "Support/AtomicFile.h"
#include "Support/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace tavrin {

namespace {

constexpr AVRational kTimeBase { 1, 90000 };
constexpr int64_t kFragmentMicroseconds = 500000;
// A nominal rate for the encoder's rate control; frames keep their own times.
constexpr int kNominalRate = 30;

struct WriteError {
    QString text;
};

void check(int result, const char* what)
{
    if (result < 0)
        throw WriteError { QStringLiteral("%1 (%2)").arg(QString::fromLatin1(what), ffmpegErrorText(result)) };
}

} // namespace

struct CameraRecorder::Private {
    struct Item {
        QImage image;
        int64_t pts = 0;
    };

    QString path;
    CameraOpener opener;
    std::unique_ptr<CameraFeed> feed;
    std::function<void(const QImage&)> observer;

    // Shared: guarded by lock.
    mutable std::mutex lock;
    std::condition_variable wake;
    State state;
    std::deque<Item> queue;
    int64_t lastPts = -1;
    bool accepting = false;
    bool finishing = false;
    bool cancelling = false;

    // "tavrin.camera" only (once started).
    std::thread thread;
    MuxerContext muxer;
    EncoderContext encoder;
    AVStream* stream = nullptr;
    FrameHandle picture;
    PacketHandle packet;
    PacketHandle held; // the newest encoded picture, written once the next one gives its duration
    QSize size;
    int64_t wholeLength = 0; // bytes at the start of the file known to be whole boxes (flushWholeFragments)

    // Delivery thread -------------------------------------------------------------------------------------

    void take(CameraFrame&& frame)
    {
        if (frame.image.isNull())
            return;
        {
            std::lock_guard guard(lock);
            if (!accepting)
                return;
            if (!state.started) {
                state.started = true;
                state.firstTime = frame.time;
                state.size = QSize(frame.image.width() & ~1, frame.image.height() & ~1);
            }
            const int64_t pts = std::llround((frame.time - state.firstTime) * kTimeBase.den);
            if (pts <= lastPts)
                return;
            if (int(queue.size()) >= kQueueDepth) {
                ++state.dropped;
                return;
            }
            lastPts = pts;
            ++state.frames;
            queue.push_back({ frame.image, pts });
        }
        wake.notify_one();
        if (observer)
            observer(frame.image);
    }

    void lose()
    {
        qCWarning(log::camera) << "the camera went away; its track ends here";
        std::lock_guard guard(lock);
        accepting = false;
        state.lost = true;
    }

    // Encoder thread ----------------------------------------------------------------------------------------

    void run()
    {
        pthread_setname_np(pthread_self(), "tavrin.camera");
        try {
            loop();
        } catch (const WriteError& error) {
            keepWholeFragments();
            qCCritical(log::camera).noquote() << "camera writer failed:" << error.text;
        } catch (const std::exception& error) {
            keepWholeFragments();
            qCCritical(log::camera) << "camera writer failed:" << error.what();
        }
        std::lock_guard guard(lock);
        accepting = false;
        queue.clear();
    }

    void loop()
    {
        for (;;) {
            std::optional<Item> item;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return cancelling || finishing || !queue.empty(); });
                if (cancelling)
                    return;
                if (queue.empty()) { // finishing, and everything was written
                    guard.unlock();
                    finishFile();
                    return;
                }
                item = std::move(queue.front());
                queue.pop_front();
            }
            encode(*item);
        }
    }

    void openFile()
    {
        try {
            muxer = LiveMovie::create(path);
        } catch (const LiveMovie::Failure& failure) {
            throw CameraError(
                CameraError::Kind::cannotConfigure, QStringLiteral("could not create camera.mov"), failure.detail());
        }
    }

    // At the first frame, when the track's size is known.
    void startTrack(QSize frameSize)
    {
        size = frameSize;
        try {
            encoder = LiveMovie::addVideo(*muxer, { size, kTimeBase, kNominalRate, kBitRate, 2 });
            stream = muxer->streams[muxer->nb_streams - 1];
            LiveMovie::writeFragmentedHeader(*muxer, kFragmentMicroseconds);
        } catch (const LiveMovie::Failure& failure) {
            throw WriteError { failure.message() };
        }
        flushWholeFragments();
        picture = makeBt709Picture(size.width(), size.height());
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            throw std::bad_alloc();
    }

    void encode(const Item& item)
    {
        if (!encoder)
            startTrack(QSize(item.image.width() & ~1, item.image.height() & ~1));
        // A frame up to a pixel larger is cropped; one of another size (the camera changed its format) is scaled.
        QImage image = item.image;
        if (image.width() - size.width() > 1 || image.height() - size.height() > 1 || image.width() < size.width()
            || image.height() < size.height())
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
            && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_RGB32);
        check(av_frame_make_writable(picture.get()), "preparing the picture");
        convertBgrxToI420Bt709(image.constBits(), int(image.bytesPerLine()), size.width(), size.height(), picture->data,
            picture->linesize);
        picture->pts = item.pts;
        check(avcodec_send_frame(encoder.get(), picture.get()), "encoding the picture");
        drain(false);
    }

    // Each picture is written once the next is encoded, lasting until it; the last lasts one nominal interval.
    void drain(bool last)
    {
        for (;;) {
            const int result = avcodec_receive_packet(encoder.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                break;
            check(result, "encoding the picture");
            if (held->data) {
                held->duration = packet->dts - held->dts;
                write(held.get());
            }
            av_packet_move_ref(held.get(), packet.get());
        }
        if (last && held->data) {
            held->duration = kTimeBase.den / kNominalRate;
            write(held.get());
        }
    }

    void write(AVPacket* written)
    {
        av_packet_rescale_ts(written, kTimeBase, stream->time_base);
        written->stream_index = stream->index;
        check(av_write_frame(muxer.get(), written), "writing the camera movie");
        av_packet_unref(written);
        flushWholeFragments();
        std::lock_guard guard(lock);
        ++state.written;
    }

    void finishFile()
    {
        if (!encoder)
            return; // no frame: there is no movie to end
        check(avcodec_send_frame(encoder.get(), nullptr), "finishing the picture");
        drain(true);
        flushWholeFragments();
        check(av_write_trailer(muxer.get()), "finishing the camera movie");
        check(avio_closep(&muxer->pb), "closing the camera movie");
    }

    // The muxer writes a fragment, its tables and then its samples, all at once: once what it wrote is in the file,
    // the file ends with a whole fragment.
    void flushWholeFragments()
    {
        avio_flush(muxer->pb);
        check(muxer->pb->error, "writing the camera movie");
        wholeLength = avio_tell(muxer->pb);
    }

    // After a failure: the file is closed and cut back to its last whole fragment, so that a fragment a full disk
    // took only in part does not claim pictures past the end of the file.
    void keepWholeFragments()
    {
        if (!muxer || !muxer->pb)
            return; // the file was never opened, or is already closed
        avio_closep(&muxer->pb);
        try {
            if (QFileInfo(path).size() > wholeLength)
                AtomicFile::truncate(path, wholeLength);
        } catch (const Error& error) {
            qCCritical(log::camera).noquote()
                << "could not cut camera.mov back to its last whole fragment:" << error.message() << error.detail();
        }
    }

    // Controlling thread ------------------------------------------------------------------------------------

    void end(bool cancel)
    {
        if (feed)
            feed->stop();
        {
            std::lock_guard guard(lock);
            accepting = false;
            (cancel ? cancelling : finishing) = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
        encoder.reset();
        muxer.reset();
        feed.reset();
    }
};

CameraRecorder::CameraRecorder(QString path, CameraOpener opener)
    : d(std::make_unique<Private>())
{
    d->path = std::move(path);
    d->opener = std::move(opener);
}

CameraRecorder::~CameraRecorder()
{
    if (d->feed || d->thread.joinable())
        cancel();
}

void CameraRecorder::start(const QString& deviceID)
{
    prepareFfmpeg();
    d->feed = d->opener(deviceID);
    if (!d->feed)
        throw Failure(Failure::Kind::deviceUnavailable);
    try {
        d->packet = makePacket();
        d->held = makePacket();
        d->openFile();
        d->accepting = true;
        d->thread = std::thread([p = d.get()] { p->run(); });
        d->feed->start([p = d.get()](CameraFrame&& frame) { p->take(std::move(frame)); }, [p = d.get()] { p->lose(); });
    } catch (...) {
        d->end(true);
        QFile::remove(d->path);
        throw;
    }
}

void CameraRecorder::stop()
{
    d->end(false);
    if (state().written == 0)
        QFile::remove(d->path); // nothing was recorded: no empty movie is left
}

void CameraRecorder::cancel()
{
    d->end(true);
    QFile::remove(d->path);
}

CameraRecorder::State CameraRecorder::state() const
{
    std::lock_guard guard(d->lock);
    return d->state;
}

QString CameraRecorder::path() const
{
    return d->path;
}

void CameraRecorder::setFrameObserver(std::function<void(const QImage&)> observer)
{
    d->observer = std::move(observer);
}

} // namespace tavrin
