#include "Platform/X11/DesktopBackground.h"

#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/X11Connection.h"
#include "Support/Error.h"

#include <QHash>
#include <QPainter>

#include <cstring>

namespace tavrin {

namespace {

// Copies the rectangle `rect` (root pixels) from `from` (showing `fromAt`) into `to` (showing `toAt`); both RGB32.
void copyPixels(const QImage& from, const QPoint& fromAt, QImage& to, const QPoint& toAt, const QRect& rect)
{
    const size_t rowBytes = size_t(rect.width()) * 4;
    for (int row = 0; row < rect.height(); ++row) {
        const uchar* source = from.constScanLine(rect.y() + row - fromAt.y()) + size_t(rect.x() - fromAt.x()) * 4;
        uchar* target = to.scanLine(rect.y() + row - toAt.y()) + size_t(rect.x() - toAt.x()) * 4;
        std::memcpy(target, source, rowBytes);
    }
}

} // namespace

DesktopBackground& DesktopBackground::shared()
{
    // Never destroyed: a grab thread may still paint from it while the process ends.
    static auto* background = new DesktopBackground;
    return *background;
}

void DesktopBackground::remember()
{
    try {
        ScreenGrabber grabber;
        grabber.rememberDesktopBackground();
    } catch (const Error& error) {
        qCInfo(x11Log) << "the desktop's background could not be read:" << error.message() << error.detail();
    }
}

void DesktopBackground::keep(const QImage& image, const QRect& shown, const QRegion& visible, const QSize& rootSize)
{
    const QRegion kept = visible & QRegion(shown) & QRegion(QRect(QPoint(), rootSize));
    std::lock_guard guard(m_lock);
    if (m_pixels.size() != rootSize) {
        m_pixels = QImage(rootSize, QImage::Format_RGB32);
        m_known = QRegion();
    }
    if (kept.isEmpty() || image.isNull())
        return;
    for (const QRect& rect : kept)
        copyPixels(image, shown.topLeft(), m_pixels, QPoint(), rect);
    m_known += kept;
    updateCommonColour();
}

void DesktopBackground::paint(QImage& image, const QRect& shown, const QRegion& part) const
{
    const QRegion wanted = part & QRegion(shown);
    std::lock_guard guard(m_lock);
    const QRegion known = wanted & m_known;
    for (const QRect& rect : known)
        copyPixels(m_pixels, QPoint(), image, shown.topLeft(), rect);
    const QRegion unknown = wanted - known;
    if (unknown.isEmpty())
        return;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : unknown)
        painter.fillRect(rect.translated(-shown.topLeft()), QColor::fromRgb(m_common));
}

bool DesktopBackground::isEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_known.isEmpty();
}

void DesktopBackground::clear()
{
    std::lock_guard guard(m_lock);
    m_pixels = QImage();
    m_known = QRegion();
    m_common = 0xff000000;
}

// The most frequent colour of a sparse sample of the known pixels: the colour of a plain desktop, the dominant one
// of a picture.
void DesktopBackground::updateCommonColour()
{
    constexpr int kStep = 16;
    QHash<QRgb, int> counts;
    for (const QRect& rect : m_known) {
        for (int y = rect.top(); y <= rect.bottom(); y += kStep) {
            const auto* row = reinterpret_cast<const QRgb*>(m_pixels.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); x += kStep)
                ++counts[row[x] | 0xff000000u];
        }
    }
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            m_common = it.key();
        }
    }
}

} // namespace tavrin
