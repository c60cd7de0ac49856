#include "Project/BundleFiles.h"

#include "Support/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace tavrin {

namespace {

FileError copyError(const QString& item, const QString& reason)
{
    return FileError(QStringLiteral("Could not copy \u201c%1\u201d.").arg(QFileInfo(item).fileName()), reason);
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

} // namespace tavrin
