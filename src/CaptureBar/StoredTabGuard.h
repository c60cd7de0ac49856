#pragma once

#include <QString>
#include <QVariant>

namespace tavrin {

// For the automations that store each tab in turn to picture the capture bar on it: keeps what the settings file
// holds under "recorderBar.mode" when made (or that nothing is there) and puts exactly that back when it goes, on
// every way out. Main thread.
class StoredTabGuard {
public:
    explicit StoredTabGuard(QString settingsFile);
    ~StoredTabGuard();
    StoredTabGuard(const StoredTabGuard&) = delete;
    StoredTabGuard& operator=(const StoredTabGuard&) = delete;

private:
    QString m_settingsFile;
    QVariant m_before; // invalid: the key was absent
};

} // namespace tavrin
