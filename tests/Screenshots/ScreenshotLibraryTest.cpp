#include "Screenshots/ScreenshotLibrary.h"
#include "LibraryFixture.h"
#include "Render/ImageFileLimits.h"
#include "Screenshots/CanvasStore.h"
#include "Support/FileLock.h"
#include "Support/PendingPictureFiles.h"
#include "Support/SaveTrouble.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/StartGate.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/Watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cstdio>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QStringList itemFiles(const std::vector<ScreenshotItem>& items)
{
    QStringList files;
    for (const ScreenshotItem& item : items)
        files.append(item.file);
    return files;
}

class ScreenshotLibraryTest : public testing::Test {
protected:
    LibraryFolder m_folder;
};

} // namespace

// addRaw: the header alone gives format and size; the orientation turns a quarter-turned JPEG; the extension
// names the file lower-cased, "png" when empty; the label comes from the format.
TEST_F(ScreenshotLibraryTest, AddRawStoresThePictureAndItsRecord)
{
    const QString heicFile = m_folder.outside() + QStringLiteral("/photo.heic");
    QImage heic(QSize(40, 30), QImage::Format_RGB32);
    heic.fill(Qt::darkGreen);
    writeHeic(heic, heicFile);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString extension;
        QString storedExtension;
        QString fileType;
        QSizeF pixelSize;
    };
    const Case cases[] = {
        { "png, no extension", pngPicture(QSize(40, 30)), QString(), "png", "PNG", QSizeF(40, 30) },
        { "png, upper case", pngPicture(QSize(40, 30)), "PNG", "png", "PNG", QSizeF(40, 30) },
        { "jpeg, orientation 6", jpegPicture(QSize(40, 30), 6), "jpg", "jpg", "JPG", QSizeF(30, 40) },
        { "jpeg, orientation 8", jpegPicture(QSize(40, 30), 8), "JPEG", "jpeg", "JPG", QSizeF(30, 40) },
        { "jpeg, orientation 3", jpegPicture(QSize(40, 30), 3), "jpg", "jpg", "JPG", QSizeF(40, 30) },
        { "jpeg, orientation 1", jpegPicture(QSize(40, 30), 1), "jpe", "jpe", "JPG", QSizeF(40, 30) },
        { "heic", readFile(heicFile), "heic", "heic", "HEIC", QSizeF(40, 30) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotLibrary library(m_folder.root());
        const SignalCount rawChanged(&library, &ScreenshotLibrary::rawChanged);
        const std::optional<ScreenshotItem> item = library.addRaw(c.bytes, c.extension, ImageSource::pasted);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->file, item->id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + c.storedExtension);
        EXPECT_EQ(item->fileType, c.fileType);
        EXPECT_EQ(item->pixelSize, c.pixelSize);
        EXPECT_EQ(item->byteSize, c.bytes.size());
        EXPECT_EQ(item->name, QStringLiteral("Pasted image"));
        EXPECT_EQ(item->source, ImageSource::pasted);
        EXPECT_EQ(readFile(library.filePath(*item)), c.bytes);
        ASSERT_FALSE(library.raw().empty());
        EXPECT_EQ(library.raw().front(), *item);
        EXPECT_EQ(rawChanged.count(), 1);
        // The index holds the record as it was returned.
        EXPECT_EQ(ScreenshotLibrary(m_folder.root()).raw(), library.raw());
    }
}

TEST_F(ScreenshotLibraryTest, AddRawRefusesWhatIsNoPictureAndWritesNothing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString extension;
    };
    const Case cases[] = {
        { "text", "not a picture at all", "png" },
        { "empty", QByteArray(), "png" },
        { "a PNG cut after its signature", pngPicture(QSize(4, 4)).left(12), "png" },
        { "an extension that leaves the folder", pngPicture(QSize(4, 4)), "png/../../escaped" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotLibrary library(m_folder.root());
        const SignalCount rawChanged(&library, &ScreenshotLibrary::rawChanged);
        EXPECT_FALSE(library.addRaw(c.bytes, c.extension, ImageSource::captured));
        EXPECT_TRUE(folderEntries(m_folder.root() + QStringLiteral("/raw")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(m_folder.root() + QStringLiteral("/escaped")));
        EXPECT_FALSE(QFileInfo::exists(m_folder.indexPath()));
        EXPECT_EQ(rawChanged.count(), 0);
    }
}

// The records in the order of the list, each with its eight keys in their fixed order, compact, and the dates as
// the very numbers read: a save writes back exactly what a save wrote.
TEST_F(ScreenshotLibraryTest, TheIndexIsWrittenBackByteForByte)
{
    const QByteArray index
        = "[{\"id\":\"00000000-0000-4000-8000-000000000002\","
          "\"file\":\"00000000-0000-4000-8000-000000000002.jpg\",\"name\":\"Caf\xC3\xA9 \\\"menu\\\"\","
          "\"source\":\"imported\",\"created\":787654321.1234567,\"fileType\":\"JPG\","
          "\"pixelSize\":[30,40.5],\"byteSize\":1500000123},"
          "{\"id\":\"00000000-0000-4000-8000-000000000001\","
          "\"file\":\"00000000-0000-4000-8000-000000000001.png\",\"name\":\"Screenshot\","
          "\"source\":\"pasted\",\"created\":-12.5,\"fileType\":\"PNG\","
          "\"pixelSize\":[4,3],\"byteSize\":0}]";
    writeFile(m_folder.indexPath(), index);
    writeFile(m_folder.rawPath(QStringLiteral("00000000-0000-4000-8000-000000000002.jpg")), "x");
    writeFile(m_folder.rawPath(fileOf(1)), "x");

    ScreenshotLibrary library(m_folder.root());
    ASSERT_EQ(library.raw().size(), 2u);
    EXPECT_EQ(library.raw()[0].created.seconds, 787654321.1234567);
    EXPECT_EQ(library.raw()[0].byteSize, 1500000123);
    EXPECT_EQ(library.raw()[0].name, QStringLiteral("Caf\u00E9 \"menu\""));
    EXPECT_EQ(library.raw()[1].source, ImageSource::pasted);
    library.deleteRaw({});
    EXPECT_EQ(readFile(m_folder.indexPath()), index);
}

// One record that does not read is skipped and logged; the records around it stay listed, newest first.
TEST_F(ScreenshotLibraryTest, ABadRecordLeavesTheOthersListed)
{
    const auto without = [](QJsonObject record, const char* key) {
        record.remove(QLatin1String(key));
        return record;
    };
    const auto with = [](QJsonObject record, const char* key, const QJsonValue& value) {
        record.insert(QLatin1String(key), value);
        return record;
    };
    const QJsonObject bad = rawRecord(uuid(2), fileOf(2), 200, 10);
    struct Case {
        const char* name;
        QJsonValue record;
    };
    const Case cases[] = {
        { "no byteSize", without(bad, "byteSize") },
        { "no id", without(bad, "id") },
        { "byteSize as text", with(bad, "byteSize", QStringLiteral("10")) },
        { "byteSize with a fraction", with(bad, "byteSize", 10.5) },
        { "byteSize below 0", with(bad, "byteSize", -10) },
        { "unknown source", with(bad, "source", QStringLiteral("screenshot")) },
        { "created as a date text", with(bad, "created", QStringLiteral("2025-03-01T14:05:09Z")) },
        { "pixelSize of one number", with(bad, "pixelSize", QJsonArray { 4 }) },
        { "file leaving the folder", with(bad, "file", QStringLiteral("../outside.png")) },
        { "file in a subfolder", with(bad, "file", QStringLiteral("sub/x.png")) },
        { "file \"..\"", with(bad, "file", QStringLiteral("..")) },
        { "id not a UUID", with(bad, "id", QStringLiteral("two")) },
        { "not an object", QJsonValue(QStringLiteral("record")) },
        { "null", QJsonValue() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_folder.rawPath(fileOf(2)), "x");
        QJsonArray array { rawRecord(uuid(1), fileOf(1), 100, 10), c.record, rawRecord(uuid(3), fileOf(3), 300, 10) };
        writeFile(m_folder.rawPath(fileOf(1)), "x");
        writeFile(m_folder.rawPath(fileOf(3)), "x");
        writeFile(m_folder.indexPath(), QJsonDocument(array).toJson());
        const LibraryLog log;
        ScreenshotLibrary library(m_folder.root());
        EXPECT_EQ(itemFiles(library.raw()), (QStringList { fileOf(3), fileOf(1) }));
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("skipped an unreadable entry of the library index")).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(m_folder.root() + QStringLiteral("/raw.json.unreadable")));
    }
}

