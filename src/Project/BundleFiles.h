#pragma once

#include <QString>

namespace tavrin {

// File-system steps shared by the document and the recordings library: comparing bundle paths and copying a
// bundle. Synchronous calls on the caller's thread.
class BundleFiles {
public:
    // The absolute path with "." and ".." resolved and no trailing slash; symbolic links are not followed.
    static QString standardized(const QString& path);

    // The path with symbolic links resolved as far as the path exists (the missing rest is appended), so that
    // two spellings of one folder compare equal. Standardized when nothing of it exists.
    static QString resolved(const QString& path);

    // Whether the two paths name the same place, or one lies inside the other.
    static bool sameOrNested(const QString& a, const QString& b);
    static bool same(const QString& a, const QString& b);

    // The bundle's last path component without its extension ("Demo" for ".../Demo.tavrin").
    static QString stem(const QString& bundle);

    // Whether anything is at path, a dangling symbolic link included.
    static bool isOccupied(const QString& path);

    // A new, empty, hidden folder beside target, ".tavrin-save-" and 8 hex digits, whose name does not end in
    // ".tavrin", so that scans of the folder never list it. Throws FileError when it cannot be made.
    static QString makeTemporarySibling(const QString& target);

    // Copies the folder from into the existing, empty folder to, recursively: hidden files included, symbolic
    // links copied as links (never followed). Throws FileError naming the first item that could not be copied;
    // what was copied so far stays.
    static void copyContents(const QString& from, const QString& to);

    // Removes a folder this program made itself (a temporary copy), ignoring errors. Never used on anything
    // the user made.
    static void removeOwnFolder(const QString& path);

    // Makes each missing folder on the way to path, readable by its owner only, as the desktop's base folders
    // (the data home, the Trash) are made. Stops at the first that cannot be made.
    static void makeOwnFolders(const QString& path);

    // Bytes a UTF-8 file name may take on Linux file systems.
    static constexpr int maximumNameBytes = 255;
};

} // namespace tavrin
