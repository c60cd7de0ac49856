/*
 * Wraps one file's URL in clipboard data and hands that to the desktop's clipboard.
 */
#include "ExportDialog/FileActions.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace tavrin::FileActions {

QMimeData* mimeDataFor(const QString& path)
{
    // Made absolute first, since a pasting program does not share this one's working directory.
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

} // namespace tavrin::FileActions
