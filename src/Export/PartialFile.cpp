#include "Export/PartialFile.h"

#include "Support/FileNames.h"
#include "Support/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

namespace {

// The partial files the exports of this process are writing: each path as made, with its canonical path (links
// resolved), under which a folder listing finds it whatever spelling of the folder it was given.
struct Writing {
    std::mutex mutex;
    QHash<QString, QString> canonical;
};

Writing& writing()
{
    static Writing instance;
    return instance;
}

// The body of PartialFile::removeLeftovers, with the registry's lock held by the caller.
QStringList removeLeftoversLocked(const Writing& registry, const QString& folder)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    // Links are never followed or removed: an export never makes one.
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
    const QList<QString> busy = registry.canonical.values();
    for (const QFileInfo& entry : entries) {
        if (!PartialFile::isPartialName(entry.fileName()) || busy.contains(entry.canonicalFilePath()))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            removed << entry.fileName();
        else
            qCWarning(log::exporter) << "could not remove the partial export" << entry.absoluteFilePath();
    }
    return removed;
}

} // namespace

QString PartialFile::create(const QString& destination, QString* reason)
{
    const QFileInfo target(destination);
    const QString folder = target.absolutePath();
    // Held from the file's creation to its registration, so that no cleanup sees it unregistered.
    const std::lock_guard lock(writing().mutex);
    const QStringList removed = removeLeftoversLocked(writing(), folder);
    if (!removed.isEmpty())
        qCInfo(log::exporter) << "removed partial exports left in" << folder << removed;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString name = FileNames::fitted(QLatin1Char('.') + target.fileName(),
            QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            if (target.exists())
                QFile::setPermissions(path, QFile::permissions(destination));
            writing().canonical.insert(path, QFileInfo(path).canonicalFilePath());
            return path;
        }
        if (reason)
            *reason = file.errorString();
        if (!QFileInfo::exists(path))
            break; // not a name clash: the folder cannot take the file
    }
    return {};
}

void PartialFile::release(const QString& path)
{
    const std::lock_guard lock(writing().mutex);
    writing().canonical.remove(path);
}

namespace {

// Renames without ever replacing: false with errno EEXIST when the name is taken. A file system that cannot rename
// so is served by a hard link and the removal of the old name.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

QString PartialFile::moveIntoPlace(const QString& path, const QString& destination, bool replaces, QString* reason)
{
    const QByteArray from = QFile::encodeName(path);
    const auto failed = [reason](int code) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(code));
        return QString();
    };
    if (replaces) {
        if (std::rename(from.constData(), QFile::encodeName(destination).constData()) != 0)
            return failed(errno);
        return destination;
    }
    const QFileInfo target(destination);
    const QDir folder = target.dir();
    const QString tail = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    QString stem = target.suffix().isEmpty() ? target.fileName() : target.completeBaseName();
    qint64 number = 1;
    static const QRegularExpression numbered(QStringLiteral("^(.+) \\(([0-9]{1,9})\\)$"));
    if (const QRegularExpressionMatch match = numbered.match(stem); match.hasMatch()) {
        stem = match.captured(1);
        number = match.captured(2).toLongLong();
    }
    QString candidate = folder.filePath(target.fileName());
    for (int attempt = 0; attempt < 10000; ++attempt) {
        if (renameNoReplace(from, QFile::encodeName(candidate)))
            return candidate;
        if (errno != EEXIST)
            return failed(errno);
        ++number;
        candidate = folder.filePath(FileNames::fitted(stem, QStringLiteral(" (%1)").arg(number) + tail));
    }
    return failed(EEXIST);
}

bool PartialFile::isPartialName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.part$"), QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(fileName).hasMatch();
}

QStringList PartialFile::removeLeftovers(const QString& folder)
{
    const std::lock_guard lock(writing().mutex);
    return removeLeftoversLocked(writing(), folder);
}

} // namespace tavrin
