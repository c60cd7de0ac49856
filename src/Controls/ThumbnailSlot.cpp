#include "Controls/ThumbnailSlot.h"

#include <QFutureWatcher>

#include <utility>

namespace tavrin {

ThumbnailSlot::ThumbnailSlot(ThumbnailSource& source, const QString& path, std::optional<double> version,
    QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_path(path)
    , m_version(version)
    , m_image(source.cachedImage(path))
{
}

ThumbnailSlot::~ThumbnailSlot()
{
    stop();
}

QString ThumbnailSlot::reloadKey() const
{
    return m_path + QLatin1Char('#') + QString::number(m_version.value_or(0), 'f', 6);
}

void ThumbnailSlot::setFile(const QString& path, std::optional<double> version)
{
    const QString before = reloadKey();
    m_path = path;
    m_version = version;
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
    if (const QImage cached = m_source.cachedImage(m_path); !cached.isNull()) {
        setImage(cached);
        return;
    }
    m_watcher = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage>* watcher = m_watcher;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        if (watcher != m_watcher)
            return;
        const QFuture<QImage> future = watcher->future();
        m_watcher = nullptr;
        watcher->deleteLater();
        setImage(future.isValid() && future.resultCount() > 0 ? future.result() : QImage());
    });
    watcher->setFuture(m_source.image(m_path, kPixelSize));
}

void ThumbnailSlot::stop()
{
    if (!m_watcher)
        return;
    QFutureWatcher<QImage>* watcher = std::exchange(m_watcher, nullptr);
    watcher->disconnect(this);
    watcher->future().cancel();
    watcher->deleteLater();
}

void ThumbnailSlot::setImage(const QImage& image)
{
    if (image.cacheKey() == m_image.cacheKey() && image.isNull() == m_image.isNull())
        return;
    m_image = image;
    emit imageChanged();
}

} // namespace tavrin
