/*
 * Looks the folder up on each call and caches nothing; only makeExportDirectory() creates
 * anything, and it ignores whether mkpath() succeeded.
 */
#include "Export/ExportFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace tavrin {

QString exportDirectory()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads;
    return QDir::home().filePath(QStringLiteral("Downloads"));
}

QString makeExportDirectory()
{
    const QString folder = exportDirectory();
    QDir().mkpath(folder);
    return folder;
}

} // namespace tavrin
