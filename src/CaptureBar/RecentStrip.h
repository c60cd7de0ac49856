#pragma once

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QLocale>
#include <QString>

namespace tavrin {

// One recording on the library tab's strip, as its card shows it.
struct RecentRecording {
    QString bundle; // the bundle folder's path; the card's identity
    QString name; // the bundle's name without its extension
    QDateTime date; // when it was captured
    double duration = 0; // its edited length, seconds

    bool operator==(const RecentRecording&) const = default;
};

// The texts and the poster of the strip's cards. The texts are pure; posters are read on the thread pool and kept
// for the rest of the process by bundle path (an edit later does not change one). Main thread, but for the
// poster's reading.
namespace RecentStrip {

// A card's duration: seconds rounded to whole ones (halves away from zero), "m:ss" under an hour, else "h:mm:ss".
QString shortDuration(double seconds);
// A card's date: "Today" with the locale's short time, "Yesterday", else the abbreviated month and the day.
QString relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());
// Where a recording's poster is taken: half its length, at most 1 s in.
double posterTime(double duration);

// The poster already read for a bundle; null when none was.
QImage cachedPoster(const QString& bundle);
// Reads the poster of the bundle's captured movie (upright, within 400 × 400) on the thread pool and keeps it; a
// null image, kept nowhere, when the movie is missing or cannot be read.
QFuture<QImage> loadPoster(const QString& bundle, double duration);

inline constexpr int posterSide = 400;

} // namespace RecentStrip

} // namespace tavrin
