#include "Project/RecordingThumbnails.h"

#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/MovieConverter.h"
#include "Project/RecordingProject.h"
#include "Support/Log.h"

#include <QDir>
#include <QtConcurrent>

#include <algorithm>

namespace tavrin {

RecordingThumbnails& RecordingThumbnails::shared()
{
    // Never destroyed: a poster still being read on the thread pool while the process ends writes into it.
    static auto* thumbnails = new RecordingThumbnails;
    return *thumbnails;
}

std::optional<QImage> RecordingThumbnails::cached(const QString& bundle) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_cache.find(bundle);
    if (found == m_cache.end())
        return std::nullopt;
    return found->second;
}

double RecordingThumbnails::posterTime(double duration)
{
    return std::clamp(duration / 2, 0.0, kLatestTime);
}

QFuture<QImage> RecordingThumbnails::image(const QString& bundle)
{
    if (std::optional<QImage> poster = cached(bundle))
        return QtFuture::makeReadyFuture(*poster);
    return QtConcurrent::run([this, bundle] {
        const QString movie = QDir(bundle).filePath(QLatin1String(RecordingProject::captureFile));
        double time = 0;
        try {
            time = posterTime(MediaProbe::of(movie).duration);
        } catch (const std::exception&) {
            // The picture at 0 is asked for all the same; an unreadable movie fails there.
        }
        QImage poster;
        try {
            poster = MovieConverter::pictureAt(movie, time, true, kMaxSide);
        } catch (const std::exception& error) {
            qCDebug(log::library).noquote() << "No poster for" << bundle << error.what();
            return QImage();
        }
        if (!poster.isNull()) {
            const std::lock_guard lock(m_mutex);
            m_cache[bundle] = poster;
        }
        return poster;
    });
}

} // namespace tavrin
