#include "Project/BundleFiles.h"

#include "Support/Error.h"
#include "Support/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

namespace tavrin {

namespace {

FileError copyError(const QString& item, const QString& reason)
{
    return FileError(QStringLiteral("Could not copy \u201c%1\u201d.").arg(QFileInfo(item).fileName()), reason);
}

// The home Trash is $XDG_DATA_HOME/Trash with its "files" and "info" folders. A program that trashes makes them
// when they are missing, the data home too on an account that has none yet; Qt 6.4 makes only "Trash" itself and
// gives up when the data home is missing.
void prepareHomeTrash()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return;
    BundleFiles::makeOwnFolders(dataHome + QStringLiteral("/Trash/files"));
    BundleFiles::makeOwnFolders(dataHome + QStringLiteral("/Trash/info"));
}

// File managers read the Path of a Trash record percent-encoded, as a URL's path is; Qt 6.4 writes it as it stands,
// so an item named with a space or a "%" would be put back elsewhere. The record of the item now at inTrash, which
// came from original, gets its Path encoded. A Path that is not the original's plain form (already encoded) stays.
void encodeTrashRecordPath(const QString& inTrash, const QString& original)
{
    const QFileInfo item(inTrash);
    QDir records(item.dir());
    if (!records.cdUp() || !records.cd(QStringLiteral("info")))
        return;
    const QString recordPath = records.filePath(item.fileName() + QStringLiteral(".trashinfo"));
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> lines = record.readAll().split('\n');
    record.close();
    // A record in the Trash of another mount names the item relative to that mount's top folder.
    const QByteArray source = QFile::encodeName(BundleFiles::standardized(original));
    bool changed = false;
    for (QByteArray& line : lines) {
        if (!line.startsWith("Path="))
            continue;
        const QByteArray path = line.mid(5);
        const QByteArray encoded = QUrl::toPercentEncoding(path, "/");
        if (encoded != path && (path == source || source.endsWith('/' + path))) {
            line = "Path=" + encoded;
            changed = true;
        }
    }
    if (!changed)
        return;
    QSaveFile rewritten(recordPath);
    if (!rewritten.open(QIODevice::WriteOnly) || rewritten.write(lines.join('\n')) < 0 || !rewritten.commit())
        qCWarning(log::library) << "Could not encode the path in the Trash record" << recordPath;
}

} // namespace

QString BundleFiles::standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString BundleFiles::resolved(const QString& path)
{
    const QString clean = standardized(path);
    QString head = clean;
    QStringList tail;
    for (;;) {
        const QString real = QFileInfo(head).canonicalFilePath();
        if (!real.isEmpty()) {
            tail.prepend(real);
            return QDir::cleanPath(tail.join(QLatin1Char('/')));
        }
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || head == QLatin1String("/"))
            return clean;
        tail.prepend(head.mid(slash + 1));
        head = slash == 0 ? QStringLiteral("/") : head.left(slash);
    }
}

bool BundleFiles::same(const QString& a, const QString& b)
{
    return standardized(a) == standardized(b) || resolved(a) == resolved(b);
}

bool BundleFiles::sameOrNested(const QString& a, const QString& b)
{
    const auto nested = [](const QString& x, const QString& y) {
        return x == y || x.startsWith(y + QLatin1Char('/')) || y.startsWith(x + QLatin1Char('/'));
    };
    return nested(standardized(a), standardized(b)) || nested(resolved(a), resolved(b));
}

QString BundleFiles::stem(const QString& bundle)
{
    return QFileInfo(standardized(bundle)).completeBaseName();
}

bool BundleFiles::isOccupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString BundleFiles::makeTemporarySibling(const QString& target)
{
    // The name is short and fixed in length, not the target's name with more added: any target name the file
    // system takes (up to 255 bytes) has a staging folder beside it.
    const QDir parent = QFileInfo(standardized(target)).dir();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".tavrin-save-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        // mkdir fails on a name that is taken, so a folder someone else made is never reused.
        if (parent.mkdir(name))
            return parent.absoluteFilePath(name);
        if (!parent.exists())
            break;
    }
    throw FileError(QStringLiteral("Could not create a folder in \u201c%1\u201d.").arg(parent.dirName()),
                    parent.absolutePath());
}

void BundleFiles::copyContents(const QString& from, const QString& to)
{
    // Items are placed by their path below the source; QDir gives that only between absolute paths (it hands a
    // relative item path back whole), so a source reached by a relative path is made absolute first.
    const QDir source(QFileInfo(from).absoluteFilePath());
    if (!source.exists())
        throw copyError(from, QStringLiteral("the folder does not exist"));
    const QDir target(to);
    QDirIterator it(source.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories); // links to folders are listed but not entered
    while (it.hasNext()) {
        const QString item = it.next();
        const QFileInfo info = it.fileInfo();
        const QString copy = target.filePath(source.relativeFilePath(item));
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), copy))
                throw copyError(item, QStringLiteral("the link could not be made"));
        } else if (info.isDir()) {
            if (!QDir().mkdir(copy))
                throw copyError(item, QStringLiteral("the folder could not be made"));
        } else {
            QFile file(item);
            // QFile::copy clones the data where the file system can (reflinks), else copies the bytes.
            if (!file.copy(copy))
                throw copyError(item, file.errorString());
        }
    }
}

void BundleFiles::removeOwnFolder(const QString& path)
{
    QDir(path).removeRecursively();
}

void BundleFiles::makeOwnFolders(const QString& path)
{
    QStringList missing;
    for (QString head = QDir::cleanPath(path); !isOccupied(head);) {
        missing.prepend(head);
        const QString parent = QFileInfo(head).path();
        if (parent == head)
            break;
        head = parent;
    }
    for (const QString& folder : missing)
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return;
}

bool BundleFiles::moveToTrash(const QString& path, QString* inTrash)
{
    // Qt 6.4.2: when the home Trash folder cannot be set up (a file in its place, say), QFile::moveToTrash
    // still moves the item, into "files/" under the working folder, and reports success with that relative
    // path. Such a move is undone and counts as a failure; the folders it made there go again.
    const QDir current = QDir::current();
    const bool hadFiles = isOccupied(current.filePath(QStringLiteral("files")));
    const bool hadInfo = isOccupied(current.filePath(QStringLiteral("info")));
    prepareHomeTrash();
    QString where;
    if (!QFile::moveToTrash(path, &where))
        return false;
    if (QFileInfo(where).isRelative()) {
        const QString stray = current.absoluteFilePath(where);
        if (!QDir().rename(stray, path))
            qCWarning(log::library) << "An item meant for the Trash was left at" << stray;
        QFile::remove(current.filePath(QStringLiteral("info/%1.trashinfo").arg(QFileInfo(stray).fileName())));
        if (!hadFiles)
            current.rmdir(QStringLiteral("files"));
        if (!hadInfo)
            current.rmdir(QStringLiteral("info"));
        return false;
    }
    encodeTrashRecordPath(where, path);
    if (inTrash)
        *inTrash = where;
    return true;
}

bool BundleFiles::restoreFromTrash(const QString& inTrash, const QString& path)
{
    if (isOccupied(path) || !QDir().rename(inTrash, path))
        return false;
    // The Trash keeps a record of every item in info/<name>.trashinfo beside files/<name>.
    const QFileInfo item(inTrash);
    QDir info(item.dir());
    if (info.cdUp() && info.cd(QStringLiteral("info")))
        QFile::remove(info.filePath(item.fileName() + QStringLiteral(".trashinfo")));
    return true;
}

} // namespace tavrin
