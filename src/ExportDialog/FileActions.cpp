#include "ExportDialog/FileActions.h"

#include "Shell/AppHooks.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace tavrin::FileActions {

QMimeData* mimeDataFor(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    auto* data = new QMimeData;
    data->setUrls({ url });
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    return data;
}

void copyToClipboard(const QString& path)
{
    QGuiApplication::clipboard()->setMimeData(mimeDataFor(path));
}

void reveal(const QString& path)
{
    const QFileInfo file(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << QStringList { QUrl::fromLocalFile(file.absoluteFilePath()).toString() } << QString();
        // A short wait: without a file manager on the bus the call fails at once and the folder opens instead.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    if (AppHooks::openUrl())
        AppHooks::openUrl()(QUrl::fromLocalFile(file.absolutePath()));
}

} // namespace tavrin::FileActions
