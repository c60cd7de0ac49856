#include "Export/PartialFile.h"

#include "Support/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <mutex>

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
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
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
