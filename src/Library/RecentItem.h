#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tavrin {

// One entry of the recent list: a recording (its bundle folder) or a saved screenshot canvas (its id). A plain
// value; the tray panel's cards and the capture bar key their lists and thumbnails on id().
struct RecentItem {
    enum class Kind { recording, screenshot };

    Kind kind = Kind::recording;
    QString bundle; // recording: the bundle folder's absolute path
    QUuid canvasID; // screenshot: the canvas's id
    QString name; // the card's title
    QDateTime date; // a recording's creation, a canvas's last change; the sort key
    std::optional<double> duration; // recording: the edited length in seconds
    std::optional<QString> previewURL; // screenshot: the canvas's preview image
    std::optional<QDateTime> previewDate; // screenshot: that image's version

    bool operator==(const RecentItem&) const = default;

    // "rec:" followed by the bundle path as it stands (no encoding), or "shot:" followed by the canvas id in
    // upper case with hyphens.
    QString id() const;
};

// A duration for the cards: rounded to whole seconds (halves away from zero), "m:ss" below an hour, else
// "h:mm:ss" (75.4 → "1:15", 3725 → "1:02:05").
QString shortDuration(double seconds);

} // namespace tavrin