// A raw.json that does not read at all lists nothing and is set aside, unchanged, before the next index is
// written; one that reads is never set aside.
TEST_F(ScreenshotLibraryTest, AnUnreadableIndexIsSetAsideBeforeTheNextSave)
{
    struct Case {
        const char* name;
        QByteArray index;
    };
    const Case cases[] = {
        { "not JSON", "[{\"id\":" },
        { "an object", "{\"raw\":[]}" },
        { "empty", "" },
        { "a number", "12" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder.root()).removeRecursively();
        writeFile(m_folder.indexPath(), c.index);
        ScreenshotLibrary library(m_folder.root());
        EXPECT_TRUE(library.raw().empty());
        EXPECT_EQ(fileBytes(m_folder.indexPath()), c.index); // nothing written yet

        const std::optional<ScreenshotItem> item
            = library.addRaw(pngPicture(QSize(4, 3)), "png", ImageSource::captured);
        ASSERT_TRUE(item);
        EXPECT_EQ(fileBytes(m_folder.root() + QStringLiteral("/raw.json.unreadable")), c.index);
        EXPECT_EQ(ScreenshotLibrary(m_folder.root()).raw(), std::vector<ScreenshotItem> { *item });
    }

    // Once set aside, later saves leave the copy alone.
    ScreenshotLibrary library(m_folder.root());
    library.deleteRaw({});
    EXPECT_EQ(fileBytes(m_folder.root() + QStringLiteral("/raw.json.unreadable")), QByteArray("12"));
}

// Records come back newest first whatever their order in the file, equal dates in file order; a record whose
// file is gone is left out, yet raw.json keeps it until the next save.
TEST_F(ScreenshotLibraryTest, ReloadSortsAndDropsRecordsWithoutAFile)
{
    m_folder.writeIndex({ rawRecord(uuid(1), fileOf(1), 100, 1), rawRecord(uuid(2), fileOf(2), 300, 1),
        rawRecord(uuid(3), fileOf(3), 200, 1), rawRecord(uuid(4), fileOf(4), 300, 1),
        rawRecord(uuid(5), fileOf(5), 250, 1) });
    QFile::remove(m_folder.rawPath(fileOf(5)));
    const QByteArray written = readFile(m_folder.indexPath());

    ScreenshotLibrary library(m_folder.root());
    EXPECT_EQ(itemFiles(library.raw()), (QStringList { fileOf(2), fileOf(4), fileOf(3), fileOf(1) }));
    EXPECT_EQ(readFile(m_folder.indexPath()), written);
    library.deleteRaw({});
    EXPECT_FALSE(readFile(m_folder.indexPath()).contains(fileOf(5).toUtf8()));
}

// Three files, the second unreadable in its own way each time: two items, in the order given, the last first
// in the list.
TEST_F(ScreenshotLibraryTest, ImportFilesSkipsWhatDoesNotRead)
{
    const QString first = m_folder.outside() + QStringLiteral("/first shot.png");
    const QString third = m_folder.outside() + QStringLiteral("/third.v2.JPG");
    writeFile(first, pngPicture(QSize(12, 8)));
    writeFile(third, jpegPicture(QSize(12, 8), 6));
    const QString text = m_folder.outside() + QStringLiteral("/notes.png");
    writeFile(text, "not a picture");
    const QString folder = m_folder.outside() + QStringLiteral("/folder.png");
    QDir().mkpath(folder);

    const QString seconds[] = { text, folder, m_folder.outside() + QStringLiteral("/missing.png") };
    for (const QString& second : seconds) {
        SCOPED_TRACE(second.toStdString());
        QDir(m_folder.root()).removeRecursively();
        ScreenshotLibrary library(m_folder.root());
        const std::vector<ScreenshotItem> items = library.importFiles({ first, second, third });
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].name, QStringLiteral("first shot"));
        EXPECT_EQ(items[0].fileType, QStringLiteral("PNG"));
        EXPECT_EQ(items[1].name, QStringLiteral("third.v2"));
        EXPECT_TRUE(items[1].file.endsWith(QStringLiteral(".jpg")));
        EXPECT_EQ(items[1].fileType, QStringLiteral("JPG"));
        EXPECT_EQ(items[1].pixelSize, QSizeF(8, 12));
        EXPECT_EQ(items[1].source, ImageSource::imported);
        EXPECT_EQ(library.raw(), (std::vector<ScreenshotItem> { items[1], items[0] }));
        EXPECT_EQ(folderEntries(m_folder.root() + QStringLiteral("/raw")).size(), 2);
    }
}

