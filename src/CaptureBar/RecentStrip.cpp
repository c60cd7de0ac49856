#include "CaptureBar/RecentStrip.h"

#include "Platform/Media/MovieConverter.h"
#include "Project/RecordingProject.h"

#include <QDir>
#include <QHash>
#include <QtConcurrent>

#include <cmath>

namespace tavrin {

namespace {

// Posters by bundle path; main thread only.
QHash<QString, QImage>& posters()
{
    static QHash<QString, QImage> cache;
    return cache;
}

} // namespace

namespace RecentStrip {

QString shortDuration(double seconds)
{
    const long long whole = std::llround(std::max(0.0, seconds));
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

QString relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today ") + locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return locale.toString(day, QStringLiteral("MMM d"));
}

double posterTime(double duration)
{
    return std::clamp(duration / 2, 0.0, 1.0);
}

QImage cachedPoster(const QString& bundle)
{
    return posters().value(bundle);
}

QFuture<QImage> loadPoster(const QString& bundle, double duration)
{
    const QString movie = QDir(bundle).filePath(QLatin1String(RecordingProject::captureFile));
    return QtConcurrent::run([movie, duration] {
        try {
            return MovieConverter::pictureAt(movie, posterTime(duration), true, posterSide);
        } catch (const std::exception&) {
            return QImage();
        }
    }).then(QCoreApplication::instance(), [bundle](const QImage& poster) {
        if (!poster.isNull())
            posters().insert(bundle, poster);
        return poster;
    });
}

} // namespace RecentStrip

} // namespace tavrin
