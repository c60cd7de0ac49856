/*
 * Keeps one process-wide hash of paths to entries, its mutex held for each insert, removal and
 * lookup.
 */
#include "Support/PendingPictureFiles.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace tavrin::PendingPictureFiles {

namespace {

struct Table {
    QMutex mutex;
    QHash<QString, Entry> entries;
};

Table& table()
{
    static Table shared;
    return shared;
}

} // namespace

void hold(const QString& path, const QImage& picture, const QFuture<QByteArray>& written)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    // A path already held has its entry replaced, so a single release drops it.
    t.entries.insert(path, Entry { picture, written });
}

void release(const QString& path)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    t.entries.remove(path);
}

std::optional<Entry> find(const QString& path)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.entries.constFind(path);
    if (found == t.entries.constEnd())
        return std::nullopt;
    // Copied out under the lock, so a release right after leaves the caller's entry intact.
    return *found;
}

} // namespace tavrin::PendingPictureFiles
