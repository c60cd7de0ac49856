#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace tavrin {

// Reading files that anyone could have put in the program's way: a bundle or a settings folder may hold a FIFO,
// a device or a link to one under any name, and a file of any size. Every reader of such a file opens it here:
// the file is opened without blocking, and only when the opened file (not the path, which could change meanwhile)
// is a regular file within the size limit of its kind is it handed on. A link is followed; what counts is what
// it leads to.
class InputFile {
public:
    // The largest file of each kind the program reads, generous for anything a real project holds.
    static constexpr qint64 kKiB = 1024;
    static constexpr qint64 kMiB = 1024 * kKiB;
    static constexpr qint64 kGiB = 1024 * kMiB;
    // A note of a few keys (the export note).
    static constexpr qint64 kNoteBytes = kMiB;
    // A document of records: a manifest, an autosave record, a library index. A long edit with thousands of
    // annotations and captions takes a few megabytes.
    static constexpr qint64 kDocumentBytes = 64 * kMiB;
    // A recorded event log (cursor.json): an hour of continuous pointer movement takes about 50 MB, so this holds
    // some twenty hours of it.
    static constexpr qint64 kEventLogBytes = kGiB;
    // A picture file (annotation images, logos, backgrounds, stickers).
    static constexpr qint64 kPictureBytes = 256 * kMiB;
    // A movie or sound file, which is read as a stream and never held whole: ten hours of 8K video at a high
    // bit rate still fit many times.
    static constexpr qint64 kMediaBytes = 4096 * kGiB;

    // Opens path for reading. Throws FileError when it cannot be opened ("Could not read “name”.", the system's
    // reason as detail), is not a regular file ("Could not read “name”: it is not a regular file.") or is larger
    // than maxBytes ("Could not read “name”: it is larger than 64 MB."). Never blocks on a FIFO or device.
    static std::unique_ptr<QFile> open(const QString& path, qint64 maxBytes);

    // Reads the whole file opened as open() does, at most maxBytes of it: a file that grew past the limit since it
    // was opened is refused as too large. Throws FileError as open() does, and on a read error.
    static QByteArray read(const QString& path, qint64 maxBytes);
    // Reads the rest of a file opened by open(), at most maxBytes of it; path names it in the errors. Throws
    // FileError as read() does.
    static QByteArray readRest(QFile& file, const QString& path, qint64 maxBytes);
};

} // namespace tavrin
