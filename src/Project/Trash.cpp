#include "Project/Trash.h"

#include "Project/BundleFiles.h"
#include "Support/Descriptor.h"
#include "Support/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

const QByteArray recordSuffix = QByteArrayLiteral(".trashinfo");

QString systemReason(int error)
{
    return QString::fromLocal8Bit(::strerror(error));
}

// The name of the n-th try (from 1) for an item called name: the name itself, then "Demo.2.tavrin",
// "Demo.3.tavrin", … (the number before the extension, so the Trash still shows what kind of item it is). Cut
// short, at a whole character, so that its record's name fits in a file name.
QByteArray trashName(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString number = n == 1 ? QString() : QLatin1Char('.') + QString::number(n);
    const auto encoded = [&] { return QFile::encodeName(stem + number + extension); };
    const qsizetype room = BundleFiles::maximumNameBytes - recordSuffix.size();
    while (encoded().size() > room && !stem.isEmpty()) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return encoded();
}

QByteArray record(const QString& path)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + Trash::encodedPath(path) + QByteArrayLiteral("\nDeletionDate=")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

// Renames from into the folder at to as name, never over an item already there: EEXIST when name is taken.
int renameIntoFolder(const QByteArray& from, int folder, const QByteArray& name)
{
    if (::renameat2(AT_FDCWD, from.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot refuse to replace: look first.
    struct stat there { };
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(AT_FDCWD, from.constData(), folder, name.constData()) == 0 ? 0 : errno;
}

} // namespace

QString Trash::Refusal::sentence() const
{
    return QStringLiteral("The Trash at %1 could not take \u201c%2\u201d: %3.")
        .arg(QDir::toNativeSeparators(trash), QDir::toNativeSeparators(item), reason);
}

QString Trash::folder()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return dataHome.isEmpty() ? QString() : dataHome + QStringLiteral("/Trash");
}

QByteArray Trash::encodedPath(const QString& path)
{
    return QUrl::toPercentEncoding(QFile::encodeName(BundleFiles::standardized(path)), "/");
}

Trash::Outcome Trash::move(const QString& path)
{
    const QString item = BundleFiles::standardized(path);
    const QString trash = folder();
    const auto refuse = [&](const QString& reason) {
        qCWarning(log::library).noquote() << "Not moved to the Trash:" << item << "-" << reason;
        return Outcome { {}, Refusal { item, trash, reason } };
    };
    if (trash.isEmpty())
        return refuse(QStringLiteral("there is no home folder for it"));

    // A program that trashes makes the home Trash's folders when they are missing, the data home too on an
    // account that has none yet.
    BundleFiles::makeOwnFolders(trash + QStringLiteral("/files"));
    BundleFiles::makeOwnFolders(trash + QStringLiteral("/info"));
    const Descriptor top(::open(QFile::encodeName(trash).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isOpen())
        return refuse(systemReason(errno));
    const Descriptor files(::openat(top.get(), "files", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!files.isOpen())
        return refuse(systemReason(errno));
    const Descriptor info(::openat(top.get(), "info", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!info.isOpen())
        return refuse(systemReason(errno));

    const QByteArray from = QFile::encodeName(item);
    struct stat itemStat { };
    struct stat filesStat { };
    if (::lstat(from.constData(), &itemStat) != 0)
        return refuse(systemReason(errno));
    if (::fstat(files.get(), &filesStat) != 0)
        return refuse(systemReason(errno));
    const QString otherDrive
        = QStringLiteral("it is on another drive, and the Trash takes only items of its own drive");
    if (itemStat.st_dev != filesStat.st_dev)
        return refuse(otherDrive);

    const QString name = QFileInfo(item).fileName();
    const QByteArray contents = record(item);
    for (int n = 1; n <= maximumNames; ++n) {
        const QByteArray candidate = trashName(name, n);
        const QByteArray recordName = candidate + recordSuffix;
        // The record comes first and claims the name: a name whose record exists is another item's.
        Descriptor fd(
            ::openat(info.get(), recordName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isOpen()) {
            if (errno == EEXIST)
                continue;
            return refuse(systemReason(errno));
        }
        const bool written = writeAll(fd.get(), contents);
        int failure = written ? 0 : errno;
        if (fd.close() != 0 && written)
            failure = errno;
        if (failure == 0)
            failure = renameIntoFolder(from, files.get(), candidate);
        if (failure == 0)
            return Outcome { trash + QStringLiteral("/files/") + QFile::decodeName(candidate), std::nullopt };
        ::unlinkat(info.get(), recordName.constData(), 0);
        if (failure == EEXIST) // an item without a record holds the name
            continue;
        return refuse(failure == EXDEV ? otherDrive : systemReason(failure));
    }
    return refuse(QStringLiteral("it holds too many items of that name"));
}

bool Trash::restore(const QString& inTrash, const QString& path)
{
    if (BundleFiles::isOccupied(path) || !QDir().rename(inTrash, path))
        return false;
    const QFileInfo item(inTrash);
    QDir info(item.dir());
    if (info.cdUp() && info.cd(QStringLiteral("info")))
        QFile::remove(info.filePath(item.fileName() + QString::fromLatin1(recordSuffix)));
    return true;
}

} // namespace tavrin
