#include "Screenshots/ThumbnailCache.h"

#include "Render/ImageFileLimits.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <optional>

#include <sys/stat.h>

namespace tavrin {

struct ThumbnailCache::State {
    explicit State(qint64 maxBytes)
        : images(int(std::clamp<qint64>(maxBytes / 1024, 0, std::numeric_limits<int>::max())))
    {
    }

    mutable QMutex mutex;
    QCache<QString, QImage> images; // costs in KiB
    std::atomic<int> decodes { 0 };
    std::atomic<int> requests { 0 };

    qint64 held() const
    {
        const QMutexLocker lock(&mutex);
        return qint64(images.totalCost()) * 1024;
    }

    QImage find(const QString& key) const
    {
        const QMutexLocker lock(&mutex);
        // The look-up counts as a use: a thumbnail shown again goes last.
        const QImage* image = images.object(key);
        return image ? *image : QImage();
    }

    void store(const QString& key, const QImage& image)
    {
        const qint64 kib = std::max<qint64>(1, (image.sizeInBytes() + 1023) / 1024);
        const QMutexLocker lock(&mutex);
        images.insert(key, new QImage(image), qsizetype(kib));
    }
};

ThumbnailCache& ThumbnailCache::shared()
{
    static ThumbnailCache cache;
    return cache;
}

ThumbnailCache::ThumbnailCache(qint64 maxBytes, QThreadPool* pool)
    : m_state(std::make_shared<State>(maxBytes))
    , m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

ThumbnailCache::~ThumbnailCache() = default;

namespace {

// The entry of one file state at one size.
QString sizedKey(const QString& fileKey, int maxPixelSize)
{
    return fileKey + QLatin1Char('@') + QString::number(std::max(maxPixelSize, 1));
}

// The file's modification time in seconds since 1970; none when it cannot be looked at.
std::optional<double> modificationTime(const QString& path)
{
    struct stat info { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

QString keyAt(const QString& path, double seconds)
{
    char digits[64];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed);
    QString time = QString::fromLatin1(digits, end.ptr - digits);
    if (!time.contains(QLatin1Char('.')))
        time += QLatin1String(".0");
    return path + QLatin1Char('#') + time;
}

} // namespace

QString ThumbnailCache::key(const QString& path)
{
    return keyAt(path, modificationTime(path).value_or(0));
}

QImage ThumbnailCache::cachedImage(const QString& path, int maxPixelSize) const
{
    return m_state->find(sizedKey(key(path), maxPixelSize));
}

QFuture<QImage> ThumbnailCache::image(const QString& path, int maxPixelSize)
{
    ++m_state->requests;
    // A file not on disk (a shot still being written, whose picture is read from memory, or a file gone) has no
    // state to keep its thumbnail under: once written it has a time of its own and that entry would never be
    // asked for again, and once the file were deleted the entry would show a picture that is no longer there.
    const std::optional<double> time = modificationTime(path);
    const QString fileKey = sizedKey(keyAt(path, time.value_or(0)), maxPixelSize);
    const bool keep = time.has_value();
    if (QImage cached = keep ? m_state->find(fileKey) : QImage(); !cached.isNull())
        return QtFuture::makeReadyFuture(std::move(cached));
    return QtConcurrent::run(m_pool, [state = m_state, fileKey, keep, path, maxPixelSize](QPromise<QImage>& promise) {
        if (promise.isCanceled())
            return;
        ++state->decodes;
        const QImage image = ImageFileLimits::readImage(path, std::max(maxPixelSize, 1));
        // Kept under the key of the request, read before the decode: a file written meanwhile is missed
        // next time rather than shown stale.
        if (keep && !image.isNull())
            state->store(fileKey, image);
        promise.addResult(image);
    });
}

int ThumbnailCache::decodeCount() const
{
    return m_state->decodes;
}

int ThumbnailCache::requestCount() const
{
    return m_state->requests;
}

qint64 ThumbnailCache::heldBytes() const
{
    return m_state->held();
}

} // namespace tavrin
