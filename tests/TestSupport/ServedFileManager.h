#pragma once

#include "FakeFileManager.h"

#include <QDBusConnection>
#include <QThread>

namespace tavrin::test {

// A FakeFileManager offered as org.freedesktop.FileManager1 on the session bus (DBUS_SESSION_BUS_ADDRESS) through
// a connection of its own, answering on a thread of its own, while this lives.
class ServedFileManager {
public:
    explicit ServedFileManager(bool slowAndFailing);
    ~ServedFileManager();

    FakeFileManager manager;
    bool registered = false; // whether the bus took the object and the name

private:
    QThread m_thread;
    QDBusConnection m_service;
};

} // namespace tavrin::test
