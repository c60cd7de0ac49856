#include "Screenshots/ScreenshotCapture.h"

#include "Capture/CaptureTargetResolver.h"
#include "Platform/X11/PointerPicture.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Support/Log.h"
#include "Support/PngEncoder.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace tavrin {

namespace {

using Failure = CaptureTargetResolver::Failure;

// Draws the pointer into a picture whose top-left pixel is the root pixel `origin`, where it overlaps.
void drawPointer(QImage& image, QPoint origin)
{
    const std::optional<PointerPicture> pointer = PointerPicture::current();
    if (!pointer || !pointer->rootRect().intersects(QRect(origin, image.size())))
        return;
    QPainter painter(&image);
    painter.drawImage(pointer->rootRect().topLeft() - origin, pointer->image);
}

QPoint rootPixel(QPointF point, double scale)
{
    return QPoint(int(std::lround(point.x() * scale)), int(std::lround(point.y() * scale)));
}

// The grabber of display and area shots, kept between shots: a grab through a new one pays for a connection and,
// above all, a shared-memory segment the server and this process both touch for the first time (three times the
// grab itself for a 1080p screen). It keeps nothing of a shot but its connection and that segment; nothing is
// left out or redirected between shots. It is let go a while after the last shot, on the application's thread.
class WarmGrabber {
public:
    static WarmGrabber& shared()
    {
        static WarmGrabber warm;
        return warm;
    }

    // Runs use with the kept grabber (a new one when there is none, or the display changed); the grabber is let
    // go when use throws, as its connection may be broken.
    template <class Use> auto with(Use&& use)
    {
        std::lock_guard guard(m_lock);
        const QByteArray display = qgetenv("DISPLAY");
        // A server that went away (its display may have a new one by now) is not asked again.
        if (!m_grabber || display != m_display || !m_grabber->answers()) {
            m_grabber.reset();
            m_grabber = std::make_unique<ScreenGrabber>();
            m_display = display;
        }
        ++m_uses;
        try {
            auto result = use(*m_grabber);
            letGoLater();
            return result;
        } catch (...) {
            m_grabber.reset();
            throw;
        }
    }

    static constexpr int kKeptMilliseconds = 60'000;

private:
    void letGoLater()
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        // The timer runs on the application's thread, also after a use on another one.
        QMetaObject::invokeMethod(application, [this, use = m_uses] {
            QTimer::singleShot(kKeptMilliseconds, QCoreApplication::instance(), [this, use] {
                std::lock_guard guard(m_lock);
                if (use == m_uses)
                    m_grabber.reset();
            });
        });
    }

    std::mutex m_lock;
    std::unique_ptr<ScreenGrabber> m_grabber;
    QByteArray m_display;
    quint64 m_uses = 0;
};

} // namespace

QImage ScreenshotCapture::grab(const CaptureTarget& target, bool showsCursor, const CaptureOptions& capture)
{
    const auto* region = target.as<CaptureTarget::Region>();
    // Not turned round when negative: the area the user chose is not that. NaN fails as well.
    if (region && !(region->rect.width() >= smallestRegion && region->rect.height() >= smallestRegion))
        throw Failure(Failure::Kind::emptyRegion);

    const ShareableContent content = ShareableContent::current();
    std::optional<CapturedFrame> frame;
    if (const auto* window = target.as<CaptureTarget::Window>()) {
        // Only a window the desktop lists as on screen; one that closes before its pixels are read is gone too.
        // A grabber of its own: the window it redirects stays redirected for as long as the grabber's connection.
        // What other windows covered is taken once the window's program has drawn it.
        const bool listed = std::any_of(content.windows.begin(), content.windows.end(),
            [&](const WindowInfo& candidate) { return candidate.id == window->id; });
        if (listed)
            frame = ScreenGrabber().grabWindow(window->id, ScreenGrabber::HiddenParts::repainted);
        if (!frame)
            throw Failure(Failure::Kind::windowNotFound);
    } else {
        const QRectF area = region
            ? region->rect
            : CaptureTargetResolver::chooseDisplay(content, target.as<CaptureTarget::Display>()->id).frame;
        const int64_t own = getpid();
        frame = WarmGrabber::shared().with([&](ScreenGrabber& grabber) {
            if (capture.excludeOrvelItself) {
                grabber.setExcludedWindows(CaptureTargetResolver::ownWindows(content, capture, own));
                grabber.setExcludedProcess(own);
            }
            std::optional<CapturedFrame> grabbed = grabber.grabArea(area);
            // Nothing stays left out: the top-level windows are no longer redirected between shots.
            grabber.setExcludedWindows({});
            grabber.setExcludedProcess(std::nullopt);
            return grabbed;
        });
        if (!frame) // a display of no size
            throw Failure(Failure::Kind::displayNotFound);
    }

    QImage image = std::move(frame->image);
    if (showsCursor)
        drawPointer(image, rootPixel(frame->rect.topLeft(), content.scale));
    return image;
}

void ScreenshotCapture::warmUp(const QRectF& area)
{
    (void)QtConcurrent::run([area] {
        std::optional<CapturedFrame> grabbed;
        try {
            grabbed = WarmGrabber::shared().with([&](ScreenGrabber& grabber) { return grabber.grabArea(area); });
        } catch (const std::exception& error) {
            qCDebug(log::screenshots) << "no grab readied ahead:" << error.what();
            return;
        }
        // Encoded and thrown away as well: the pool's threads and the memory a shot's PNG takes are then at hand
        // for the first shot, whose file is what a copy or a save waits for.
        if (grabbed)
            (void)PngEncoder::encode(grabbed->image);
    });
}

} // namespace tavrin
