#include "Project/RecentProjects.h"

#include "Project/BundleFiles.h"
#include "Support/FileLock.h"
#include "Support/Log.h"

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

std::unique_ptr<FileLock> RecentProjects::lock() const
{
    if (m_settingsFile.isEmpty())
        return nullptr;
    std::unique_ptr<FileLock> held = FileLock::acquireLockFile(m_settingsFile + QStringLiteral(".recent.lock"), true);
    if (!held)
        qCWarning(log::library).noquote() << QStringLiteral("changing the recent projects without their lock");
    return held;
}

void RecentProjects::add(const QString& bundle) const
{
    const QString path = BundleFiles::standardized(bundle);
    const std::unique_ptr<FileLock> held = lock();
    QStringList paths = stored();
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > limit)
        paths.removeLast();
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(QLatin1String(key), paths);
    settings.sync();
}

void RecentProjects::clear() const
{
    const std::unique_ptr<FileLock> held = lock();
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.remove(QLatin1String(key));
    settings.sync();
}

} // namespace tavrin
