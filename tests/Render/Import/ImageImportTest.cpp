#include "Render/ImageImport.h"
#include "Render/ImageFileLimits.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

QImage picture(int width, int height, QColor colour = QColor(200, 60, 30))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The bytes of each format the import takes, made by real encoders, with what describing them must give.
struct FormatCase {
    const char* name;
    QByteArray bytes;
    const char* extension;
    double aspect;
};

std::vector<FormatCase> formatCases(const QString& folder)
{
    const QString heic = folder + QStringLiteral("/made.heic");
    writeHeic(picture(80, 40), heic);
    return {
        { "PNG", encodedPicture(picture(40, 20), "png"), "png", 2.0 },
        { "JPEG", encodedPicture(picture(30, 60), "jpeg"), "jpeg", 0.5 },
        { "animated GIF", animatedGif({ 48, 32 }, { Qt::red, Qt::green, Qt::blue }), "gif", 1.5 },
        { "WebP", encodedPicture(picture(50, 25), "webp"), "webp", 2.0 },
        { "TIFF", encodedPicture(picture(64, 16), "tiff"), "tiff", 4.0 },
        { "HEIC", readFile(heic), "heic", 2.0 },
    };
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A well-formed PNG whose header says the given width.
QByteArray pngWithWidth(quint32 width)
{
    QByteArray bytes = encodedPicture(picture(8, 8), "png");
    const auto putWord = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    // The IHDR chunk follows the 8-byte signature: length, "IHDR", width, height, five more bytes, its CRC.
    putWord(16, width);
    putWord(29, crc32(bytes.mid(12, 17)));
    return bytes;
}

// Bytes this process has read through read(2) and its relatives so far.
qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

class ImageImportTest : public testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        writeFile(path(name), bytes);
        return path(name);
    }
    static QMimeData* mimeData(const QList<std::pair<QString, QByteArray>>& formats, const QStringList& files = {})
    {
        auto* data = new QMimeData;
        for (const auto& [type, bytes] : formats)
            data->setData(type, bytes);
        QList<QUrl> urls;
        for (const QString& file : files)
            urls.append(QUrl::fromLocalFile(file));
        if (!urls.isEmpty())
            data->setUrls(urls);
        return data;
    }

    // A row of an order table: what the data offers, and the bytes the import must take from it (or none).
    struct OrderRow {
        const char* name;
        std::unique_ptr<QMimeData> data;
        std::optional<QByteArray> expected;
    };
    static void expectTaken(
        const std::vector<OrderRow>& rows, const std::function<std::optional<ImportedImage>(const QMimeData*)>& take)
    {
        for (const OrderRow& row : rows) {
            const std::optional<ImportedImage> image = take(row.data.get());
            EXPECT_EQ(image ? std::optional(image->data) : std::nullopt, row.expected) << row.name;
        }
    }

    QTemporaryDir folder;
    // Pictures the order tables offer, and a text file beside them.
    const QByteArray png = encodedPicture(picture(10, 10), "png");
    const QByteArray jpeg = encodedPicture(picture(30, 60), "jpeg");
    const QByteArray tiff = encodedPicture(picture(64, 16), "tiff");
    const QByteArray webp = encodedPicture(picture(50, 25), "webp");
    const QByteArray broken = "not a picture";
    const QString textFile = write(QStringLiteral("notes.txt"), "plain words");
};

} // namespace

// Every format from its bytes, from a file named without an extension and from one with the usual one: the
// bytes unchanged (all frames of the GIF), the detected extension and the first frame's proportions.
TEST_F(ImageImportTest, FormatsGiveTheirExtensionAndAspect)
{
    for (const FormatCase& row : formatCases(folder.path())) {
        SCOPED_TRACE(row.name);
        const ImportedImage expected { row.bytes, QString::fromLatin1(row.extension), row.aspect };
        EXPECT_EQ(ImageImport::fromBytes(row.bytes), expected);
        EXPECT_EQ(ImageImport::fromFile(write(QStringLiteral("bare-") + QLatin1String(row.name), row.bytes)), expected);
        EXPECT_EQ(
            ImageImport::fromFile(write(QStringLiteral("named.") + QLatin1String(row.extension), row.bytes)), expected);
    }
}

