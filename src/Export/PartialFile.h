#pragma once

#include <QString>
#include <QStringList>

namespace tavrin {

// The hidden partial file an export writes beside its destination, ".<name>.<8 hex digits>.part" (the name cut
// short as needed to keep the whole within the system's 255 bytes), moved into place only when complete. A partial file
// left by an export that was killed is removed by the next export into that folder and at application start; only names
// of exactly this pattern that are regular files and that no export of this process is writing are ever removed.
//
// Any thread.
class PartialFile {
public:
    // Removes the leftovers in destination's folder, then creates a new, empty partial file for destination
    // (with the user's usual permissions, or the destination's when it exists) and marks it as being written. Returns
    // its path, or an empty path with the system's reason in *reason when the folder cannot take a new file.
    static QString create(const QString& destination, QString* reason);
    // The partial file is no longer being written (it was renamed into place or deleted).
    static void release(const QString& path);

    // Moves the complete partial file at path into place and returns where it went, or an empty path with the
    // system's reason in *reason (the partial file then stays). replaces: destination is replaced in one step
    // when it exists, so there is never a moment without a file there. Otherwise the name is claimed only when
    // free at the moment of the move, never replacing a file that appeared meanwhile: a taken "Name.mp4" gives
    // "Name (2).mp4", then "Name (3).mp4" … (a taken "Name (2).mp4" goes on from "Name (3).mp4"), each cut
    // short as needed to stay within 255 bytes.
    static QString moveIntoPlace(const QString& path, const QString& destination, bool replaces, QString* reason);

    // Whether a file name has the pattern of a partial file.
    static bool isPartialName(const QString& fileName);
    // Removes the partial files left in folder by exports that no longer run; returns the names removed.
    static QStringList removeLeftovers(const QString& folder);
};

} // namespace tavrin
