/*
 * Serves a fake file manager on the session bus from a separate thread, so a caller blocked on its
 * reply does not block the answer.
 */
#include "ServedFileManager.h"

namespace tavrin::test {

namespace {
const QString kConnection = QStringLiteral("file-manager");
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

ServedFileManager::ServedFileManager(bool slowAndFailing)
    : m_service(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), kConnection))
{
    manager.slowAndFailing = slowAndFailing;
    m_thread.start();
    manager.moveToThread(&m_thread);
    // Registration comes after the move to the thread, and the name comes last, so whoever finds
    // the service finds its object ready.
    registered = m_service.isConnected()
        && m_service.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots)
        && m_service.registerService(kService);
}

ServedFileManager::~ServedFileManager()
{
    // The name and connection go first; waiting for the thread then ensures that it has ended
    // before the members are destroyed.
    m_service.unregisterService(kService);
    QDBusConnection::disconnectFromBus(kConnection);
    m_thread.quit();
    m_thread.wait();
}

} // namespace tavrin::test