TEST_F(ImageImportTest, AFileNameExtensionWinsWhenPlain)
{
    const QByteArray png = encodedPicture(picture(40, 20), "png");
    const struct {
        const char* name;
        const char* extension;
    } rows[] = {
        { "photo.JPG", "jpg" }, // the name wins over the PNG bytes, lower-cased
        { "archive.tar.Png", "png" },
        { "no-extension", "png" },
        { "odd.p-g", "png" }, // not a plain extension: the detected one stays
        { "trailing.", "png" },
    };
    for (const auto& row : rows) {
        const std::optional<ImportedImage> image = ImageImport::fromFile(write(QLatin1String(row.name), png));
        ASSERT_TRUE(image) << row.name;
        EXPECT_EQ(image->fileExtension, QLatin1String(row.extension)) << row.name;
        EXPECT_EQ(image->data, png) << row.name;
    }
}

TEST_F(ImageImportTest, BytesWithoutAUsablePictureGiveNone)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        { "width 0", pngWithWidth(0) },
        { "empty", {} },
        { "text", "just some words, not a picture" },
        { "PNG signature alone", encodedPicture(picture(8, 8), "png").left(8) },
        { "a format not taken (BMP)", encodedPicture(picture(8, 8), "bmp") },
        { "HEIF brand without boxes",
            QByteArray("\0\0\0\x18"
                       "ftypheic\0\0\0\0mif1heic",
                24) },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ImageImport::fromBytes(row.bytes), std::nullopt) << row.name;
        EXPECT_EQ(ImageImport::fromFile(write(QStringLiteral("refused.png"), row.bytes)), std::nullopt) << row.name;
    }
    EXPECT_EQ(ImageImport::fromFile(path(QStringLiteral("missing.png"))), std::nullopt);
}

// A FIFO is refused without waiting for a writer and without taking what is in it; a file beyond the size limit
// is refused before it is read, however small its header.
TEST_F(ImageImportTest, FifosAndOversizedFilesAreRefusedUnread)
{
    const QString fifo = path(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int end = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(end, 0);
    const QByteArray png = encodedPicture(picture(8, 8), "png");
    ASSERT_EQ(::write(end, png.constData(), size_t(png.size())), png.size());
    EXPECT_EQ(ImageImport::fromFile(fifo), std::nullopt);
    QByteArray left(png.size() + 1, 0);
    EXPECT_EQ(::read(end, left.data(), size_t(left.size())), png.size()) << "the import took bytes out of the FIFO";
    ::close(end);

    const QString sparse = write(QStringLiteral("huge.png"), encodedPicture(picture(40, 20), "png"));
    ASSERT_TRUE(QFile::resize(sparse, ImageFileLimits::kMaxFileBytes + 1));
    const qint64 before = bytesReadByProcess();
    EXPECT_EQ(ImageImport::fromFile(sparse), std::nullopt);
    EXPECT_LT(bytesReadByProcess() - before, 1 << 20) << "the oversized file was read";
}

// A paste: an image file wins over picture data, picture data goes PNG, JPEG, TIFF, GIF, WebP, and the rendered
// picture comes last, as PNG.
TEST_F(ImageImportTest, ClipboardDataOrder)
{
    const QByteArray filePng = encodedPicture(picture(40, 20), "png");
    const QString file = write(QStringLiteral("shot.png"), filePng);
    const auto png_ = QStringLiteral("image/png");
    const auto jpeg_ = QStringLiteral("image/jpeg");
    const auto tiff_ = QStringLiteral("image/tiff");
    std::vector<OrderRow> rows;
    rows.push_back({ "file URL and PNG", std::unique_ptr<QMimeData>(mimeData({ { png_, png } }, { file })), filePng });
    rows.push_back(
        { "a text file's URL and PNG", std::unique_ptr<QMimeData>(mimeData({ { png_, png } }, { textFile })), png });
    rows.push_back(
        { "TIFF and JPEG", std::unique_ptr<QMimeData>(mimeData({ { tiff_, tiff }, { jpeg_, jpeg } })), jpeg });
    rows.push_back(
        { "broken PNG and TIFF", std::unique_ptr<QMimeData>(mimeData({ { png_, broken }, { tiff_, tiff } })), tiff });
    // An animated GIF or WebP handed over as bytes keeps its frames.
    const QByteArray gif = animatedGif({ 48, 32 }, { Qt::red, Qt::green, Qt::blue });
    rows.push_back({ "animated GIF bytes",
        std::unique_ptr<QMimeData>(mimeData({ { QStringLiteral("image/gif"), gif } })), gif });
    rows.push_back({ "WebP bytes", std::unique_ptr<QMimeData>(mimeData({ { QStringLiteral("image/webp"), webp } })),
        webp });
    rows.push_back({ "text only", std::unique_ptr<QMimeData>(mimeData({ { QStringLiteral("text/plain"), "hello" } })),
        std::nullopt });
    expectTaken(rows, ImageImport::fromClipboardData);
    EXPECT_TRUE(ImageImport::offersImage(rows[0].data.get()));
    const std::unique_ptr<QMimeData> textOnly(mimeData({}, { textFile }));
    EXPECT_FALSE(ImageImport::offersImage(textOnly.get())) << "a text file is no picture";
    EXPECT_TRUE(ImageImport::offersImage(rows[4].data.get())) << "GIF bytes alone";

    // A picture held only as an image object becomes PNG.
    QMimeData rendered;
    rendered.setImageData(picture(30, 10));
    EXPECT_TRUE(ImageImport::offersImage(&rendered));
    const std::optional<ImportedImage> fromImage = ImageImport::fromClipboardData(&rendered);
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->fileExtension, QStringLiteral("png"));
    EXPECT_DOUBLE_EQ(fromImage->aspect, 3.0);
    EXPECT_TRUE(fromImage->data.startsWith("\x89PNG"));
}