// A picture too large to decode, a HEIC, a PNG and a JPEG each cut off at half: each refused with the reason,
// naming the file, and nothing of them stored; the picture among them is added, and a text file is passed over.
TEST_F(ScreenshotLibraryTest, ImportFilesRefusesPicturesThatAreTooLargeOrDoNotReadWhole)
{
    const QStringList refused = writeRefusedPictures(m_folder.outside());
    const QString good = m_folder.outside() + QStringLiteral("/good.png");
    writeFile(good, pngPicture(QSize(12, 8)));
    const QString notes = m_folder.outside() + QStringLiteral("/notes.txt");
    writeFile(notes, "not a picture");
    ScreenshotLibrary library(m_folder.root());
    QStringList told;
    QObject::connect(&library, &ScreenshotLibrary::pictureRefused, [&](const QString& reason) { told << reason; });
    std::vector<ScreenshotLibrary::ImportRefusal> refusals;
    const std::vector<ScreenshotItem> items = library.importFiles(QStringList(refused) << notes << good, &refusals);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, QStringLiteral("good"));
    EXPECT_EQ(library.raw(), items);
    EXPECT_EQ(folderEntries(m_folder.root() + QStringLiteral("/raw")).size(), 1);
    const QString damaged = QStringLiteral("\u201c%1\u201d cannot be read: it is damaged or cut short.");
    EXPECT_EQ(refusals,
        (std::vector<ScreenshotLibrary::ImportRefusal> {
            { refused[0],
                QStringLiteral("\u201chuge.png\u201d is 30000 \u00d7 30000 pixels; a picture can have at most 64 "
                               "megapixels.") },
            { refused[1], damaged.arg(QStringLiteral("half.heic")) },
            { refused[2], damaged.arg(QStringLiteral("cut.png")) },
            { refused[3], damaged.arg(QStringLiteral("cut.jpg")) } }));
    EXPECT_TRUE(told.isEmpty()) << "an import tells its refusals itself";
}

// Every format an import takes, as a whole file and cut off at half its bytes: the whole one is added, the cut one
// refused as damaged or cut short (a reader would show the part it has and leave the rest blank), nothing of it
// stored.
TEST_F(ScreenshotLibraryTest, ImportFilesRefusesEachFormatCutInHalf)
{
    const QImage noise = noisyPicture();
    const QString heicFile = m_folder.outside() + QStringLiteral("/noise.heic");
    writeHeic(noise, heicFile);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "png", encodedPicture(noise, "png") },
        { "jpg", encodedPicture(noise, "jpeg") },
        { "gif", animatedGif(QSize(240, 160), { Qt::darkCyan }) },
        { "gif", animatedGif(QSize(240, 160), { Qt::red, Qt::green, Qt::blue }) },
        { "webp", encodedPicture(noise, "webp") },
        { "tiff", encodedPicture(noise, "tiff") }, // its directory after its pixels
        { "tiff", tiffClaiming(QSize(240, 160), true) }, // its directory before its pixels
        { "heic", readFile(heicFile) },
    };
    const QString damaged = QStringLiteral("\u201c%1\u201d cannot be read: it is damaged or cut short.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder.root()).removeRecursively();
        const QString whole = m_folder.outside() + QStringLiteral("/whole.") + QLatin1String(c.name);
        const QString cut = m_folder.outside() + QStringLiteral("/cut.") + QLatin1String(c.name);
        writeFile(whole, c.bytes);
        writeFile(cut, c.bytes.left(c.bytes.size() / 2));
        ScreenshotLibrary library(m_folder.root());
        std::vector<ScreenshotLibrary::ImportRefusal> refusals;
        const std::vector<ScreenshotItem> items = library.importFiles({ cut, whole }, &refusals);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].name, QStringLiteral("whole"));
        EXPECT_EQ(items[0].pixelSize, QSizeF(240, 160));
        EXPECT_EQ(refusals,
            (std::vector<ScreenshotLibrary::ImportRefusal> {
                { cut, damaged.arg(QFileInfo(cut).fileName()) } }));
        EXPECT_EQ(folderEntries(m_folder.root() + QStringLiteral("/raw")).size(), 1);
    }
}

