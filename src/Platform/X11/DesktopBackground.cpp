#include "Platform/X11/DesktopBackground.h"

#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/WindowFrame.h"
#include "Platform/X11/X11Connection.h"
#include "Support/Clock.h"
#include "Support/Error.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <algorithm>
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

void DesktopBackground::beginRemembering()
{
    std::lock_guard guard(m_rememberingLock);
    if (!m_remembering.valid())
        m_remembering = std::async(std::launch::async, [this] { remember(); });
}

void DesktopBackground::finishRemembering()
{
    std::future<void> remembering;
    {
        std::lock_guard guard(m_rememberingLock);
        remembering = std::move(m_remembering);
    }
    if (remembering.valid())
        remembering.get();
    else
        remember();
}

void DesktopBackground::keep(
    const QImage& image, const QRect& shown, const QRegion& visible, const Source& source, Taking taking)
{
    std::lock_guard guard(m_lock);
    const QRect root(QPoint(), source.rootSize);
    QRegion kept = (visible & QRegion(shown) & QRegion(root)) - settlingLocked(monotonicSeconds());
    if (source != m_source || m_pixels.size() != source.rootSize)
        forgetLocked(source);
    if (kept.isEmpty() || image.isNull())
        return;
    if (differsLocked(image, shown.topLeft(), kept & m_known))
        forgetLocked(source);
    bool renewedAll = true;
    if (taking == Taking::band && !m_known.isEmpty()) {
        const QRect rows = shown & root;
        if (m_bandTop < rows.top() || m_bandTop > rows.bottom())
            m_bandTop = rows.top();
        const int height = (rows.height() + kBands - 1) / kBands;
        const QRect band(rows.left(), m_bandTop, rows.width(), std::min(height, rows.bottom() + 1 - m_bandTop));
        m_bandTop = band.bottom() + 1;
        renewedAll = m_bandTop > rows.bottom();
        kept &= band;
    }
    for (const QRect& rect : kept)
        copyPixels(image, shown.topLeft(), m_pixels, QPoint(), rect);
    const bool grew = !(kept - m_known).isEmpty();
    m_known += kept;
    // The common colour is sampled from all that is known: again when that grew, and once a round of bands.
    if (grew || renewedAll)
        updateCommonColour();
}

void DesktopBackground::forgetLocked(const Source& source)
{
    m_source = source;
    if (m_pixels.size() != source.rootSize)
        m_pixels = QImage(source.rootSize, QImage::Format_RGB32);
    m_known = QRegion();
    m_common = 0xff000000;
}

// Whether most of a sparse sample of region (root pixels) shows other pixels in image (showing root pixels from
// imageAt on) than those kept. A few differing pixels are what a window just gone leaves on the screen until it is
// repainted; the same desktop shows the same pixels everywhere else.
bool DesktopBackground::differsLocked(const QImage& image, const QPoint& imageAt, const QRegion& region) const
{
    constexpr int kStep = 16;
    int compared = 0;
    int differing = 0;
    for (const QRect& rect : region) {
        for (int y = rect.top(); y <= rect.bottom(); y += kStep) {
            const auto* kept = reinterpret_cast<const QRgb*>(m_pixels.constScanLine(y));
            const auto* seen = reinterpret_cast<const QRgb*>(image.constScanLine(y - imageAt.y()));
            for (int x = rect.left(); x <= rect.right(); x += kStep) {
                ++compared;
                differing += ((kept[x] ^ seen[x - imageAt.x()]) & 0xffffffu) != 0;
            }
        }
    }
    return differing * 2 > compared;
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

void DesktopBackground::windowHidden(const QRect& rootRect)
{
    if (rootRect.isEmpty())
        return;
    std::lock_guard guard(m_lock);
    m_hidden.push_back({rootRect, monotonicSeconds()});
}

QRegion DesktopBackground::settling() const
{
    std::lock_guard guard(m_lock);
    return settlingLocked(monotonicSeconds());
}

QRegion DesktopBackground::settlingLocked(double now) const
{
    std::erase_if(m_hidden, [now](const Hidden& hidden) { return now - hidden.at >= kSettleSeconds; });
    QRegion region;
    for (const Hidden& hidden : m_hidden)
        region += hidden.rect;
    return region;
}

void DesktopBackground::followHiddenWindows()
{
    // Sees the hide of every top-level window of the application's, Qt's own included (menus, tool tips).
    class Follower : public QObject {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && watched->isWindowType()) {
                const auto* window = static_cast<QWindow*>(watched);
                if (window->isTopLevel() && window->handle()) {
                    // Root pixels: the frame scaled as the platform scales it, a pixel more on every side for
                    // the rounding.
                    const double ratio = window->devicePixelRatio();
                    const QRect frame = windowFrame(*window);
                    const QRect rect = QRectF(QPointF(frame.topLeft()) * ratio, QSizeF(frame.size()) * ratio)
                                           .toAlignedRect()
                                           .adjusted(-1, -1, 1, 1);
                    DesktopBackground::shared().windowHidden(rect);
                }
            }
            return false;
        }
    };
    static QPointer<QObject> follower; // one for the application, however often asked
    if (auto* application = QGuiApplication::instance(); application && !follower) {
        follower = new Follower(application);
        application->installEventFilter(follower);
    }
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
    m_bandTop = 0;
    m_source = Source();
    m_hidden.clear();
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
