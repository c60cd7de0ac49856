/*
 * Asks the file manager over D-Bus to show an item and falls back to opening the item's folder.
 * Both the early exit without a bus and the asynchronous reply end in the same finish closure,
 * which tries the fallback, raises the alert if that fails too, and then reports to the caller.
 */
#include "Shell/FileManagerReveal.h"

#include "Shell/AppHooks.h"
#include "Shell/Prompter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace tavrin {

namespace {

void tellNotShown(QWidget* window, const QString& absolute)
{
    const QFileInfo item(absolute);
    const Prompter::Alert alert { QStringLiteral("Show in File Manager"),
        QStringLiteral("No file manager could be opened."),
        QStringLiteral("\u201c%1\u201d is in \u201c%2\u201d.")
            .arg(item.fileName(), QDir::toNativeSeparators(item.absolutePath())),
        {}, Prompter::Severity::warning };
    Prompter::current().alert(window, alert, [](int) {});
}

} // namespace

void revealInFileManager(const QString& path, QWidget* window, std::function<void(bool shown)> done)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The reply can come after the window is destroyed; the QPointer then reads as null instead of
    // dangling. The path and callback are held by value because the function has returned by then.
    const auto finish = [absolute, window = QPointer(window), done = std::move(done)](bool shown) {
        if (!shown && AppHooks::openUrl())
            shown = AppHooks::openUrl()(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
        if (!shown)
            tellNotShown(window, absolute);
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
    // The watcher's parent is the application, not the window, so closing the window does not
    // cancel the wait. After 3000 ms without a reply the call finishes as an error, which leads to
    // the fallback.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [finish](QDBusPendingCallWatcher* answer) {
        // Deletion is deferred because the watcher is still emitting its signal here.
        answer->deleteLater();
        finish(!answer->isError());
    });
}

} // namespace tavrin