TEST_F(ScreenshotLibraryTest, ItemAtFindsOnlyFilesOfTheRawFolder)
{
    m_folder.writeIndex({ rawRecord(uuid(1), fileOf(1), 100, 1) });
    writeFile(m_folder.outside() + QLatin1Char('/') + fileOf(1), "x");
    ScreenshotLibrary library(m_folder.root());
    const QString root = m_folder.root();
    struct Case {
        QString path;
        bool found;
    };
    const Case cases[] = {
        { root + QStringLiteral("/raw/") + fileOf(1), true },
        { root + QStringLiteral("/raw/./") + fileOf(1), true },
        { root + QStringLiteral("/raw//") + fileOf(1), true },
        { root + QStringLiteral("/canvases/../raw/") + fileOf(1), true },
        { m_folder.outside() + QLatin1Char('/') + fileOf(1), false },
        { root + QLatin1Char('/') + fileOf(1), false },
        { root + QStringLiteral("/raw/sub/") + fileOf(1), false },
        { root + QStringLiteral("/raw/") + fileOf(2), false },
        { root + QStringLiteral("/raw"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<ScreenshotItem> item = library.item(c.path);
        EXPECT_EQ(item ? std::optional(item->id) : std::nullopt, c.found ? std::optional(uuid(1)) : std::nullopt);
    }
}

// What the open canvas uses survives every delete; the rest goes from the list and the disk.
TEST_F(ScreenshotLibraryTest, ProtectedItemAndCanvasSurviveDeletes)
{
    m_folder.writeIndex({ rawRecord(uuid(1), fileOf(1), 100, 1), rawRecord(uuid(2), fileOf(2), 200, 1),
        rawRecord(uuid(3), fileOf(3), 300, 1) });
    ScreenshotLibrary library(m_folder.root());
    const ScreenshotCanvas open = m_folder.saveCanvas(library, true, 1000);
    const ScreenshotCanvas other = m_folder.saveCanvas(library, true, 2000);
    library.reload();
    ASSERT_EQ(library.canvases().size(), 2u);

    library.setProtectedItems({ uuid(2) });
    library.setProtectedCanvas(open.id);
    library.deleteRaw({ uuid(1), uuid(2) });
    EXPECT_EQ(itemFiles(library.raw()), (QStringList { fileOf(3), fileOf(2) }));
    EXPECT_TRUE(QFileInfo::exists(m_folder.rawPath(fileOf(2))));
    EXPECT_FALSE(QFileInfo::exists(m_folder.rawPath(fileOf(1))));

    const SignalCount canvasesChanged(&library, &ScreenshotLibrary::canvasesChanged);
    library.deleteCanvas(open.id);
    EXPECT_EQ(canvasesChanged.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(library.canvasDirectory(open.id) + QStringLiteral("/canvas.json")));
    library.deleteCanvas(other.id);
    EXPECT_EQ(canvasesChanged.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(library.canvasDirectory(other.id)));
    ASSERT_EQ(library.canvases().size(), 1u);
    EXPECT_EQ(library.canvases()[0].id, open.id);

    // The same after a reload: the index and the folders hold what the lists hold.
    ScreenshotLibrary again(m_folder.root());
    EXPECT_EQ(again.raw(), library.raw());
    EXPECT_EQ(again.canvases(), library.canvases());
}

// A canvas that holds only its first capture is not listed, yet its folder counts; once edited and saved again it
// is listed and counts once.
TEST_F(ScreenshotLibraryTest, AnUnlistedCanvasCountsOnceAfterAnEdit)
{
    ScreenshotLibrary library(m_folder.root());
    ScreenshotCanvas canvas = m_folder.saveCanvas(library, false);
    const SignalCount unlistedChanged(&library, &ScreenshotLibrary::unlistedBytesChanged);
    library.noteSaved(canvas);
    const QString folder = library.canvasDirectory(canvas.id);
    const qint64 folderBytes = ScreenshotLibrary::size(folder);
    ASSERT_GT(folderBytes, 0);
    EXPECT_TRUE(library.canvases().empty());
    EXPECT_EQ(library.canvasBytes(), folderBytes);
    EXPECT_EQ(unlistedChanged.count(), 1);
    EXPECT_EQ(ScreenshotLibrary(m_folder.root()).canvasBytes(), folderBytes);

    canvas.isEdited = true;
    CanvasStore::save(canvas, folder);
    writeFile(folder + QStringLiteral("/preview.png"), pngPicture(QSize(4, 3)));
    library.noteSaved(canvas);
    ASSERT_EQ(library.canvases().size(), 1u);
    const CanvasEntry& entry = library.canvases()[0];
    EXPECT_EQ(entry.id, canvas.id);
    EXPECT_EQ(entry.name, canvas.name());
    EXPECT_EQ(entry.summary, QStringLiteral("Edited"));
    EXPECT_EQ(entry.imageCount, 1);
    EXPECT_EQ(entry.created, canvas.created);
    EXPECT_EQ(entry.modified, canvas.modified);
    EXPECT_EQ(entry.byteSize, ScreenshotLibrary::size(folder));
    EXPECT_EQ(entry.previewPath, folder + QStringLiteral("/preview.png"));
    EXPECT_TRUE(entry.previewDate);
    EXPECT_EQ(library.canvasBytes(), entry.byteSize);
    EXPECT_EQ(ScreenshotLibrary(m_folder.root()).canvases(), library.canvases());

    canvas.exportInfo = CanvasExportInfo { QStringLiteral("PNG"), true, QString(), ReferenceDate { 5 } };
    CanvasStore::save(canvas, folder);
    library.noteSaved(canvas);
    EXPECT_EQ(library.canvases()[0].summary, QStringLiteral("PNG \u00B7 saved \u00B7 copied"));
}

// reload() on the canvas folders: each case is one entry of canvases/ beside a readable canvas.
TEST_F(ScreenshotLibraryTest, ReloadReadsTheCanvasFolders)
{
    const QUuid stray = uuid(7);
    const QString strayName = stray.toString(QUuid::WithoutBraces).toUpper();
    struct Case {
        const char* name;
        std::function<void(const QString& canvases)> make;
        bool entryStays;
        bool listed; // as stray's canvas
        const char* logLine;
    };
    const auto canvasJson = [](const QUuid& id, const char* extra = "") {
        return QStringLiteral("{\"id\":\"%1\",\"isEdited\":true%2}")
            .arg(id.toString(QUuid::WithoutBraces).toUpper(), QLatin1String(extra))
            .toUtf8();
    };
    const Case cases[] = {
        { "a UUID folder without canvas.json",
            [&](const QString& c) { QDir().mkpath(c + "/" + strayName + "/assets"); }, false, false, nullptr },
        { "a UUID file", [&](const QString& c) { writeFile(c + "/" + strayName, "x"); }, false, false, nullptr },
        { "a folder not named by a UUID", [&](const QString& c) { QDir().mkpath(c + "/Screenshots of March/assets"); },
            true, false, nullptr },
        { "a hidden folder", [&](const QString& c) { QDir().mkpath(c + "/." + strayName); }, true, false, nullptr },
        { "a canvas.json that does not decode",
            [&](const QString& c) { writeFile(c + "/" + strayName + "/canvas.json", "{\"images\":7}"); }, true, false,
            "skipped unreadable canvas " },
        { "a picture whose asset lies outside its folder: the picture is left out, the canvas read",
            [&](const QString& c) {
                writeFile(c + "/" + strayName + "/canvas.json",
                    QStringLiteral("{\"images\":[{\"id\":\"%1\",\"name\":\"Image 1\",\"asset\":\"../x.png\","
                                   "\"pixelSize\":[4,3],\"source\":\"captured\",\"frame\":[[0,0],[4,3]],"
                                   "\"crop\":[[0,0],[1,1]],\"isHidden\":false}],\"isEdited\":true}")
                        .arg(strayName)
                        .toUtf8());
            },
            true, true, nullptr },
        { "another id inside",
            [&](const QString& c) { writeFile(c + "/" + strayName + "/canvas.json", canvasJson(uuid(8))); }, true, true,
            nullptr },
        { "a lower-case folder name",
            [&](const QString& c) { writeFile(c + "/" + strayName.toLower() + "/canvas.json", canvasJson(stray)); },
            true, true, nullptr },
        { "two folders of one canvas, in either case",
            [&](const QString& c) {
                writeFile(c + "/" + strayName + "/canvas.json", canvasJson(stray));
                writeFile(c + "/" + strayName.toLower() + "/canvas.json", canvasJson(stray));
            },
            true, true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder.root()).removeRecursively();
        QStringList before;
        {
            ScreenshotLibrary setup(m_folder.root());
            m_folder.saveCanvas(setup, true);
            c.make(setup.root() + QStringLiteral("/canvases"));
            before = folderEntries(setup.root() + QStringLiteral("/canvases"));
        }
        const LibraryLog log;
        ScreenshotLibrary library(m_folder.root());
        const QStringList after = folderEntries(library.root() + QStringLiteral("/canvases"));
        EXPECT_EQ(after.size(), c.entryStays ? before.size() : before.size() - 1);
        ASSERT_EQ(library.canvases().size(), c.listed ? 2u : 1u);
        if (c.logLine) {
            EXPECT_EQ(
                log.linesStartingWith(QLatin1String(c.logLine)), QStringList { QLatin1String(c.logLine) + strayName });
        }
        if (c.listed) {
            // Listed, measured and saved again under the folder's own id, in the folder it came from.
            const auto entry = std::find_if(library.canvases().begin(), library.canvases().end(),
                [&](const CanvasEntry& e) { return e.id == stray; });
            ASSERT_NE(entry, library.canvases().end());
            const QString folder = library.canvasDirectory(stray);
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/canvas.json")));
            EXPECT_EQ(entry->byteSize, ScreenshotLibrary::size(folder));
            ScreenshotCanvas canvas = CanvasStore::load(folder, stray);
            EXPECT_EQ(canvas.id, stray);
            canvas.title = QStringLiteral("Renamed");
            CanvasStore::save(canvas, folder);
            library.noteSaved(canvas);
            EXPECT_EQ(folderEntries(library.root() + QStringLiteral("/canvases")), after);
            EXPECT_EQ(library.canvases().size(), 2u);
            library.deleteCanvas(stray);
            EXPECT_FALSE(QFileInfo::exists(folder));
            EXPECT_EQ(library.canvases().size(), 1u);
        }
    }
}

// Removals follow no link and leave nothing outside the library; a record stays while its file is still there.
TEST_F(ScreenshotLibraryTest, RemovalsStayInsideTheLibrary)
{
    const QString outsideFile = m_folder.outside() + QStringLiteral("/outside.png");
    const QString outsideFolder = m_folder.outside() + QStringLiteral("/pictures");
    writeFile(outsideFile, "keep me");
    writeFile(outsideFolder + QStringLiteral("/keep.png"), "keep me too");

    // The record naming "../outside.png" is skipped when read, so nothing acts on it.
    m_folder.writeIndex({ rawRecord(uuid(1), fileOf(1), 100, 10), rawRecord(uuid(2), "../outside.png", 200, 10),
        rawRecord(uuid(3), fileOf(3), 300, 10), rawRecord(uuid(4), fileOf(4), 400, 10) });
    writeFile(m_folder.root() + QStringLiteral("/outside.png"), "keep me");
    QFile::remove(m_folder.rawPath(fileOf(3)));
    ASSERT_TRUE(QFile::link(outsideFile, m_folder.rawPath(fileOf(3))));
    // A raw file replaced by a folder that holds something cannot go: its record stays.
    QFile::remove(m_folder.rawPath(fileOf(4)));
    writeFile(m_folder.rawPath(fileOf(4)) + QStringLiteral("/inside.png"), "x");

    ScreenshotLibrary library(m_folder.root());
    ScreenshotCanvas linked;
    linked.isEdited = true;
    ASSERT_TRUE(QFile::link(outsideFolder, library.canvasDirectory(linked.id)));
    ScreenshotCanvas holding = m_folder.saveCanvas(library, true);
    ASSERT_TRUE(QFile::link(outsideFolder, library.canvasDirectory(holding.id) + QStringLiteral("/assets/linked")));
    ASSERT_TRUE(QFile::link(outsideFile, library.canvasDirectory(holding.id) + QStringLiteral("/assets/linked.png")));
    writeFile(outsideFolder + QStringLiteral("/canvas.json"), json::toBytes(linked.toJson()));
    const QStringList outsideBefore = folderState(m_folder.outside()) + folderState(outsideFolder);
    library.reload();
    ASSERT_EQ(itemFiles(library.raw()), (QStringList { fileOf(4), fileOf(3), fileOf(1) }));
    ASSERT_EQ(library.canvases().size(), 2u);
    // Links count nothing towards a folder's size.
    EXPECT_EQ(ScreenshotLibrary::size(library.canvasDirectory(linked.id)), 0);

    const qint64 holdingBytes = ScreenshotLibrary::size(library.canvasDirectory(holding.id));
    ASSERT_GT(holdingBytes, 0);

    const LibraryLog log;
    const qint64 freed = library.clear(true, true, std::nullopt);
    library.deleteRaw({ uuid(2) });
    EXPECT_EQ(freed, 20 + holdingBytes); // the raw folder that did not go is not counted
    EXPECT_EQ(itemFiles(library.raw()), QStringList { fileOf(4) });
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("could not remove ")).size(), 1);
    EXPECT_TRUE(library.canvases().empty());
    EXPECT_FALSE(QFileInfo(library.canvasDirectory(linked.id)).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(library.canvasDirectory(holding.id)));
    EXPECT_FALSE(QFileInfo(m_folder.rawPath(fileOf(3))).isSymLink());
    EXPECT_EQ(folderState(m_folder.outside()) + folderState(outsideFolder), outsideBefore);
    EXPECT_EQ(fileBytes(m_folder.root() + QStringLiteral("/outside.png")), QByteArray("keep me"));
    EXPECT_EQ(ScreenshotLibrary(m_folder.root()).raw(), library.raw());
}

