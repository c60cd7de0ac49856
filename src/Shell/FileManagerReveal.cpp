#include "Shell/FileManagerReveal.h"

#include "Shell/AppHooks.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

namespace tavrin {

void revealInFileManager(const QString& path, std::function<void(bool shown)> done)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto finish = [absolute, done = std::move(done)](bool shown) {
        if (!shown && AppHooks::openUrl()) {
            AppHooks::openUrl()(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
            shown = true;
        }
        if (done)
            done(shown);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        finish(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(absolute).toString() } << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [finish](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        finish(!answer->isError());
    });
}

} // namespace tavrin
