#include "Library/ScrubFrames.h"

#include "Composition/CompositionTime.h"
#include "Composition/VideoDecoder.h"
#include "Platform/Media/MediaProbe.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QTransform>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

extern "C" {
#include <libswscale/swscale.h>
}

namespace tavrin {

namespace {

Q_LOGGING_CATEGORY(lcScrub, "app.tavrin.recorder.library")

// One open movie: its decoder, its rotation and where the decoder stands.
struct OpenMovie {
    explicit OpenMovie(const QString& path)
        : decoder(path)
    {
        const MediaProbe probe = MediaProbe::of(path);
        if (const MediaStreamInfo* video = probe.firstVideo())
            quarterTurns = std::max(0, video->quarterTurns());
    }

    // Scaled, then turned: scaling the coded picture first keeps the turn cheap.
    QImage picture(const AVFrame& frame) const
    {
        QSize shown(frame.width, frame.height);
        if (quarterTurns % 2)
            shown.transpose();
        const QSize fitted = shown.width() > ScrubFrames::kMaxSide || shown.height() > ScrubFrames::kMaxSide
            ? shown.scaled(ScrubFrames::kMaxSide, ScrubFrames::kMaxSide, Qt::KeepAspectRatio)
            : shown;
        QSize coded = fitted.expandedTo(QSize(1, 1));
        if (quarterTurns % 2)
            coded.transpose();
        ScalerContext scaler(sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), coded.width(),
            coded.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler)
            return {};
        // libswscale assumes BT.601; capture.mov and most movies are BT.709 (the default when unmarked here).
        const int matrix = frame.colorspace == AVCOL_SPC_BT470BG || frame.colorspace == AVCOL_SPC_SMPTE170M
            ? SWS_CS_ITU601
            : SWS_CS_ITU709;
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrix), frame.color_range == AVCOL_RANGE_JPEG,
            sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
        QImage image(coded, QImage::Format_RGB32);
        uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
        int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
        sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
        if (quarterTurns == 0)
            return image;
        return image.transformed(QTransform().rotate(90.0 * quarterTurns));
    }

    // The first frame at or after seconds − tolerance, read from the key frame before seconds. Reading on from
    // where the decoder stands when that lies just before the time saves the seek while scrubbing forward.
    // After a seek, `nearby` (when given) gets the key frame while the decoder reads on; `superseded` (when
    // given) is asked between frames and stops the reading with a null image when it says true.
    QImage frameAt(double seconds, const std::function<void(const QImage&)>& nearby = {},
        const std::function<bool()>& superseded = {})
    {
        const MediaTicks wanted = ticksFromSeconds(std::max(0.0, seconds - ScrubFrames::kTolerance));
        const MediaTicks target = ticksFromSeconds(std::max(0.0, seconds));
        const bool forward = position && *position <= wanted && target - *position < ticksFromSeconds(1.0);
        if (!forward) {
            decoder.seek(target);
            position.reset();
        }
        std::optional<DecodedFrame> last;
        bool first = !forward;
        while (auto frame = decoder.next()) {
            position = frame->time;
            if (first && nearby && frame->time < wanted)
                nearby(picture(*frame->frame));
            first = false;
            if (frame->time >= wanted) {
                const MediaTicks time = frame->time;
                const QImage image = picture(*frame->frame);
                // Kept for the next request: the decoder stands just before it.
                decoder.putBack(std::move(*frame));
                position = time;
                return image;
            }
            if (superseded && superseded()) {
                // Handed back (the decoder stands just before it), so the next request reads on from here.
                decoder.putBack(std::move(*frame));
                return {};
            }
            last = std::move(frame);
        }
        position.reset();
        return last ? picture(*last->frame) : QImage();
    }

    VideoDecoder decoder;
    int quarterTurns = 0;
    std::optional<MediaTicks> position; // the time of the last frame read, while reading on is possible
};

} // namespace

