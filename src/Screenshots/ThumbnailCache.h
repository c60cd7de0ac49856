#pragma once

#include "Support/ThumbnailSource.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <memory>

class QThreadPool;

namespace tavrin {

// The small pictures of image files that the library tiles, the inspector's image rows and the tray panel's
// cards show, shared by the whole process. A thumbnail is kept under the file's path and modification time
// (key()) and the size asked, so a file shows the same picture until it is written again; a rewritten file (a
// canvas preview) simply misses, and its old entries age out. Each size asked is kept on its own: the views ask
// for what they show in device pixels (a library tile about 128, a card 480), and a tile never holds a card's
// picture.
//
// Decoding runs on the thread pool through ImageFileLimits::readImage (regular files within the image file
// limits only, turned upright by their orientation, scaled while read where the format allows). A file that
// cannot be read gives a null image and is not remembered, so the next request tries again. Two requests for
// the same missing key both decode; the one finishing last stays.
//
// The memory cache holds at most maxBytes of pixels, the least recently used going first: nothing else would
// bound it, as the keys of rewritten previews pile up and every shot brings a picture of its own. The default
// keeps about 130 thumbnails of 480 pixels (0.5 MiB each), or some 1800 library tiles of 128 (35 KiB each), many
// pages of the library's grid, which is what is shown again soon; older ones are decoded again from their files
// when asked for. Any thread; jobs keep the cache's state alive, so the object may go while they run.
class ThumbnailCache final : public ThumbnailSource {
public:
    static constexpr qint64 kMaxBytes = qint64(64) * 1024 * 1024;

    // The process's cache on the global thread pool, made on first use.
    static ThumbnailCache& shared();

    explicit ThumbnailCache(qint64 maxBytes = kMaxBytes, QThreadPool* pool = nullptr);
    ~ThumbnailCache() override;

    QImage cachedImage(const QString& path, int maxPixelSize) const override;
    QFuture<QImage> image(const QString& path, int maxPixelSize) override;

    // The path, "#", then the file's modification time in seconds since 1970 as the shortest decimal that reads
    // back to the same double, always with a fraction ("/x/a.png#1700000000.0", "/x/a.png#1700000000.25"); a
    // time of 0 when the file cannot be looked at.
    static QString key(const QString& path);

    // How many decodes began and how many fetches were asked (cached or not), for tests and benchmarks.
    int decodeCount() const;
    int requestCount() const;
    // The bytes of pixels held now, never above maxBytes (counted in whole KiB, at least 1 a picture).
    qint64 heldBytes() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    QThreadPool* m_pool;
};

} // namespace tavrin
