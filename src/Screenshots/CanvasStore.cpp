#include "Screenshots/CanvasStore.h"

#include "Support/AtomicFile.h"
#include "Support/InputFile.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

QString CanvasStore::makeFolders(const QString& directory)
{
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
    const QByteArray bytes
        = InputFile::read(QDir(directory).filePath(QLatin1String(documentName)), InputFile::kDocumentBytes);
    ScreenshotCanvas canvas = json::decode<ScreenshotCanvas>(bytes);
    canvas.id = id;
    return canvas;
}

} // namespace tavrin
