#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrin {

// One card of the library tab's strip, as it shows: a recording, or a saved screenshot canvas.
struct RecentStripCard {
    QString bundle; // a recording's bundle folder path, its identity; empty for a canvas
    std::optional<QUuid> canvas; // a canvas's id, its identity
    QString name; // the bundle's name without its extension, or the canvas's name
    QDateTime date; // when the recording was captured, or when the canvas last changed
    double duration = 0; // a recording's edited length, seconds
    QString preview; // a canvas's preview picture
    QDateTime previewDate; // that picture's version

    bool operator==(const RecentStripCard&) const = default;
};

// The length badge of the strip's cards; pure. Their dates read as every recent card's (LocaleDates::recentDate);
// their posters come from Project/'s RecordingThumbnails, the cache the library's recent cards use too.
namespace RecentStrip {

// A card's duration: seconds rounded to whole ones (halves away from zero), "m:ss" under an hour, else "h:mm:ss".
QString shortDuration(double seconds);

} // namespace RecentStrip

} // namespace tavrin
