#pragma once

#include <QDateTime>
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

// The texts of the strip's cards; pure. Their posters come from Project/'s RecordingThumbnails, the cache the
// library's recent cards use too.
namespace RecentStrip {

// A card's duration: seconds rounded to whole ones (halves away from zero), "m:ss" under an hour, else "h:mm:ss".
QString shortDuration(double seconds);
// A card's date: "Today" with the locale's short time, "Yesterday", else the abbreviated month and the day.
QString relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace RecentStrip

} // namespace tavrin
