#include "Screenshots/ScreenshotCapture.h"

#include "Capture/CaptureTargetResolver.h"
#include "Platform/X11/PointerPicture.h"
#include "Platform/X11/ScreenGrabber.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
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

} // namespace

QImage ScreenshotCapture::grab(const CaptureTarget& target, bool showsCursor, const CaptureOptions& capture)
{
    const auto* region = target.as<CaptureTarget::Region>();
    // Not turned round when negative: the area the user chose is not that. NaN fails as well.
    if (region && !(region->rect.width() >= smallestRegion && region->rect.height() >= smallestRegion))
        throw Failure(Failure::Kind::emptyRegion);

    const ShareableContent content = ShareableContent::current();
    ScreenGrabber grabber;
    std::optional<CapturedFrame> frame;
    if (const auto* window = target.as<CaptureTarget::Window>()) {
        // Only a window the desktop lists as on screen; one that closes before its pixels are read is gone too.
        const bool listed = std::any_of(content.windows.begin(), content.windows.end(),
            [&](const WindowInfo& candidate) { return candidate.id == window->id; });
        if (listed)
            frame = grabber.grabWindow(window->id);
        if (!frame)
            throw Failure(Failure::Kind::windowNotFound);
    } else {
        const QRectF area = region
            ? region->rect
            : CaptureTargetResolver::chooseDisplay(content, target.as<CaptureTarget::Display>()->id).frame;
        const int64_t own = getpid();
        if (capture.excludeOrvelItself) {
            grabber.setExcludedWindows(CaptureTargetResolver::ownWindows(content, capture, own));
            grabber.setExcludedProcess(own);
        }
        frame = grabber.grabArea(area);
        if (!frame) // a display of no size
            throw Failure(Failure::Kind::displayNotFound);
    }

    QImage image = std::move(frame->image);
    if (showsCursor)
        drawPointer(image, rootPixel(frame->rect.topLeft(), content.scale));
    return image;
}

} // namespace tavrin
