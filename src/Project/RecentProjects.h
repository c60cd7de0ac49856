#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tavrin {

class FileLock;

// The application's own list of recently saved or opened project bundles, newest first, kept under
// "recentProjects" in a settings file (INI; the application passes its preferences file, automations a file
// of their own). A plain value naming the file; used on the main thread. Paths that no longer exist are skipped
// when the list is read and fall off its end in time; a project found gone when it was opened is taken out.
//
// Several processes may keep the same list (a second Tavrin, an automation): every change reads the stored list and
// writes it back under an exclusive lock on "<settings file>.recent.lock" (Support/FileLock), so a path another
// process added meanwhile is kept. Other keys of the file are merged key by key by QSettings itself. The settings
// file's folder is made before the lock, so the first change on a fresh account is locked too.
//
// A lock another process holds is waited for only FileLock::patienceMs: the change then waits in this process (the
// list read here already shows it) and is written with the next change of the same list, or by a later attempt
// a few seconds on, whichever comes first; the user is told once (Support/SaveTrouble) that it waits and is lost if
// Tavrin quits first. A list that cannot be written (the file or its folder read-only) is told there as well, and
// its changes stay with this process the same way.
class RecentProjects {
public:
    explicit RecentProjects(QString settingsFile);

    const QString& settingsFile() const { return m_settingsFile; }

    // The stored paths, in stored order, keeping those at which something exists. The stored list is not
    // rewritten. A missing key or a value that is not a list of texts reads as an empty list.
    QStringList urls() const;

    // Puts the bundle's standardized path ("." and ".." resolved) at the front, removing the same path further
    // down, and keeps the first `limit` paths.
    void add(const QString& bundle) const;
    // Takes the bundle's standardized path out of the list.
    void forget(const QString& bundle) const;
    // Empties the stored list.
    void clear() const;

    // How long a change that waits for the lock waits before it is tried again.
    static constexpr int retryMs = 3000;

    static constexpr const char* key = "recentProjects";
    static constexpr int limit = 10;

private:
    QStringList stored() const;
    // The stored list with this process's waiting changes applied.
    QStringList current() const;
    // Writes this process's waiting changes of the list under its lock, waiting waitMs for it; when another process
    // holds the lock past that, they keep waiting and a later attempt (which does not wait) is scheduled. A lock
    // file that cannot be made is logged and the change goes ahead without it.
    void writeWaiting(int waitMs) const;

    QString m_settingsFile;
};

} // namespace tavrin
