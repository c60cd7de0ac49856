/*
 * Holds one process-wide folder override behind a mutex; relocate() may replace it until the first
 * claim() freezes it, set or not.
 */
#include "Project/DefaultRecordingsFolder.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace tavrin {

namespace {

std::mutex g_lock;
std::optional<QString> g_folder;
bool g_claimed = false;

} // namespace

bool DefaultRecordingsFolder::relocate(const QString& folder)
{
    const std::lock_guard lock(g_lock);
    if (g_claimed)
        return false;
    g_folder = folder;
    return true;
}

std::optional<QString> DefaultRecordingsFolder::claim()
{
    const std::lock_guard lock(g_lock);
    // Set under the same lock as the read, so a concurrent relocate() either shows in this answer
    // or is refused.
    g_claimed = true;
    return g_folder;
}

QString DefaultRecordingsFolder::users()
{
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // An empty base would make the result relative to the working directory.
    if (videos.isEmpty())
        videos = QDir::home().filePath(QStringLiteral("Videos"));
    return QDir(videos).filePath(QStringLiteral("Tavrin"));
}

} // namespace tavrin
