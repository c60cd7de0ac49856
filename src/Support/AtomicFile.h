#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

// Whole-file writes that either replace the file completely or leave it as it was: the bytes go to a
// temporary sibling that is renamed over the target only after everything was written and flushed.
//
// Everything the program writes or shortens in a bundle, the library or the settings folder goes through here,
// and is never reached through a symbolic link: the name must be missing or a regular file. A link (to a file
// elsewhere, a device, a FIFO, or nothing), a FIFO, a device or a folder in its place is refused and logged,
// and it and whatever it leads to are left as they are. The name is opened without following a link and the
// opened descriptor is what is checked, never the name before.
class AtomicFile {
public:
    // Throws FileError ("Could not save “name”.", the system's reason as detail) on any failure, and
    // ("Could not save “name”: it is a symbolic link." / "…: it is not a regular file.") on a refusal.
    static void write(const QString& path, const QByteArray& bytes);

    // Gives the regular file at path a second name, copy, never replacing anything there: a hard link where the
    // file system has them (it takes no space, so it works on a full disk), else a new file written with bytes
    // (what the caller read from path) and flushed. False when something of the name copy exists. Throws
    // FileError ("Could not save “copy”.", the system's reason as detail) on any other failure, and refuses a
    // path that is a link or not a regular file as write() does.
    static bool keepAs(const QString& path, const QString& copy, const QByteArray& bytes);
    // Reads back a whole record file (InputFile::read within InputFile::kDocumentBytes); throws FileError as
    // InputFile does. A read follows a link: what it leads to counts.
    static QByteArray read(const QString& path);

    // Shortens the regular file at path to length bytes, in place. Throws FileError as write() does, with
    // "Could not shorten “name”…".
    static void truncate(const QString& path, qint64 length);

    // A folder the program creates or writes inside (a bundle's assets, audio and clips), made when there is
    // nothing of that name (with its missing parents), and never reached through a symbolic link: a link (to a
    // folder elsewhere or to anything else) or anything but a folder in its place is refused and logged as write()
    // refuses a file, and it and whatever it leads to are left as they are. The opened name is what is checked.
    // Throws FileError ("Could not create the folder “name”.", the system's reason as detail) when it cannot be
    // made, and ("Could not save into “name”: it is a symbolic link." / "…: it is not a folder.") on a refusal.
    static void makeFolder(const QString& path);

    // Why path may not be written: "it is a symbolic link" or "it is not a regular file"; nothing when there is
    // nothing of that name or it is a regular file. Throws FileError when the name cannot be looked at.
    static std::optional<QString> refusal(const QString& path);
    // Whether a file another writer (QSettings) keeps may be handed to it: a regular file or nothing of that name.
    // A link, a FIFO or a device is neither read nor written (a read of a FIFO waits for ever, a save replaces what
    // a link leads to), and neither is a name that cannot be looked at or an empty path.
    static bool mayHandOver(const QString& path);

    // Why nothing can be written at path: for an existing name, whether it may be written (and, for a folder, that
    // it is one: "a file of that name is in its place"); else whether the nearest folder above it that exists may
    // be written into, or that a file stands where a folder above it should be ("“path” is a file, not a folder").
    // Otherwise in the system's words ("Read-only file system", "Permission denied"); empty when nothing is in the
    // way. For telling the user why a save failed when its writer did not say (QSettings tells only that it could
    // not). Follows links.
    static QString whyUnwritable(const QString& path, bool folder = false);
};

} // namespace tavrin