// Each signal names one value and comes only when that value really changed.
TEST_F(ScreenshotLibraryTest, SignalsComeOnlyWithRealChanges)
{
    m_folder.writeIndex({ rawRecord(uuid(1), fileOf(1), 100, 1) });
    ScreenshotLibrary library(m_folder.root());
    const SignalCount raw(&library, &ScreenshotLibrary::rawChanged);
    const SignalCount canvases(&library, &ScreenshotLibrary::canvasesChanged);
    const SignalCount unlisted(&library, &ScreenshotLibrary::unlistedBytesChanged);
    const SignalCount items(&library, &ScreenshotLibrary::protectedItemsChanged);
    const SignalCount canvas(&library, &ScreenshotLibrary::protectedCanvasChanged);
    const SignalCount autoClear(&library, &ScreenshotLibrary::autoClearChanged);

    library.reload();
    library.deleteRaw({ uuid(9) });
    library.deleteCanvas(uuid(9));
    library.setProtectedItems({});
    library.setProtectedCanvas(std::nullopt);
    library.setAutoClear(true);
    EXPECT_EQ(
        raw.count() + canvases.count() + unlisted.count() + items.count() + canvas.count() + autoClear.count(), 0);

    library.setProtectedItems({ uuid(1) });
    library.setProtectedItems({ uuid(1) });
    library.setProtectedCanvas(uuid(2));
    library.setProtectedCanvas(uuid(2));
    library.setAutoClear(false);
    library.setAutoClear(false);
    library.deleteRaw({ uuid(1) }); // protected
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(canvas.count(), 1);
    EXPECT_EQ(autoClear.count(), 1);
    EXPECT_EQ(raw.count(), 0);

    const ScreenshotCanvas saved = m_folder.saveCanvas(library, false);
    library.noteSaved(saved);
    library.noteSaved(saved);
    EXPECT_EQ(unlisted.count(), 1);
    EXPECT_EQ(canvases.count(), 0);
}

