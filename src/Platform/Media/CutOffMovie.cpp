#include "Platform/Media/CutOffMovie.h"

#include "Support/AtomicFile.h"
#include "Support/Error.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace tavrin {

namespace {

constexpr qint64 kBoxHeader = 8; // 32-bit size, then the type
constexpr qint64 kLargeBoxHeader = 16; // size 1: a 64-bit size follows the type

FileError unreadable(const QString& path, const QString& why)
{
    return FileError(QStringLiteral("The recording could not be read."), QStringLiteral("%1: %2").arg(path, why));
}

} // namespace

qint64 trimCutOffMovie(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(path, file.errorString());
    const qint64 length = file.size();
    qint64 at = 0; // the start of the box being read
    bool first = true;
    while (at < length) {
        uchar header[kLargeBoxHeader];
        if (!file.seek(at))
            throw unreadable(path, file.errorString());
        const qint64 got = file.read(reinterpret_cast<char*>(header), kLargeBoxHeader);
        if (got < 0)
            throw unreadable(path, file.errorString());
        if (got < kBoxHeader)
            break; // the cut fell inside this box's header
        const bool mediaData = std::memcmp(header + 4, "mdat", 4) == 0;
        if (first && std::memcmp(header + 4, "ftyp", 4) != 0)
            return 0; // not an ISO movie
        first = false;
        quint64 size = qFromBigEndian<quint32>(header);
        if (size == 0)
            return 0; // the box runs to the end of the file by definition
        if (size == 1) {
            if (got < kLargeBoxHeader)
                break;
            size = qFromBigEndian<quint64>(header + kBoxHeader);
            if (size < quint64(kLargeBoxHeader))
                return 0; // boxes that do not add up: nothing is touched
        } else if (size < quint64(kBoxHeader)) {
            return 0;
        }
        if (size > quint64(length - at)) {
            if (mediaData)
                return 0; // read as far as it goes
            break;
        }
        at += qint64(size);
    }
    if (at >= length)
        return 0;
    file.close();
    // Shortened only as a regular file of the bundle itself, never through a link to a movie elsewhere.
    AtomicFile::truncate(path, at);
    return length - at;
}

} // namespace tavrin
