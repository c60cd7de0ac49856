/*
 * Holds one picture for a file at a pixel size, taken from the source's cache at once or from a
 * future when it finishes. At most one request is current: start() drops the earlier one through
 * stop(), and later pictures pass through setImage(), which emits imageChanged(). Requests are
 * made only while the slot is shown.
 */
#include "Controls/ThumbnailSlot.h"

#include <QFutureWatcher>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrin {

ThumbnailSlot::ThumbnailSlot(
    ThumbnailSource& source, const QString& path, std::optional<double> version, int pixelSize, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_path(path)
    , m_version(version)
    , m_pixelSize(std::max(pixelSize, 1))
    , m_image(source.cachedImage(path, m_pixelSize))
{
}

int ThumbnailSlot::pixelSizeFor(double shownPixels)
{
    // Rounds up to whole steps; the small subtraction keeps floating-point noise from adding one,
    // so 2.0000000001 steps give 2, not 3. The clamp bounds the count before it becomes an int.
    const double steps = std::ceil(std::max(shownPixels, 1.0) / kPixelStep - 1e-9);
    return int(std::clamp(steps, 1.0, 1e6)) * kPixelStep;
}

void ThumbnailSlot::setPixelSize(int pixelSize)
{
    pixelSize = std::max(pixelSize, 1);
    if (pixelSize == m_pixelSize)
        return;
    m_pixelSize = pixelSize;
    // A hidden slot only looks in the cache, and keeps its old picture when nothing is there.
    if (m_shown)
        start();
    else if (const QImage cached = m_source.cachedImage(m_path, m_pixelSize); !cached.isNull())
        setImage(cached);
}

ThumbnailSlot::~ThumbnailSlot()
{
    stop();
}

QString ThumbnailSlot::reloadKey() const
{
    // Versions equal to six decimals give the same key, as do a missing version and 0.
    return m_path + QLatin1Char('#') + QString::number(m_version.value_or(0), 'f', 6);
}

void ThumbnailSlot::setFile(const QString& path, std::optional<double> version)
{
    const QString before = reloadKey();
    m_path = path;
    m_version = version;
    // While hidden, the new file is only noted; setShown(true) loads it.
    if (m_shown && reloadKey() != before)
        start();
}

void ThumbnailSlot::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        start();
    else
        stop();
}

void ThumbnailSlot::start()
{
    stop();
    if (const QImage cached = m_source.cachedImage(m_path, m_pixelSize); !cached.isNull()) {
        setImage(cached);
        return;
    }
    m_watcher = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage>* watcher = m_watcher;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        if (watcher != m_watcher)
            return;
        const QFuture<QImage> future = watcher->future();
        // Cleared before setImage(), whose signal may lead a listener to call back in and start
        // another request.
        m_watcher = nullptr;
        watcher->deleteLater();
        setImage(future.isValid() && future.resultCount() > 0 ? future.result() : QImage());
    });
    // Set after connecting, so that a future which has already finished is still reported.
    watcher->setFuture(m_source.image(m_path, m_pixelSize));
}

void ThumbnailSlot::stop()
{
    if (!m_watcher)
        return;
    QFutureWatcher<QImage>* watcher = std::exchange(m_watcher, nullptr);
    // Disconnected before the cancel, so the dropped request can no longer deliver a picture.
    watcher->disconnect(this);
    watcher->future().cancel();
    watcher->deleteLater();
}

void ThumbnailSlot::setImage(const QImage& image)
{
    // Copies of one image share a cache key; the same picture loaded twice has two keys and counts
    // as a change.
    if (image.cacheKey() == m_image.cacheKey() && image.isNull() == m_image.isNull())
        return;
    m_image = image;
    emit imageChanged();
}

} // namespace tavrin
