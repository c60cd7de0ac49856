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

QMutex logMutex;
QStringList logLines;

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
    return withExifOrientation(encodedPicture(picture, "jpeg"), orientation);
}

QJsonObject rawRecord(const QUuid& id, const QString& file, double created, qint64 byteSize, const QString& source)
{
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
        if (withFiles && record.value(QStringLiteral("file")).isString())
            writeFile(rawPath(record.value(QStringLiteral("file")).toString()), "x");
    }
    writeFile(indexPath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QByteArray tiffClaiming(QSize size, bool withPixels)
{
    const auto put = [](QByteArray& bytes, quint32 value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    const quint32 width = quint32(size.width());
    const quint32 height = quint32(size.height());
    const quint32 pixelsAt = 8 + 2 + 9 * 12 + 4;
    // (tag, type: 3 short or 4 long, value)
    const quint32 entries[9][3] = { { 256, 4, width }, { 257, 4, height }, { 258, 3, 8 }, { 259, 3, 1 },
        { 262, 3, 1 }, { 273, 4, pixelsAt }, { 277, 3, 1 }, { 278, 4, height }, { 279, 4, width * height } };
    QByteArray bytes("II");
    put(bytes, 42, 2);
    put(bytes, 8, 4);
    put(bytes, 9, 2);
    for (const auto& entry : entries) {
        put(bytes, entry[0], 2);
        put(bytes, entry[1], 2);
        put(bytes, 1, 4);
        put(bytes, entry[2], entry[1] == 3 ? 2 : 4);
        if (entry[1] == 3)
            put(bytes, 0, 2);
    }
    put(bytes, 0, 4);
    if (withPixels)
        bytes.append(QByteArray(qsizetype(width) * height, '\0'));
    return bytes;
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
    const QString folder = library.canvasDirectory(canvas.id);
    CanvasStore::save(canvas, folder);
    writeFile(folder + QStringLiteral("/assets/") + image.asset, pngPicture(QSize(8, 6)));
    return canvas;
}

} // namespace tavrin::test
