#pragma once

#include <QFuture>
#include <QImage>
#include <QString>

namespace tavrin {

// Where small pictures of image files come from, for views that cannot see the cache that makes them (the layers
// below the screenshot models): a look-up that never decodes and a fetch that may, both for a size (the longer side
// at most maxPixelSize): a file asked at two sizes has a picture at each. A null image means none.
class ThumbnailSource {
public:
    virtual ~ThumbnailSource() = default;

    // The thumbnail already made for the file in its present state at that size, else null. Never starts any work.
    virtual QImage cachedImage(const QString& path, int maxPixelSize) const = 0;
    // The cached thumbnail, else one decoded off the main thread with its longer side at most maxPixelSize; null
    // when the file cannot be read. Cancelling the future before the decode began skips the decode.
    virtual QFuture<QImage> image(const QString& path, int maxPixelSize) = 0;

    // The application's source, for views that cannot be handed one (the tray panel's cards); none until the
    // application installs it. Main thread.
    static ThumbnailSource* shared();
    static void install(ThumbnailSource* source);
};

} // namespace tavrin
