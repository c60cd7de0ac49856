/*
 * Stands in for a camera by passing images from the test to the started feed. The opener makes
 * feeds that store their handlers in a shared FeedLine, and feed() and unplug() call them from
 * there. Handlers run on the calling thread with the line's lock held, so stop() on another thread
 * waits for a delivery in progress, and a handler must not itself start or stop the feed.
 */
#include "TestSupport/FedCamera.h"

#include "Support/Clock.h"

#include <QThread>

#include <algorithm>

namespace tavrin::test {

namespace {

constexpr double kShortestInterval = 0.002;

class FedCamera : public CameraFeed {
public:
    explicit FedCamera(std::shared_ptr<FeedLine> line)
        : m_line(std::move(line))
    {
    }
    // A feed let go without stop() must still take its handlers out of the line, which lives on.
    ~FedCamera() override { stop(); }
    void start(FrameHandler frames, LossHandler lost) override
    {
        std::lock_guard guard(m_line->lock);
        m_line->frames = std::move(frames);
        m_line->lost = std::move(lost);
    }
    void stop() override
    {
        std::lock_guard guard(m_line->lock);
        m_line->frames = nullptr;
        m_line->lost = nullptr;
    }

private:
    std::shared_ptr<FeedLine> m_line;
};

} // namespace

double FeedLine::feed(const QImage& image)
{
    std::lock_guard guard(lock);
    const double time = monotonicSeconds();
    if (frames)
        frames(CameraFrame { image, time });
    return time;
}

void FeedLine::unplug()
{
    std::lock_guard guard(lock);
    frames = nullptr;
    // Taken out before the call, so a second unplug() finds nothing to tell.
    if (auto handler = std::exchange(lost, nullptr))
        handler();
}

CameraOpener fedOpener(std::shared_ptr<FeedLine> line)
{
    return [line](const QString& id) -> std::unique_ptr<CameraFeed> {
        if (id != "fed")
            throw CameraError(CameraError::Kind::deviceUnavailable);
        std::lock_guard guard(line->lock);
        ++line->opened;
        return std::make_unique<FedCamera>(line);
    };
}

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::vector<double> feedFrames(FeedLine& line, const QImage& image, int count, double rate)
{
    std::vector<double> times;
    const double start = monotonicSeconds();
    for (int i = 0; i < count; ++i) {
        // A frame at most as soon as a real camera's could follow the one before (a frame within a tick of the
        // movie's time base after the last would be left out), even when the feeding fell behind.
        const double due = start + i / rate;
        // At rate 50, frame 5 is due 0.1 s after start; reached at 0.13 s, it waits 2 ms rather
        // than a negative time. Counting from start keeps small delays from adding up.
        const double wait = std::max(due - monotonicSeconds(), i > 0 ? kShortestInterval : 0.0);
        QThread::usleep(static_cast<unsigned long>(wait * 1e6));
        times.push_back(line.feed(image));
    }
    return times;
}

} // namespace tavrin::test
