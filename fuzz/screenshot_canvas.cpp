// canvas.json of a canvas folder of the screenshot library: CanvasStore::load() decodes the canvas with its
// pictures, annotations, look and export note. Any input either loads or fails with tavrin::Error; what loads
// holds no more than a canvas may, and must save and load back to the same canvas, or the library would skip as
// unreadable at the next start a canvas the user worked on.

#include "FuzzSupport.h"

#include "Screenshots/CanvasStore.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QUuid>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString read = fuzz::scratchFolder(QStringLiteral("read"));
    static const QString written = fuzz::scratchFolder(QStringLiteral("written"));
    static const QUuid id = QUuid::createUuid();

    ScreenshotCanvas canvas;
    try {
        fuzz::writeScratchFile(QStringLiteral("read/") + QLatin1String(CanvasStore::documentName), data, size);
        canvas = CanvasStore::load(read, id);
    } catch (const Error&) {
        return 0;
    }
    if (qsizetype(canvas.images.size()) > ScreenshotCanvas::maxImages
        || qsizetype(canvas.annotations.size()) > ScreenshotCanvas::maxAnnotations)
        fuzz::fail(QStringLiteral("a canvas of %1 pictures and %2 annotations was read")
                       .arg(canvas.images.size())
                       .arg(canvas.annotations.size()));
    for (const CanvasImage& image : canvas.images) {
        if (!image.isWithinLimits())
            fuzz::fail(QStringLiteral("a picture outside the canvas limits was read"));
    }

    // Saved and loaded, the canvas must be the one read, and saved again the file byte for byte the same.
    const QString document = QDir(written).filePath(QLatin1String(CanvasStore::documentName));
    try {
        CanvasStore::save(canvas, written);
        const QByteArray first = AtomicFile::read(document);
        const ScreenshotCanvas again = CanvasStore::load(written, id);
        if (!(again == canvas))
            fuzz::fail(QStringLiteral("a loaded canvas reads back different after saving:\n") + QString::fromUtf8(first));
        CanvasStore::save(again, written);
        if (AtomicFile::read(document) != first)
            fuzz::fail(QStringLiteral("a saved canvas is written differently the second time"));
    } catch (const Error& error) {
        fuzz::fail(QStringLiteral("a loaded canvas does not save and load back: %1 (%2)")
                       .arg(error.message(), error.detail()));
    }
    return 0;
}
