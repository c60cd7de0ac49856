#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tavrin {

// One of the desktop's own wallpapers, as Linux distributions install them: single pictures under
// /usr/share/backgrounds (GNOME, Debian and others, also in subfolders) and wallpaper packages under
// /usr/share/wallpapers (KDE: a folder with contents/images/<width>x<height>.<ext>, one picture per size).
// A project stores a wallpaper by its id; the id only ever selects an entry found on disk, it never becomes a
// path itself.
struct SystemWallpaper {
    // "<folder name>/<path inside the folder>": "backgrounds/gnome/blobs-l.svg", "wallpapers/Next".
    QString id;
    QString name; // shown under the tile
    QString path; // the full-size picture; for a package its largest one
    QString thumbnailPath; // a small preview when the package has one, else the picture itself

    bool operator==(const SystemWallpaper&) const = default;

    // /usr/share/backgrounds and /usr/share/wallpapers.
    static QStringList defaultFolders();

    // The wallpapers found in the folders now, sorted by id (every call looks again; folders that do not
    // exist give none). Hidden files and pictures nested deeper than three folders are left out, and at most
    // kMaxCount are listed.
    static std::vector<SystemWallpaper> available(const QStringList& folders = defaultFolders());

    // The wallpaper of that id exactly (case and spaces count), when it is still on disk.
    static std::optional<SystemWallpaper> named(const QString& id, const QStringList& folders = defaultFolders());

    static constexpr int kMaxCount = 500;
};

} // namespace tavrin