// A save makes the folder and its assets folder and writes canvas.json pretty with sorted keys; it never writes
// through a link or over a folder, and a refused save leaves what stood under the name canvas.json.
TEST_F(ScreenshotLibraryTest, CanvasStoreWritesOnlyItsOwnFiles)
{
    ScreenshotLibrary library(m_folder.root());
    const QString outsideFile = m_folder.outside() + QStringLiteral("/elsewhere.json");
    writeFile(outsideFile, "keep me");
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make;
        bool saves;
    };
    const Case cases[] = {
        { "a new folder", [](const QString&) {}, true },
        { "an earlier canvas.json", [](const QString& f) { writeFile(f + "/canvas.json", "{}"); }, true },
        { "canvas.json a link",
            [&](const QString& f) {
                QDir().mkpath(f);
                QFile::link(outsideFile, f + "/canvas.json");
            },
            false },
        { "canvas.json a folder", [](const QString& f) { QDir().mkpath(f + "/canvas.json/x"); }, false },
        { "assets a file", [](const QString& f) { writeFile(f + "/assets", "x"); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotCanvas canvas;
        canvas.title = QStringLiteral("Menu");
        const QString folder = library.canvasDirectory(canvas.id);
        c.make(folder);
        const QString before = fileState(folder + QStringLiteral("/canvas.json"));
        if (c.saves) {
            CanvasStore::save(canvas, folder);
            EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/assets")).isDir());
            EXPECT_EQ(readFile(folder + QStringLiteral("/canvas.json")), json::toBytes(canvas.toJson()));
            EXPECT_EQ(CanvasStore::load(folder, canvas.id), canvas);
        } else {
            EXPECT_THROW(CanvasStore::save(canvas, folder), FileError);
            EXPECT_EQ(fileState(folder + QStringLiteral("/canvas.json")), before);
        }
        EXPECT_EQ(readFile(outsideFile), QByteArray("keep me"));
    }
}

// raw/ or canvases/ replaced by a link to a folder elsewhere: clearing, the limit, deletions and the removal of a
// canvas folder without canvas.json leave what the link leads to as it was, and nothing is written through it. The
// library root may itself be a link: then everything works as in a folder of its own.
TEST_F(ScreenshotLibraryTest, LinksOnTheWayToRawAndCanvasesAreNeverFollowed)
{
    const struct {
        const char* linked; // the folder below the root moved away and linked to; empty: the root itself
        bool removes;
    } cases[] = { { "raw", false }, { "canvases", false }, { "", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked);
        const LibraryFolder folder;
        const QString moved = folder.outside() + QStringLiteral("/moved");
        {
            folder.writeIndex({ rawRecord(uuid(1), fileOf(1), 100, 10), rawRecord(uuid(2), fileOf(2), 200, 10) });
            ScreenshotLibrary library(folder.root());
            folder.saveCanvas(library, true);
            QDir().mkpath(library.canvasDirectory(uuid(7))); // no canvas.json: a leftover reload removes
        }
        const QString from = QLatin1String(c.linked).isEmpty()
            ? folder.root()
            : folder.root() + QLatin1Char('/') + QLatin1String(c.linked);
        QDir().mkpath(folder.outside());
        ASSERT_TRUE(QDir().rename(from, moved));
        ASSERT_TRUE(QFile::link(moved, from));
        const auto state = [&] {
            QStringList all = folderState(moved);
            for (const char* sub : { "raw", "canvases" })
                all += folderState(moved + QLatin1Char('/') + QLatin1String(sub));
            return all;
        };
        const QStringList before = state();

        ScreenshotLibrary library(folder.root());
        ASSERT_EQ(library.raw().size(), 2u);
        ASSERT_EQ(library.canvases().size(), 1u);
        const ScreenshotCanvas listed
            = CanvasStore::load(library.canvasDirectory(library.canvases().front().id), library.canvases().front().id);
        library.clear(true, true, std::nullopt);
        library.enforceLimit(0);
        const std::optional<ScreenshotItem> added
            = library.addRaw(pngPicture(QSize(4, 4)), QStringLiteral("png"), ImageSource::pasted);
        ScreenshotCanvas fresh;
        bool saved = true;
        try {
            CanvasStore::save(fresh, library.canvasDirectory(fresh.id));
            CanvasStore::save(listed, library.canvasDirectory(listed.id));
        } catch (const FileError&) {
            saved = false;
        }

        if (c.removes) {
            EXPECT_TRUE(library.canvases().empty());
            ASSERT_TRUE(added);
            EXPECT_EQ(library.raw(), std::vector<ScreenshotItem> { *added });
            EXPECT_TRUE(saved);
            continue;
        }
        // What is behind the link stays listed; the other folder was cleared as usual.
        const bool rawLinked = QLatin1String(c.linked) == QLatin1String("raw");
        EXPECT_EQ(library.raw().size(), rawLinked ? 2u : 1u);
        EXPECT_EQ(library.canvases().size(), rawLinked ? 0u : 1u);
        EXPECT_EQ(bool(added), !rawLinked);
        EXPECT_EQ(saved, QLatin1String(c.linked) != "canvases");
        if (added)
            QFile::remove(library.filePath(*added));
        EXPECT_EQ(state(), before);
    }
}

// Two records naming one file, or one id, are one record: the first. Deleting the other can then not take the file
// that the open canvas's protected item names.
TEST_F(ScreenshotLibraryTest, OneRecordPerFileAndId)
{
    m_folder.writeIndex({ rawRecord(uuid(1), fileOf(1), 100, 10), rawRecord(uuid(2), fileOf(1), 200, 10),
        rawRecord(uuid(1), fileOf(3), 300, 10), rawRecord(uuid(4), fileOf(4), 400, 10) });
    const LibraryLog log;
    ScreenshotLibrary library(m_folder.root());
    EXPECT_EQ(itemFiles(library.raw()), (QStringList { fileOf(4), fileOf(1) }));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("skipped an entry of the library index")).size(), 2);

    library.setProtectedItems({ uuid(1) });
    library.deleteRaw({ uuid(2), uuid(4) });
    library.clear(true, true, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(m_folder.rawPath(fileOf(1))));
    EXPECT_EQ(itemFiles(library.raw()), QStringList { fileOf(1) });
}

