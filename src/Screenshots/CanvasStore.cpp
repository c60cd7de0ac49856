#include "Screenshots/CanvasStore.h"

#include "Support/AtomicFile.h"
#include "Support/InputFile.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

void CanvasStore::save(const ScreenshotCanvas& canvas, const QString& directory)
{
    const QString assets = QDir(directory).filePath(QLatin1String(assetsName));
    if (!QDir().mkpath(assets) || !QFileInfo(assets).isDir())
        throw FileError(
            QStringLiteral("Could not create the folder \u201c%1\u201d.").arg(QLatin1String(assetsName)), assets);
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
