/*
 * Keeps one canvas document in its folder, from preparing the folders to writing, reading and
 * copying the file. A save makes the folders first and then replaces the document; a load hands
 * its raw bytes to the JSON reader and gives the canvas the caller's id. The bytes from the longer
 * load are what keepOriginal works with, so a copy has to be made before the save that replaces
 * the document.
 */
#include "Screenshots/CanvasStore.h"

#include "Support/AtomicFile.h"
#include "Support/Error.h"
#include "Support/InputFile.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

QString CanvasStore::makeFolders(const QString& directory)
{
    // Cleaned first because a trailing slash would make path() below give the folder itself:
    // "/a/b/" becomes "/a/b", whose parent is "/a".
    const QString folder = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    const QString assets = QDir(folder).filePath(QLatin1String(assetsName));
    // Each made or checked on its own, outermost first, so that none of them is reached through a link.
    AtomicFile::makeFolder(QFileInfo(folder).path());
    AtomicFile::makeFolder(folder);
    AtomicFile::makeFolder(assets);
    return assets;
}

void CanvasStore::save(const ScreenshotCanvas& canvas, const QString& directory)
{
    makeFolders(directory);
    AtomicFile::write(QDir(directory).filePath(QLatin1String(documentName)), json::toBytes(canvas.toJson()));
}

ScreenshotCanvas CanvasStore::load(const QString& directory, const QUuid& id)
{
    CanvasLeftOut leftOut;
    QByteArray bytes;
    return load(directory, id, leftOut, bytes);
}

ScreenshotCanvas CanvasStore::load(const QString& directory, const QUuid& id, CanvasLeftOut& leftOut, QByteArray& bytes)
{
    // Filled before parsing, so the caller has the file's content even when the parse throws.
    bytes = InputFile::read(QDir(directory).filePath(QLatin1String(documentName)), InputFile::kDocumentBytes);
    ScreenshotCanvas canvas = ScreenshotCanvas::read(JsonReader::parse(bytes), leftOut);
    canvas.id = id;
    return canvas;
}

QString CanvasStore::keepOriginal(const QString& directory, const QByteArray& bytes)
{
    const QDir folder(directory);
    const QString document = folder.filePath(QLatin1String(documentName));
    // Past a few thousand copies something is wrong with the folder; the save that needs the copy fails then.
    for (int number = 1; number <= 4096; ++number) {
        const QString name = number == 1 ? QStringLiteral("canvas.original.json")
                                         : QStringLiteral("canvas.original-%1.json").arg(number);
        const QString copy = folder.filePath(name);
        const QFileInfo existing(copy);
        // exists() follows links and is false for a dangling one, so the link is asked about
        // separately and its name counts as taken.
        if (existing.exists() || existing.isSymLink()) {
            if (existing.isFile() && !existing.isSymLink() && existing.size() == bytes.size()) {
                // An earlier copy that cannot be read is passed over like one that differs, and
                // the search goes on with the next number.
                try {
                    if (InputFile::read(copy, InputFile::kDocumentBytes) == bytes)
                        return name;
                } catch (const Error&) {
                }
            }
            continue;
        }
        if (AtomicFile::keepAs(document, copy, bytes))
            return name;
    }
    throw FileError(QStringLiteral("Could not keep \u201c%1\u201d as it was.").arg(QLatin1String(documentName)),
        QStringLiteral("every name for its copy is taken"));
}

} // namespace tavrin