// A picture the canvas could not read back, or one over the pixels ever decoded, is not stored: nothing is written
// and pictureRefused tells why. Both limits are met at their edge.
TEST_F(ScreenshotLibraryTest, AddRawRefusesPicturesNoCanvasCanHold)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool stored;
    } cases[] = {
        { "1,000,001 × 1, 1 MB", tiffClaiming(QSize(1'000'001, 1), true), false },
        { "a TIFF header claiming 1 × 1,000,001", tiffClaiming(QSize(1, 1'000'001), false), false },
        { "a TIFF header claiming 9,000 × 9,000", tiffClaiming(QSize(9000, 9000), false), false },
        { "1,000,000 × 1", tiffClaiming(QSize(1'000'000, 1), true), true },
        { "8,192 × 8,192, 64 megapixels", tiffClaiming(QSize(8192, 8192), false), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryFolder folder;
        ScreenshotLibrary library(folder.root());
        QStringList reasons;
        QObject::connect(&library, &ScreenshotLibrary::pictureRefused, [&](const QString& r) { reasons << r; });
        const std::optional<ScreenshotItem> item = library.addRaw(c.bytes, QStringLiteral("tiff"), ImageSource::pasted);
        EXPECT_EQ(bool(item), c.stored);
        EXPECT_EQ(reasons.size(), c.stored ? 0 : 1);
        EXPECT_EQ(folderEntries(folder.root() + QStringLiteral("/raw")).size(), c.stored ? 1 : 0);
        if (!reasons.isEmpty()) {
            EXPECT_TRUE(reasons.front().startsWith(QStringLiteral("Couldn't add the picture")))
                << reasons.front().toStdString();
        }
    }
}

