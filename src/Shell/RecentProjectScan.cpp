#include "Shell/RecentProjectScan.h"

#include "Project/RecordingProject.h"
#include "Shell/Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tavrin {

QStringList scanRecentProjects(const QString& folder, int limit)
{
    if (limit <= 0)
        return {};
    // Only folders are bundles: a plain file of that name would only fail to open. Hidden entries are left
    // out because QDir::Hidden is not asked for.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    struct Found {
        QString path;
        QDateTime modified;
    };
    std::vector<Found> bundles;
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == QLatin1String(RecordingProject::bundleExtension))
            bundles.push_back({entry.absoluteFilePath(), entry.lastModified()});
    }
    // An invalid date sorts last; equal dates keep the name order.
    std::stable_sort(bundles.begin(), bundles.end(), [](const Found& a, const Found& b) {
        if (!a.modified.isValid() || !b.modified.isValid())
            return a.modified.isValid() && !b.modified.isValid();
        return a.modified > b.modified;
    });
    QStringList paths;
    for (size_t i = 0; i < bundles.size() && paths.size() < limit; ++i)
        paths.append(bundles[i].path);
    return paths;
}

QStringList scanRecentProjects(int limit)
{
    return scanRecentProjects(Preferences::shared().recordingsFolder(), limit);
}

} // namespace tavrin