struct ScrubFrames::Session {
    QString path;

    // Guarded by mutex.
    std::mutex mutex;
    struct Request {
        double seconds = 0;
        quint64 generation = 0;
    };
    std::optional<Request> pending;
    bool running = false;
    bool keepOpen = false;
    bool open = false;
    int served = 0;
    double lastServed = 0;

    // The pool task only (while running is true).
    std::unique_ptr<OpenMovie> movie;
    bool failed = false;
};

ScrubFrames::ScrubFrames(QString moviePath, QObject* parent)
    : QObject(parent)
    , m_session(std::make_shared<Session>())
{
    m_session->path = std::move(moviePath);
}

ScrubFrames::~ScrubFrames()
{
    cancel();
}

void ScrubFrames::request(double seconds, bool keepOpen)
{
    {
        std::lock_guard lock(m_session->mutex);
        m_session->pending = Session::Request { std::max(0.0, seconds), ++m_generation };
        m_session->keepOpen = keepOpen;
        if (m_session->running)
            return;
        m_session->running = true;
    }
    start();
}

void ScrubFrames::cancel()
{
    ++m_generation;
    bool idle = false;
    {
        std::lock_guard lock(m_session->mutex);
        m_session->pending.reset();
        m_session->keepOpen = false;
        idle = !m_session->running;
        if (idle) {
            m_session->movie.reset();
            m_session->open = false;
        }
    }
}

bool ScrubFrames::isOpen() const
{
    std::lock_guard lock(m_session->mutex);
    return m_session->open;
}

int ScrubFrames::served() const
{
    std::lock_guard lock(m_session->mutex);
    return m_session->served;
}

double ScrubFrames::lastServedTime() const
{
    std::lock_guard lock(m_session->mutex);
    return m_session->lastServed;
}

void ScrubFrames::start()
{
    const std::shared_ptr<Session> session = m_session;
    const QPointer<ScrubFrames> self(this);
    const quint64* latest = &m_generation;
    // The generation is read on the main thread, where it changes: a result that is no longer the newest
    // request's is dropped there.
    const auto deliver = [self, latest](void (ScrubFrames::*signal)(const QImage&, double), const QImage& image,
                             const Session::Request& request) {
        QMetaObject::invokeMethod(
            qApp,
            [self, latest, signal, image, request] {
                if (self && *latest == request.generation)
                    emit(self->*signal)(image, request.seconds);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([session, deliver] {
        for (;;) {
            Session::Request request;
            {
                std::lock_guard lock(session->mutex);
                if (!session->pending) {
                    if (!session->keepOpen) {
                        session->movie.reset();
                        session->open = false;
                    }
                    session->running = false;
                    return;
                }
                request = *session->pending;
                session->pending.reset();
                session->served += 1;
                session->lastServed = request.seconds;
            }
            QImage frame;
            try {
                if (!session->movie && !session->failed) {
                    session->movie = std::make_unique<OpenMovie>(session->path);
                    std::lock_guard lock(session->mutex);
                    session->open = true;
                }
                const auto nearby = [&](const QImage& image) { deliver(&ScrubFrames::frameNearby, image, request); };
                const auto superseded = [&] {
                    std::lock_guard lock(session->mutex);
                    return session->pending.has_value();
                };
                if (session->movie)
                    frame = session->movie->frameAt(request.seconds, nearby, superseded);
            } catch (const std::exception& error) {
                // A bundle without a readable movie shows no frame; one warning is enough.
                if (!session->failed)
                    qCWarning(lcScrub) << "no thumbnail frames:" << error.what();
                session->failed = true;
            }
            if (!frame.isNull())
                deliver(&ScrubFrames::frameReady, frame, request);
        }
    });
}

QImage ScrubFrames::frameAt(const QString& moviePath, double seconds)
{
    try {
        OpenMovie movie(moviePath);
        return movie.frameAt(seconds);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace tavrin
