#include "GifSearch/GifThumbnailCache.h"

#include "GifService/GifSearch.h"
#include "GifService/GifSearchFailure.h"
#include "Render/ImageFileLimits.h"
#include "Render/ImageImport.h"

namespace tavrin {

GifThumbnailCache& GifThumbnailCache::shared()
{
    static GifThumbnailCache instance;
    return instance;
}

QFuture<QByteArray> GifThumbnailCache::fetch(const QUrl& url, GifSearch& client)
{
    if (const QByteArray* bytes = m_bytes.object(url))
        return QtFuture::makeReadyFuture(*bytes);
    return client.download(url, GifSearch::kMaxThumbnailBytes)
        .then(QtFuture::Launch::Sync, [this, url](QByteArray bytes) {
            if (!ImageImport::fromBytes(bytes))
                throw GifSearchFailure::notAPicture();
            // A cell decodes every frame at the picture's whole size: a tiny file may announce a huge picture
            // and many frames.
            if (!ImageFileLimits::mayDecodeBytes(bytes))
                throw GifSearchFailure::pictureTooLarge();
            m_bytes.insert(url, new QByteArray(bytes), int(std::max<qint64>(1, bytes.size() / 1024)));
            return bytes;
        });
}

} // namespace tavrin
