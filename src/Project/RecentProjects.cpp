#include "Project/RecentProjects.h"

#include "Project/BundleFiles.h"
#include "Support/FileLock.h"
#include "Support/Log.h"
#include "Support/SaveTrouble.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <map>
#include <set>
#include <vector>

namespace tavrin {

namespace {

// A change of a list that waits for its lock: a path put in front or taken out, or the list emptied.
struct WaitingChange {
    enum class Kind { add, forget, clear };
    Kind kind = Kind::add;
    QString path;
};

// The waiting changes of each list by its settings file, in the order made, and the lists with a later attempt
// scheduled. Main thread.
struct Waiting {
    std::map<QString, std::vector<WaitingChange>> changes;
    std::set<QString> scheduled;
};

Waiting& waiting()
{
    static Waiting* shared = new Waiting; // lives for the whole process
    return *shared;
}

QStringList applied(QStringList paths, const std::vector<WaitingChange>& changes)
{
    for (const WaitingChange& change : changes) {
        if (change.kind == WaitingChange::Kind::clear) {
            paths.clear();
            continue;
        }
        paths.removeAll(change.path);
        if (change.kind == WaitingChange::Kind::forget)
            continue;
        paths.prepend(change.path);
        while (paths.size() > RecentProjects::limit)
            paths.removeLast();
    }
    return paths;
}

} // namespace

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
    for (const QString& path : current()) {
        // Only absolute paths are stored; anything else would depend on the working folder.
        if (QFileInfo(path).isAbsolute() && QFileInfo::exists(path))
            existing.append(path);
    }
    return existing;
}

QStringList RecentProjects::current() const
{
    const auto found = waiting().changes.find(m_settingsFile);
    return found == waiting().changes.end() ? stored() : applied(stored(), found->second);
}

void RecentProjects::writeWaiting(int waitMs) const
{
    Waiting& all = waiting();
    if (!all.changes.contains(m_settingsFile))
        return;
    const QString lockPath = m_settingsFile + QStringLiteral(".recent.lock");
    bool busy = false;
    QString why;
    std::unique_ptr<FileLock> held;
    if (!m_settingsFile.isEmpty()) {
        // The lock file lives beside the settings file, whose folder a fresh account does not have yet.
        QDir().mkpath(QFileInfo(m_settingsFile).absolutePath());
        held = FileLock::acquireLockFile(lockPath, waitMs, &busy, &why);
    }
    if (busy) {
        SaveTrouble::tell(QStringLiteral("Another program is using the list of recent projects (its lock file "
                                         "\u201c%1\u201d is held). Tavrin saves your change once the list is free; if "
                                         "Tavrin quits before then, the change is lost.")
                              .arg(lockPath));
        if (QCoreApplication::instance() && all.scheduled.insert(m_settingsFile).second) {
            const QString file = m_settingsFile;
            QTimer::singleShot(retryMs, QCoreApplication::instance(), [file] {
                waiting().scheduled.erase(file);
                // The window stays responsive while the other process holds on.
                RecentProjects(file).writeWaiting(0);
            });
        }
        return;
    }
    if (!held && !m_settingsFile.isEmpty())
        qCWarning(log::library).noquote()
            << QStringLiteral("changing the recent projects without their lock: %1: %2").arg(lockPath, why);
    const QStringList paths = applied(stored(), all.changes[m_settingsFile]);
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    if (paths.isEmpty())
        settings.remove(QLatin1String(key));
    else
        settings.setValue(QLatin1String(key), paths);
    // Changes that could not be written stay with this process: its list still shows them.
    if (SaveTrouble::sync(settings, QStringLiteral("the list of recent projects")))
        all.changes.erase(m_settingsFile);
}

void RecentProjects::add(const QString& bundle) const
{
    waiting().changes[m_settingsFile].push_back({ WaitingChange::Kind::add, BundleFiles::standardized(bundle) });
    writeWaiting(FileLock::patienceMs);
}

void RecentProjects::forget(const QString& bundle) const
{
    waiting().changes[m_settingsFile].push_back({ WaitingChange::Kind::forget, BundleFiles::standardized(bundle) });
    writeWaiting(FileLock::patienceMs);
}

void RecentProjects::clear() const
{
    waiting().changes[m_settingsFile].push_back({ WaitingChange::Kind::clear, {} });
    writeWaiting(FileLock::patienceMs);
}

} // namespace tavrin
