/*
 * Reads a drag's MIME data in two steps: it first narrows the URLs to local files, then judges
 * them by clip import's own tests. The first file that import recognises settles the answer;
 * picture data without a file is tried next, and a refusal named after the first file is the last
 * resort.
 */
#include "Controls/DropFeedback.h"

#include "Export/ClipImport.h"

#include <QMimeData>
#include <QMimeDatabase>

#include <algorithm>

namespace tavrin {

QList<QUrl> DroppedFile::urls(const QMimeData* data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // A web link is passed over, so a drag of one link and one file counts as one file.
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

QStringList DroppedFile::paths(const QMimeData* data)
{
    QStringList files;
    for (const QUrl& url : urls(data))
        files << url.toLocalFile();
    return files;
}

std::optional<QUrl> DroppedFile::url(const QMimeData* data)
{
    const QList<QUrl> files = urls(data);
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

DropFeedback DropFeedback::of(const QMimeData* data)
{
    if (!data)
        return none();
    const QList<QUrl> files = DroppedFile::urls(data);
    for (const QUrl& file : files) {
        // One match is enough: a PDF dragged together with a picture is supported.
        if (ClipImport::kindOf(file.toLocalFile()))
            return supported();
    }
    // Picture data dragged out of another program, with no file behind it.
    const QStringList formats = data->formats();
    const QStringList& images = ClipImport::imageTypes();
    if (data->hasImage()
        || std::any_of(formats.begin(), formats.end(), [&](const QString& format) { return images.contains(format); }))
        return supported();
    // This also guarantees that the first file read below exists.
    if (files.isEmpty())
        return none();
    // The generic type of any bytes names nothing the user would recognise.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(files.first().toLocalFile());
    return unsupported(ClipImport::typeName(type.isDefault() ? std::nullopt : std::optional<QMimeType>(type)));
}

} // namespace tavrin
