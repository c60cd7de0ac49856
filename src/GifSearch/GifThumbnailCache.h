#pragma once

#include <QByteArray>
#include <QCache>
#include <QFuture>
#include <QUrl>

namespace tavrin {

class GifSearch;

// The downloaded thumbnails the picker's cells share, across openings of the picker, for the life of the
// process: the file bytes by preview URL, within kMaxBytes in all (the least recently used go first). Only a
// download with a 2xx status of at most GifSearch::kMaxThumbnailBytes that reads as a picture whose frames may all
// be decoded (ImageFileLimits::mayDecodeBytes) is kept; a failed one is not remembered, so a later request tries again. Main thread only.
class GifThumbnailCache {
public:
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    static GifThumbnailCache& shared();

    // The bytes at url: at once when cached, else downloaded through client. Fails as the download does, or with
    // GifSearchFailure::notAPicture or GifSearchFailure::pictureTooLarge.
    QFuture<QByteArray> fetch(const QUrl& url, GifSearch& client);
    bool contains(const QUrl& url) const { return m_bytes.contains(url); }
    void clear() { m_bytes.clear(); }

private:
    QCache<QUrl, QByteArray> m_bytes { int(kMaxBytes / 1024) }; // costs in KiB
};

} // namespace tavrin
