/*
 * Opens and reads files under a size limit, reporting each refusal as a FileError that names the
 * file without its folder. open() checks the opened descriptor before wrapping it in a QFile, and
 * read() hands that QFile to readRest(), which applies the limit again to the bytes that really
 * arrive, because a file can grow between the two steps.
 */
#include "Support/InputFile.h"

#include "Support/Error.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

[[noreturn]] void cannotRead(const QString& path, const QString& reason)
{
    throw FileError(QStringLiteral("Could not read \u201c%1\u201d.").arg(nameOf(path)), reason);
}

// Uses a larger unit only when it divides evenly, so the stated limit is exact: 67108864 gives "64
// MB", while 1572864 (one and a half times kMiB) gives "1572864 bytes".
QString sizeText(qint64 bytes)
{
    if (bytes >= InputFile::kGiB && bytes % InputFile::kGiB == 0)
        return QStringLiteral("%1 GB").arg(bytes / InputFile::kGiB);
    if (bytes >= InputFile::kMiB && bytes % InputFile::kMiB == 0)
        return QStringLiteral("%1 MB").arg(bytes / InputFile::kMiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

[[noreturn]] void tooLarge(const QString& path, qint64 maxBytes)
{
    throw FileError(
        QStringLiteral("Could not read \u201c%1\u201d: it is larger than %2.").arg(nameOf(path), sizeText(maxBytes)),
        path);
}

} // namespace

std::unique_ptr<QFile> InputFile::open(const QString& path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It makes no difference to reading
    // a regular file, which is all that is read here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        cannotRead(path, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError(
            QStringLiteral("Could not read \u201c%1\u201d: it is not a regular file.").arg(nameOf(path)), path);
    }
    if (info.st_size > maxBytes) {
        ::close(fd);
        tooLarge(path, maxBytes);
    }
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle passes the descriptor to the QFile. Until this succeeds it belongs to this
    // function, so each failure path closes it by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cannotRead(path, file->errorString());
    }
    return file;
}

QByteArray InputFile::read(const QString& path, qint64 maxBytes)
{
    const std::unique_ptr<QFile> file = open(path, maxBytes);
    return readRest(*file, path, maxBytes);
}

QByteArray InputFile::readRest(QFile& file, const QString& path, qint64 maxBytes)
{
    // One byte beyond the limit tells a file that grew since it was measured.
    QByteArray bytes = file.read(std::clamp<qint64>(file.size() - file.pos(), 0, maxBytes) + 1);
    if (file.error() != QFileDevice::NoError)
        cannotRead(path, file.errorString());
    // With a limit of 100 and 40 bytes left, the first read asks for 41. If the file has grown,
    // the loop goes on until the end or until 101 bytes are held, which is enough to refuse it.
    while (bytes.size() <= maxBytes && !file.atEnd()) {
        const QByteArray more = file.read(maxBytes + 1 - bytes.size());
        if (file.error() != QFileDevice::NoError)
            cannotRead(path, file.errorString());
        // An empty read without an error would otherwise repeat for as long as atEnd() stays
        // false.
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (bytes.size() > maxBytes)
        tooLarge(path, maxBytes);
    return bytes;
}

} // namespace tavrin