// addPicture: the item is made at once and its file's path reads as the picture while the PNG is written; once the
// file is complete it holds exactly the picture, and the item is listed first with the file's size, in raw.json too.
// A raw/ that cannot be made and a picture no canvas holds fail the add at once, and nothing is listed.
TEST_F(ScreenshotLibraryTest, AddPictureListsTheItemOnceItsFileIsComplete)
{
    QImage shot(QSize(320, 200), QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            shot.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    const struct {
        const char* name;
        QImage picture;
        bool blockRaw; // a plain file where raw/ goes
        bool made;
    } cases[] = {
        { "written", shot, false, true },
        { "raw/ cannot be made", shot, true, false },
        { "null", QImage(), false, false },
        { "wider than a canvas reads", QImage(QSize(1'000'001, 1), QImage::Format_RGB32), false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryFolder folder;
        ScreenshotLibrary library(folder.root());
        ScreenshotItem earlier = *library.addRaw(pngPicture(QSize(10, 10)), QStringLiteral("png"), ImageSource::pasted);
        if (c.blockRaw) {
            ASSERT_TRUE(QDir(folder.root() + QStringLiteral("/raw")).removeRecursively());
            writeFile(folder.root() + QStringLiteral("/raw"), "not a folder");
        }
        const std::optional<ScreenshotLibrary::Adding> adding = library.addPicture(c.picture, ImageSource::captured);
        ASSERT_EQ(bool(adding), c.made);
        if (!adding) {
            EXPECT_EQ(itemFiles(library.raw()), QStringList { earlier.file });
            continue;
        }
        const ScreenshotItem& item = adding->item;
        const QString path = library.filePath(item);
        EXPECT_EQ(item.pixelSize, QSizeF(c.picture.size()));
        EXPECT_EQ(item.source, ImageSource::captured);
        EXPECT_EQ(item.fileType, QStringLiteral("PNG"));
        EXPECT_TRUE(item.file.endsWith(QStringLiteral(".png")));
        // In memory or on disk, whichever it is by now, the path reads as the picture.
        EXPECT_EQ(ImageFileLimits::readImage(path, 0).convertToFormat(QImage::Format_RGB32), c.picture);
        ASSERT_TRUE(waitTurningEvents([&] { return adding->png.isFinished(); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(PendingPictureFiles::find(path)) << "the path is let go";
        ASSERT_EQ(library.raw().size(), 2u);
        EXPECT_EQ(library.raw()[0].id, item.id);
        EXPECT_EQ(library.raw()[0].byteSize, QFileInfo(path).size());
        EXPECT_EQ(readFile(path), adding->png.result());
        EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), c.picture);
        EXPECT_EQ(itemFiles(ScreenshotLibrary(folder.root()).raw()), QStringList({ item.file, earlier.file }));
    }
}

// Two libraries on one folder, as two processes have: each keeps what the other added, and a picture one removed
// stays removed when the other, which had listed it, writes the index next.
TEST_F(ScreenshotLibraryTest, LibrariesOnOneFolderKeepEachOthersRecords)
{
    ScreenshotLibrary first(m_folder.root());
    ScreenshotLibrary second(m_folder.root());
    // The lists are newest first; items made within one millisecond would have no order of their own.
    const auto nextMillisecond = [] { QThread::msleep(2); };
    const std::optional<ScreenshotItem> a = first.addRaw(pngPicture(QSize(10, 10)), "png", ImageSource::captured);
    nextMillisecond();
    const std::optional<ScreenshotItem> b = second.addRaw(pngPicture(QSize(11, 10)), "png", ImageSource::captured);
    nextMillisecond();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(itemFiles(second.raw()), (QStringList { b->file, a->file })) << "the second took in the first's record";

    const std::optional<ScreenshotItem> c = first.addRaw(pngPicture(QSize(12, 10)), "png", ImageSource::captured);
    ASSERT_TRUE(c);
    EXPECT_EQ(itemFiles(first.raw()), (QStringList { c->file, b->file, a->file }));
    first.deleteRaw({ b->id });
    nextMillisecond();
    const std::optional<ScreenshotItem> d = second.addRaw(pngPicture(QSize(13, 10)), "png", ImageSource::captured);
    ASSERT_TRUE(d);
    EXPECT_EQ(itemFiles(second.raw()), (QStringList { d->file, c->file, a->file }))
        << "what the first removed does not come back";
    EXPECT_EQ(itemFiles(ScreenshotLibrary(m_folder.root()).raw()), itemFiles(second.raw()));
}

// While another process holds the index's lock, a change waits only a moment: the library lists it at once and
// keeps it through a reload, the user is told once, and the index is written by the later attempt once the lock
// is free.
TEST_F(ScreenshotLibraryTest, AnIndexWhoseLockIsHeldWaitsAndIsWrittenLater)
{
    const Watchdog watchdog(300); // a wait for the lock without bound would hang here
    QStringList told;
    SaveTrouble::setTeller({}); // what earlier tests told goes unheard
    SaveTrouble::setTeller([&told](const QString& sentence) { told << sentence; });
    ScreenshotLibrary library(m_folder.root());
    const auto nextMillisecond = [] { QThread::msleep(2); };
    const std::optional<ScreenshotItem> a = library.addRaw(pngPicture(QSize(10, 10)), "png", ImageSource::captured);
    nextMillisecond();
    ASSERT_TRUE(a);
    const QString lockPath = m_folder.root() + QStringLiteral("/raw.json.lock");
    std::unique_ptr<FileLock> holder = FileLock::acquireLockFile(lockPath, 0);
    ASSERT_NE(holder, nullptr);

    const std::optional<ScreenshotItem> b = library.addRaw(pngPicture(QSize(11, 10)), "png", ImageSource::captured);
    ASSERT_TRUE(b);
    EXPECT_EQ(itemFiles(library.raw()), (QStringList { b->file, a->file }));
    EXPECT_EQ(itemFiles(ScreenshotLibrary(m_folder.root()).raw()), QStringList { a->file }) << "raw.json waits";
    library.deleteRaw({ a->id });
    library.reload();
    EXPECT_EQ(itemFiles(library.raw()), QStringList { b->file }) << "the reload keeps what waits";
    EXPECT_EQ(told,
        QStringList { QStringLiteral("Another program is using the list of screenshots in \u201c%1\u201d (its lock "
                                     "file \u201c%2\u201d is held). Tavrin saves the list once it is free; if Tavrin "
                                     "quits before then, the list loses the screenshots added or removed meanwhile.")
                          .arg(m_folder.root(), lockPath) });

    holder.reset();
    EXPECT_TRUE(waitTurningEvents(
        [&] { return itemFiles(ScreenshotLibrary(m_folder.root()).raw()) == QStringList { b->file }; }, 60));
    EXPECT_EQ(told.size(), 1);
    SaveTrouble::setTeller({});
}

// Two processes adding pictures to one library at the same moment: every picture keeps its record, listed and
// counted by a library read afterwards, and by the process that wrote the index last.
TEST_F(ScreenshotLibraryTest, TwoProcessesAddingAtOnceKeepEveryRecord)
{
    constexpr int kPictures = 40;
    StartGate gate;
    std::vector<std::unique_ptr<QProcess>> adders;
    for (int i = 0; i < 2; ++i) {
        adders.push_back(gate.startChild(QStringLiteral("ScreenshotLibraryTest.DISABLED_ChildAddsPictures"),
            { QStringLiteral("TAVRIN_LIBRARY_ROOT=") + m_folder.root(),
                QStringLiteral("TAVRIN_LIBRARY_PICTURES=%1").arg(kPictures) }));
    }
    ASSERT_TRUE(gate.openWhenReady(adders));
    int mostListed = 0;
    for (const std::unique_ptr<QProcess>& adder : adders) {
        ASSERT_TRUE(adder->waitForFinished(120000));
        EXPECT_EQ(adder->exitCode(), 0);
        const QByteArray output = adder->readAllStandardOutput();
        const qsizetype at = output.indexOf("listed ");
        ASSERT_GE(at, 0) << output.toStdString();
        mostListed = std::max(mostListed, output.mid(at + 7, output.indexOf('\n', at) - at - 7).toInt());
    }
    EXPECT_EQ(mostListed, 2 * kPictures);

    const QFileInfoList files = QDir(m_folder.root() + QStringLiteral("/raw")).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 2 * kPictures);
    qint64 fileBytes = 0;
    for (const QFileInfo& file : files)
        fileBytes += file.size();
    ScreenshotLibrary library(m_folder.root());
    EXPECT_EQ(library.raw().size(), size_t(2 * kPictures));
    EXPECT_EQ(library.rawBytes(), fileBytes);
    EXPECT_EQ(library.clearPreview(true, false, std::nullopt).rawCount, 2 * kPictures);
}

// This program run again as one of the processes above: once the start gate opens, adds pictures one by one to
// the library in TAVRIN_LIBRARY_ROOT and says how many it lists at the end.
TEST_F(ScreenshotLibraryTest, DISABLED_ChildAddsPictures)
{
    const QString root = qEnvironmentVariable("TAVRIN_LIBRARY_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as a child of TwoProcessesAddingAtOnceKeepEveryRecord";
    ASSERT_TRUE(StartGate::pass());
    ScreenshotLibrary library(root);
    const int count = qEnvironmentVariableIntValue("TAVRIN_LIBRARY_PICTURES");
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(library.addRaw(pngPicture(QSize(8 + i, 8)), "png", ImageSource::imported));
    std::printf("listed %zu\n", library.raw().size());
    std::fflush(stdout);
}
