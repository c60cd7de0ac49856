/*
 * Saves, duplicates and shortens files and makes folders without going through a symbolic link at
 * the final name. The methods write, keepAs and truncate look at the name through an O_PATH
 * descriptor and let refusalOf judge what fstat reports; makeFolder looks the same way but judges
 * the kind itself. What the system reports as failed leaves through cannot, a thing of the wrong
 * kind through refuse, both as FileError. No state is kept between calls.
 */
#include "Support/AtomicFile.h"

#include "Support/Descriptor.h"
#include "Support/Error.h"
#include "Support/FileNames.h"
#include "Support/InputFile.h"
#include "Support/Log.h"
#include "Support/PlainText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavrin {

namespace {

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Reads errno, so it must run before any other call that may change it.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void cannot(const char* verb, const QString& path, const QString& reason)
{
    throw FileError(QStringLiteral("Could not %1 \u201c%2\u201d.").arg(QLatin1String(verb), nameOf(path)), reason);
}

[[noreturn]] void refuse(const char* verb, const QString& path, const QString& why)
{
    qCWarning(log::app).noquote() << "Did not" << verb << PlainText::oneLine(path) << "-" << PlainText::oneLine(why)
                                  << "- it is left as it is";
    // The path goes in as the detail, not a system reason: systemSaid drops an absolute path, so
    // an alert does not repeat it.
    throw FileError(
        QStringLiteral("Could not %1 \u201c%2\u201d: %3.").arg(QLatin1String(verb), nameOf(path), why), path);
}

// Expects info from a descriptor opened by openName; a stat that follows links would never report
// S_ISLNK.
std::optional<QString> refusalOf(const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("it is not a regular file");
    return std::nullopt;
}

// The name itself, never what a link leads to: O_PATH with O_NOFOLLOW opens a link as the link, and opens a
// FIFO or a device without any effect on it. -1 with errno ENOENT when there is nothing of that name.
int openName(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

bool writeAll(int fd, const char* data, qint64 size)
{
    // One write may take only part of the data: of 10 bytes with 4 written, data moves on by 4 and
    // the remaining 6 go in the next round.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since going round again without progress might never end.
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

std::optional<QString> AtomicFile::refusal(const QString& path)
{
    const Descriptor name(openName(path));
    if (name.get() < 0) {
        // A missing name is no refusal: a save may create it.
        if (errno == ENOENT)
            return std::nullopt;
        cannot("save", path, systemReason());
    }
    struct stat info { };
    if (::fstat(name.get(), &info) != 0)
        cannot("save", path, systemReason());
    return refusalOf(info);
}

void AtomicFile::write(const QString& path, const QByteArray& bytes)
{
    const Descriptor name(openName(path));
    if (name.get() < 0 && errno != ENOENT)
        cannot("save", path, systemReason());
    // Stays zeroed for a new file; its mode is read below only when the name was opened.
    struct stat existing { };
    if (name.get() >= 0) {
        if (::fstat(name.get(), &existing) != 0)
            cannot("save", path, systemReason());
        if (const std::optional<QString> why = refusalOf(existing))
            refuse("save", path, *why);
    }

    // A fresh hidden sibling, made exclusively (never through anything already of that name).
    const QFileInfo info(path);
    QByteArray temporary;
    int fd = -1;
    // A new random number is drawn for each attempt: for “Shot.png” and 255 the sibling is
    // “.Shot.png.000000ff.tmp”. It lies in the target's own folder because rename cannot cross
    // file systems.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Cut to fit, so that a name of the longest length the file system takes can still be written.
        temporary = QFile::encodeName(info.path()) + '/'
            + QFile::encodeName(FileNames::fitted(QLatin1Char('.') + info.fileName(),
                QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is worth another attempt; after 16 of them EEXIST is the reason
        // reported.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        cannot("save", path, systemReason());
    Descriptor file(fd);
    // The replacement keeps the permissions of the file it replaces; a new file gets the umask's.
    const bool written = (name.get() < 0 || ::fchmod(file.get(), existing.st_mode & 0777) == 0)
        && writeAll(file.get(), bytes.constData(), bytes.size()) && ::fdatasync(file.get()) == 0
        && file.close() == 0;
    // The rename replaces the name, never what it may lead to: should a link have taken the name since the look
    // above, the link goes and its target stays as it is.
    if (!written || std::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // Taken before unlink, which may overwrite errno.
        const QString reason = systemReason();
        ::unlink(temporary.constData());
        cannot("save", path, reason);
    }
}

bool AtomicFile::keepAs(const QString& path, const QString& copy, const QByteArray& bytes)
{
    // A missing path passes this check and fails at link() with ENOENT, which the fallback below
    // does not accept.
    if (const std::optional<QString> why = refusal(path))
        refuse("keep", path, *why);
    const QByteArray target = QFile::encodeName(copy);
    // link() never follows or replaces what has the new name.
    if (::link(QFile::encodeName(path).constData(), target.constData()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // These errors mean that a hard link cannot be made here, for instance across file systems or
    // past the link limit, while a plain copy may still work.
    if (errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != EMLINK)
        cannot("save", copy, systemReason());
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        cannot("save", copy, systemReason());
    }
    Descriptor file(fd);
    if (!writeAll(file.get(), bytes.constData(), bytes.size()) || ::fdatasync(file.get()) != 0 || file.close() != 0) {
        const QString reason = systemReason();
        ::unlink(target.constData());
        cannot("save", copy, reason);
    }
    return true;
}

void AtomicFile::makeFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // EEXIST passes for anything of that name, so its kind is checked below. ENOENT means that a
    // parent is missing, which mkpath then makes along with the folder.
    const bool made = ::mkdir(name.constData(), 0777) == 0 || errno == EEXIST
        || (errno == ENOENT && QDir().mkpath(path));
    if (!made)
        cannot("create the folder", path, systemReason());
    const Descriptor folder(openName(path));
    struct stat info { };
    if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0)
        cannot("create the folder", path, systemReason());
    if (S_ISLNK(info.st_mode))
        refuse("save into", path, QStringLiteral("it is a symbolic link"));
    if (!S_ISDIR(info.st_mode))
        refuse("save into", path, QStringLiteral("it is not a folder"));
}

QByteArray AtomicFile::read(const QString& path)
{
    return InputFile::read(path, InputFile::kDocumentBytes);
}

void AtomicFile::truncate(const QString& path, qint64 length)
{
    const Descriptor name(openName(path));
    // Unlike in write(), a missing name is a failure, as there is nothing to shorten.
    if (name.get() < 0)
        cannot("shorten", path, systemReason());
    struct stat info { };
    if (::fstat(name.get(), &info) != 0)
        cannot("shorten", path, systemReason());
    if (const std::optional<QString> why = refusalOf(info))
        refuse("shorten", path, *why);
    // Opened for writing through the checked descriptor itself, so the file shortened is the one looked at.
    const QByteArray reopened = "/proc/self/fd/" + QByteArray::number(name.get());
    // An O_PATH descriptor cannot be given to ftruncate, hence this second one; name must stay
    // open until it is made.
    const Descriptor file(::open(reopened.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0 || ::ftruncate(file.get(), length) != 0)
        cannot("shorten", path, systemReason());
}

bool AtomicFile::mayHandOver(const QString& path)
{
    if (path.isEmpty())
        return false;
    try {
        return !refusal(path);
    } catch (const FileError&) {
        return false;
    }
}

// Climbs from path to the nearest name that exists and judges that one. With only /a present,
// /a/b/c.txt climbs to /a/b and then /a, which must be a folder open to new entries.
QString AtomicFile::whyUnwritable(const QString& path, bool folder)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat info { };
    while (::stat(QFile::encodeName(existing).constData(), &info) != 0) {
        // ENOTDIR means a file stands where a folder should be; climbing on reaches that file,
        // which is then named in the answer.
        if (errno != ENOENT && errno != ENOTDIR)
            return systemReason();
        const QString above = QFileInfo(existing).absolutePath();
        // The root is its own parent, so this ends the climb.
        if (above == existing)
            return systemReason();
        existing = above;
    }
    const bool isPath = existing == QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!S_ISDIR(info.st_mode) && (folder || !isPath))
        return isPath ? QStringLiteral("a file of that name is in its place")
                      : QStringLiteral("\u201c%1\u201d is a file, not a folder").arg(existing);
    // Making an entry in a folder takes search permission as well as write permission.
    if (::access(QFile::encodeName(existing).constData(), isPath ? W_OK : W_OK | X_OK) != 0)
        return systemReason();
    return {};
}

} // namespace tavrin
