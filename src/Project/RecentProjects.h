#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tavrin {

class FileLock;

// The application's own list of recently saved or opened project bundles, newest first, kept under
// "recentProjects" in a settings file (INI; the application passes its preferences file, automations a file
// of their own). A plain value naming the file; used on the main thread. Entries are never removed on
// purpose: paths that no longer exist are skipped when the list is read and fall off its end in time.
//
// Several processes may keep the same list (a second Tavrin, an automation): every change reads the stored list and
// writes it back under an exclusive lock on "<settings file>.recent.lock" (Support/FileLock), so a path another
// process added meanwhile is kept. Other keys of the file are merged key by key by QSettings itself.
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
    // Empties the stored list.
    void clear() const;

    static constexpr const char* key = "recentProjects";
    static constexpr int limit = 10;

private:
    QStringList stored() const;
    // The list's lock, waited for; nothing (logged) when its file cannot be made, and the change goes ahead.
    std::unique_ptr<FileLock> lock() const;

    QString m_settingsFile;
};

} // namespace tavrin
