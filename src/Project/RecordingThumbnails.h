#pragma once

#include <QFuture>
#include <QImage>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace tavrin {

// The posters of recent recordings, one a bundle, kept for the life of the process (an entry is never
// invalidated, so a poster stays as it was even after the recording is edited). The one cache of every place that
// shows a recording's poster: the library's recent cards (and the tray panel's, which are those cards) and the
// capture bar's library strip. A caller that updates widgets continues the future on the main thread
// (`continueWith(future, context, ...)`); the future itself finishes on the thread pool.
class RecordingThumbnails {
public:
    static constexpr int kMaxSide = 400;
    static constexpr double kLatestTime = 1; // seconds

    static RecordingThumbnails& shared();

    // The poster of the bundle when one was made before, else nothing. Any thread.
    std::optional<QImage> cached(const QString& bundle) const;

    // The poster of the bundle: the cached one at once, else made on the thread pool from its capture.mov
    // (opened through the media layer's safe opener): the picture showing at half the movie's length but at
    // most kLatestTime (at 0 when the length cannot be read), turned upright by its rotation and fitted within
    // kMaxSide × kMaxSide. A missing or unreadable movie gives a null image and caches nothing. Two requests of
    // one bundle may both decode; the later poster replaces the earlier.
    QFuture<QImage> image(const QString& bundle);

    // The time a movie's poster is taken at.
    static double posterTime(double duration);

private:
    mutable std::mutex m_mutex;
    std::map<QString, QImage> m_cache; // guarded by m_mutex
};

} // namespace tavrin