// The application's clipboard on the X server: a file URL beside PNG bytes gives the file.
TEST_F(ImageImportTest, ClipboardOnTheXServerGivesTheFile)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    const QByteArray fileBytes = encodedPicture(picture(40, 20), "png");
    const QString file = write(QStringLiteral("Copied Shot.PNG"), fileBytes);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(
        mimeData({ { QStringLiteral("image/png"), encodedPicture(picture(10, 10), "png") } }, { file }));
    ASSERT_TRUE(waitTurningEvents([&] { return clipboard->mimeData() && clipboard->mimeData()->hasUrls(); }));
    EXPECT_TRUE(ImageImport::clipboardHasImage());
    EXPECT_EQ(ImageImport::fromClipboard(), (ImportedImage { fileBytes, QStringLiteral("png"), 2.0 }));

    clipboard->setText(QStringLiteral("only words"));
    ASSERT_TRUE(waitTurningEvents([&] { return clipboard->mimeData() && !clipboard->mimeData()->hasUrls(); }));
    EXPECT_FALSE(ImageImport::clipboardHasImage());
    EXPECT_EQ(ImageImport::fromClipboard(), std::nullopt);
}

// A drop: picture data in the fixed type order, then any other image type, then file URLs in order, then a
// rendered picture.
TEST_F(ImageImportTest, DropOrder)
{
    const QByteArray fileJpeg = encodedPicture(picture(30, 60), "jpeg");
    const QString image = write(QStringLiteral("dropped.jpeg"), fileJpeg);
    std::vector<OrderRow> rows;
    rows.push_back({ "text, then an image file",
        std::unique_ptr<QMimeData>(mimeData({ { QStringLiteral("text/plain"), "hello" } }, { textFile, image })),
        fileJpeg });
    rows.push_back({ "bad PNG, good JPEG",
        std::unique_ptr<QMimeData>(
            mimeData({ { QStringLiteral("image/png"), broken }, { QStringLiteral("image/jpeg"), jpeg } })),
        jpeg });
    rows.push_back({ "PNG data and a file URL",
        std::unique_ptr<QMimeData>(mimeData({ { QStringLiteral("image/png"), png } }, { image })), png });
    rows.push_back({ "an image type of another name",
        std::unique_ptr<QMimeData>(mimeData({ { QStringLiteral("image/x-webp-sticker"), webp } })), webp });
    rows.push_back({ "nothing", std::make_unique<QMimeData>(), std::nullopt });
    expectTaken(rows, ImageImport::fromDrop);

    // A picture dragged only as an image object comes last, as PNG.
    QMimeData rendered;
    rendered.setImageData(picture(30, 10));
    const std::optional<ImportedImage> fromImage = ImageImport::fromDrop(&rendered);
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->fileExtension, QStringLiteral("png"));
    EXPECT_DOUBLE_EQ(fromImage->aspect, 3.0);
}
