/*
 * Sets up the on-disk state the library tests start from and captures what the library logs.
 * LibraryFolder writes raw.json, picture files and canvas folders without telling a
 * ScreenshotLibrary, so tests construct or reload one afterwards to have them read. LibraryLog
 * swaps Qt's process-wide message handler and collects into one list shared by its instances, so a
 * second instance empties what the first gathered.
 */
#include "LibraryFixture.h"

#include "Screenshots/CanvasStore.h"
#include "Support/Json.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

namespace tavrin::test {

namespace {

// Guards logLines, since Qt calls the handler on whichever thread logs.
QMutex logMutex;
QStringList logLines;

// Qt takes a plain function pointer here, hence the list at file level. Messages of other
// categories are dropped, not passed to the previous handler.
void keepLibraryLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "app.tavrin.recorder.library") == 0) {
        const QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
}

} // namespace

QUuid uuid(int n)
{
    // Decimal digits padded with zeros: 12 ends in 000000000012, which itemNumbers reads back as
    // 12.
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

QString fileOf(int n)
{
    return uuid(n).toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
}

QByteArray pngPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    return encodedPicture(picture, "png");
}

QByteArray jpegPicture(QSize size, int orientation)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    // Only the tag changes, not the pixels: 40 × 30 with orientation 6 is still stored that way,
    // but displays as 30 × 40.
    return withExifOrientation(encodedPicture(picture, "jpeg"), orientation);
}

QJsonObject rawRecord(const QUuid& id, const QString& file, double created, qint64 byteSize, const QString& source)
{
    // byteSize is only a claim, so a one-byte file can stand for 600 MB in the limit tests.
    return QJsonObject {
        { "id", json::fromUuid(id) },
        { "file", file },
        { "name", QStringLiteral("Screenshot") },
        { "source", source },
        { "created", created },
        { "fileType", QStringLiteral("PNG") },
        { "pixelSize", QJsonArray { 4, 3 } },
        { "byteSize", byteSize },
    };
}

LibraryLog::LibraryLog()
{
    const QMutexLocker lock(&logMutex);
    logLines.clear();
    m_previous = qInstallMessageHandler(keepLibraryLine);
}

LibraryLog::~LibraryLog()
{
    qInstallMessageHandler(m_previous);
}

QStringList LibraryLog::lines() const
{
    const QMutexLocker lock(&logMutex);
    return logLines;
}

QStringList LibraryLog::linesStartingWith(const QString& text) const
{
    QStringList result;
    for (const QString& line : lines()) {
        if (line.startsWith(text))
            result.append(line);
    }
    return result;
}

LibraryFolder::LibraryFolder()
{
    EXPECT_TRUE(m_dir.isValid());
    QDir().mkpath(outside());
}

void LibraryFolder::writeIndex(const std::vector<QJsonObject>& records, bool withFiles) const
{
    QJsonArray array;
    for (const QJsonObject& record : records) {
        array.append(record);
        // The name is joined unchecked, so "../outside.png" lands beside raw/, not in it.
        if (withFiles && record.value(QStringLiteral("file")).isString())
            writeFile(rawPath(record.value(QStringLiteral("file")).toString()), "x");
    }
    writeFile(indexPath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

ScreenshotCanvas LibraryFolder::saveCanvas(ScreenshotLibrary& library, bool edited, double modified) const
{
    ScreenshotCanvas canvas;
    canvas.created = ReferenceDate { modified - 100 };
    canvas.modified = ReferenceDate { modified };
    CanvasImage image;
    image.name = QStringLiteral("Image 1");
    image.asset = image.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    image.pixelSize = QSizeF(8, 6);
    image.frame = QRectF(0, 0, 8, 6);
    canvas.images.push_back(image);
    canvas.isEdited = edited;
    // The library only supplies the path; its lists stay as they were until noteSaved or reload.
    const QString folder = library.canvasDirectory(canvas.id);
    CanvasStore::save(canvas, folder);
    writeFile(folder + QStringLiteral("/assets/") + image.asset, pngPicture(QSize(8, 6)));
    return canvas;
}

} // namespace tavrin::test
