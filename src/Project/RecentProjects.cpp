#include "Project/RecentProjects.h"

#include "Project/BundleFiles.h"

#include <QFileInfo>
#include <QSettings>

namespace tavrin {

RecentProjects::RecentProjects(QString settingsFile)
    : m_settingsFile(std::move(settingsFile))
{
}

QStringList RecentProjects::stored() const
{
    const QVariant value = QSettings(m_settingsFile, QSettings::IniFormat).value(QLatin1String(key));
    // The INI form stores a list of one path as a plain text; anything else stored there is no list.
    if (value.typeId() == QMetaType::QString)
        return value.toString().isEmpty() ? QStringList() : QStringList{value.toString()};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    return {};
}

QStringList RecentProjects::urls() const
{
    QStringList existing;
    for (const QString& path : stored()) {
        // Only absolute paths are stored; anything else would depend on the working folder.
        if (QFileInfo(path).isAbsolute() && QFileInfo::exists(path))
            existing.append(path);
    }
    return existing;
}

void RecentProjects::add(const QString& bundle) const
{
    const QString path = BundleFiles::standardized(bundle);
    QStringList paths = stored();
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > limit)
        paths.removeLast();
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(QLatin1String(key), paths);
    settings.sync();
}

} // namespace tavrin
