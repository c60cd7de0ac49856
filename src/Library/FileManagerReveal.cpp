/*
 * Asks the session bus's file manager to select the item and, when that brings no proper reply,
 * opens the parent folder with xdg-open.
 */
#include "Library/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tavrin {

bool revealInFileManager(const QString& path)
{
    // Made absolute first, since another process with its own working directory reads the path.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << QStringList { QUrl::fromLocalFile(absolute).toString() } << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        // An error reply, a timeout included, has another type and falls through to xdg-open.
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), { QFileInfo(absolute).absolutePath() });
}

} // namespace tavrin
