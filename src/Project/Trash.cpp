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

// What is wrong with where, the place a step of the move failed at, in words a person reads; the system's own
// words only for a failure without words of ours.
QString reasonAt(const QString& where, int error)
{
    const QString place = QDir::toNativeSeparators(where);
    switch (error) {
    case ENOTDIR:
        return QStringLiteral("%1 is not a folder").arg(place);
    case ENOENT: {
        struct stat there { };
        if (::lstat(QFile::encodeName(where).constData(), &there) == 0 && S_ISLNK(there.st_mode))
            return QStringLiteral("%1 is a link to something that is not there").arg(place);
        return QStringLiteral("%1 is not there").arg(place);
    }
    case EACCES:
        return QStringLiteral("Tavrin is not allowed to write in %1").arg(place);
    case EPERM:
        return QStringLiteral("%1 belongs to another user").arg(place);
    case ELOOP:
        return QStringLiteral("%1 is a link, not a folder").arg(place);
    case EROFS:
        return QStringLiteral("%1 is on a disk that can only be read").arg(place);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk of %1 is full").arg(place);
    default:
        return QStringLiteral("%1 could not be used (%2)").arg(place, QString::fromLocal8Bit(::strerror(error)));
    }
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

// A record of an item whose Path (already percent-encoded) is encodedPath.
QByteArray record(const QByteArray& encodedPath)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + encodedPath + QByteArrayLiteral("\nDeletionDate=")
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

namespace {

// The item's path with every link above it followed: where it really is on its drive. The item itself, when a
// link, is not followed (it is what moves).
QString realPath(const QString& item)
{
    const QFileInfo info(item);
    return QDir::cleanPath(BundleFiles::resolved(info.path()) + QLatin1Char('/') + info.fileName());
}

// The top folder (the mount point) of the file system that holds the item at its real path: the highest folder
// above it on the same device. Walked along a link's path instead, a recordings folder linked onto another drive
// would pass for that drive's top.
QString topFolder(const QString& realItem, dev_t device)
{
    QString top = QFileInfo(realItem).path();
    for (;;) {
        const QString parent = QFileInfo(top).path();
        struct stat there { };
        if (parent == top || ::stat(QFile::encodeName(parent).constData(), &there) != 0 || there.st_dev != device)
            return top;
        top = parent;
    }
}

// The Trash of the drive whose top folder is top: top/.Trash/<uid> where the drive has a shared ".Trash" (a real
// folder with the sticky bit), top/.Trash-<uid> otherwise.
QString driveTrash(const QString& top)
{
    const QString uid = QString::number(::getuid());
    const QString shared = (top == QLatin1String("/") ? QString() : top) + QStringLiteral("/.Trash");
    struct stat there { };
    if (::lstat(QFile::encodeName(shared).constData(), &there) == 0 && S_ISDIR(there.st_mode)
        && (there.st_mode & S_ISVTX))
        return shared + QLatin1Char('/') + uid;
    return (top == QLatin1String("/") ? QString() : top) + QStringLiteral("/.Trash-") + uid;
}

// Opens the folder at path when it is a real folder of the user's own (a link in its place is never followed).
int openOwnFolder(int at, const char* name)
{
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat there { };
    if (fd >= 0 && (::fstat(fd, &there) != 0 || there.st_uid != ::geteuid())) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

} // namespace

Trash::Outcome Trash::move(const QString& path)
{
    const QString item = BundleFiles::standardized(path);
    QString trash = folder();
    const auto refuse = [&](const QString& reason) {
        qCWarning(log::library).noquote() << "Not moved to the Trash:" << item << "-" << reason;
        return Outcome { {}, Refusal { item, trash, reason } };
    };
    if (trash.isEmpty())
        return refuse(QStringLiteral("there is no home folder for it"));

    const QByteArray from = QFile::encodeName(item);
    struct stat itemStat { };
    if (::lstat(from.constData(), &itemStat) != 0)
        return refuse(reasonAt(item, errno));
    // A program that trashes makes the home Trash's folders when they are missing, the data home too on an
    // account that has none yet.
    BundleFiles::makeOwnFolders(trash + QStringLiteral("/files"));
    BundleFiles::makeOwnFolders(trash + QStringLiteral("/info"));
    struct stat homeStat { };
    const bool homeKnown = ::stat(QFile::encodeName(trash + QStringLiteral("/files")).constData(), &homeStat) == 0;
    // An item on another drive goes to that drive's own Trash, as file managers keep it: moving it to the home
    // Trash would mean copying it.
    QByteArray recordedPath = encodedPath(item);
    const bool onDrive = homeKnown && homeStat.st_dev != itemStat.st_dev;
    if (onDrive) {
        const QString real = realPath(item);
        const QString top = topFolder(real, itemStat.st_dev);
        trash = driveTrash(top);
        const QByteArray trashName = QFile::encodeName(trash);
        if (::mkdir(trashName.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(reasonAt(trash, errno));
        const QString relative = QDir(top).relativeFilePath(real);
        recordedPath = QUrl::toPercentEncoding(QFile::encodeName(relative), "/");
    }
    // A drive's Trash is shared ground: only real folders of the user's own are used there. The home Trash is the
    // user's, links and all.
    const auto open = [onDrive](int at, const char* name) {
        return onDrive ? openOwnFolder(at, name) : ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    const Descriptor top(open(AT_FDCWD, QFile::encodeName(trash).constData()));
    if (!top.isOpen())
        return refuse(reasonAt(trash, errno));
    const QString filesFolder = trash + QStringLiteral("/files");
    const QString infoFolder = trash + QStringLiteral("/info");
    for (const char* sub : { "files", "info" })
        if (onDrive && ::mkdirat(top.get(), sub, 0700) != 0 && errno != EEXIST)
            return refuse(reasonAt(trash + QLatin1Char('/') + QLatin1String(sub), errno));
    const Descriptor files(open(top.get(), "files"));
    if (!files.isOpen())
        return refuse(reasonAt(filesFolder, errno));
    const Descriptor info(open(top.get(), "info"));
    if (!info.isOpen())
        return refuse(reasonAt(infoFolder, errno));

    struct stat filesStat { };
    if (::fstat(files.get(), &filesStat) != 0)
        return refuse(reasonAt(filesFolder, errno));
    const QString otherDrive
        = QStringLiteral("it is on another drive, and the Trash takes only items of its own drive");
    if (itemStat.st_dev != filesStat.st_dev)
        return refuse(otherDrive);

    const QString name = QFileInfo(item).fileName();
    const QByteArray contents = record(recordedPath);
    for (int n = 1; n <= maximumNames; ++n) {
        const QByteArray candidate = trashName(name, n);
        const QByteArray recordName = candidate + recordSuffix;
        // The record comes first and claims the name: a name whose record exists is another item's.
        Descriptor fd(
            ::openat(info.get(), recordName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isOpen()) {
            if (errno == EEXIST)
                continue;
            return refuse(reasonAt(infoFolder, errno));
        }
        const bool written = writeAll(fd.get(), contents);
        int failure = written ? 0 : errno;
        if (fd.close() != 0 && written)
            failure = errno;
        const QString& failedIn = failure ? infoFolder : filesFolder;
        if (failure == 0)
            failure = renameIntoFolder(from, files.get(), candidate);
        if (failure == 0)
            return Outcome { trash + QStringLiteral("/files/") + QFile::decodeName(candidate), std::nullopt };
        ::unlinkat(info.get(), recordName.constData(), 0);
        if (failure == EEXIST) // an item without a record holds the name
            continue;
        return refuse(failure == EXDEV ? otherDrive : reasonAt(failedIn, failure));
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
