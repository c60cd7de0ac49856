#include "Render/ImageImport.h"

#include "Platform/Image/HeifImage.h"
#include "Render/ImageFileLimits.h"
#include "Support/Error.h"
#include "Support/InputFile.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tavrin::ImageImport {

namespace {

// What a header says: the format's extension, the first frame's pixel size and its EXIF orientation.
struct Header {
    QString extension;
    QSize size;
    int orientation = 1;
};

// The EXIF orientation (1 to 8) of the transformation Qt's readers report for it, the table Qt's JPEG reader
// uses read backwards.
int exifOrientation(QImageIOHandler::Transformations transformation)
{
    static const QImageIOHandler::Transformations byOrientation[] = { QImageIOHandler::TransformationNone,
        QImageIOHandler::TransformationMirror, QImageIOHandler::TransformationRotate180,
        QImageIOHandler::TransformationFlip, QImageIOHandler::TransformationFlipAndRotate90,
        QImageIOHandler::TransformationRotate90, QImageIOHandler::TransformationMirrorAndRotate90,
        QImageIOHandler::TransformationRotate270 };
    for (int i = 0; i < 8; ++i) {
        if (byOrientation[i] == transformation)
            return i + 1;
    }
    return 1;
}

// Qt's format names of the formats taken, with the extension each gets.
QString extensionOfQtFormat(const QByteArray& format)
{
    static const std::pair<const char*, const char*> formats[] = { { "png", "png" }, { "jpeg", "jpeg" },
        { "jpg", "jpeg" }, { "gif", "gif" }, { "webp", "webp" }, { "tiff", "tiff" }, { "tif", "tiff" } };
    for (const auto& [name, extension] : formats) {
        if (format == name)
            return QString::fromLatin1(extension);
    }
    return {};
}

// A HEIF file is "heic" when its brand names HEVC pictures, else the generic "heif".
QString heifExtension(const QByteArray& head)
{
    return head.mid(8, 3) == "mif" || head.mid(8, 3) == "msf" ? QStringLiteral("heif") : QStringLiteral("heic");
}

// The header of a picture Qt reads, from the device's current position; the reader looks at the first bytes
// only and decodes no pixels.
std::optional<Header> readQtHeader(QIODevice* device)
{
    QImageReader reader(device);
    const QString extension = extensionOfQtFormat(reader.format());
    if (extension.isEmpty())
        return std::nullopt;
    const QSize size = reader.size();
    return Header { extension, size, exifOrientation(reader.transformation()) };
}

bool hasPositiveSize(const Header& header)
{
    return header.size.width() > 0 && header.size.height() > 0;
}

// Whether an opened file's header reads as a picture. HEIF keeps its picture's size in boxes that may lie
// anywhere in the file, so for HEIF the brand alone decides here and the size is read with the whole file.
bool headerReads(QFile& file)
{
    if (HeifImage::isHeif(file.peek(12)))
        return true;
    const std::optional<Header> header = readQtHeader(&file);
    return header && hasPositiveSize(*header);
}

// The extension a file's name gives, when it is a plain one (ASCII letters and digits), lower-cased.
QString nameExtension(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    const QString suffix = QFileInfo(path).suffix();
    return plain.match(suffix).hasMatch() ? suffix.toLower() : QString();
}

// Whether a local file opens as a regular file within the limits and its header reads as a picture.
bool fileLooksLikePicture(const QString& path)
{
    const std::unique_ptr<QFile> file = ImageFileLimits::openFile(path);
    return file && headerReads(*file);
}

std::optional<QString> firstLocalPicture(const QMimeData* data)
{
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && fileLooksLikePicture(url.toLocalFile()))
            return url.toLocalFile();
    }
    return std::nullopt;
}

// The first of the MIME types whose data the data offers and describes as a picture.
std::optional<ImportedImage> fromFirstType(const QMimeData* data, const QStringList& types)
{
    for (const QString& type : types) {
        if (!data->hasFormat(type))
            continue;
        if (std::optional<ImportedImage> image = fromBytes(data->data(type)))
            return image;
    }
    return std::nullopt;
}

// A picture held only as an image object, written as PNG.
std::optional<ImportedImage> fromRenderedImage(const QMimeData* data)
{
    if (!data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return fromBytes(png);
}

// The picture types a paste takes as bytes, in order. GIF and WebP come as they are, so an animated one keeps
// its animation (as a rendered picture it would be its first frame).
const QStringList& clipboardTypes()
{
    static const QStringList types { QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/tiff"), QStringLiteral("image/gif"), QStringLiteral("image/webp") };
    return types;
}

// The end of the chunk list of a PNG file: every chunk (length, type, data, check) is there up to IEND.
bool pngIsComplete(const QByteArray& bytes)
{
    const auto word = [&](qsizetype at) {
        return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16
            | quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
    };
    qsizetype at = 8; // the signature
    while (at + 12 <= bytes.size()) {
        const qint64 end = qint64(at) + 12 + word(at);
        if (end > bytes.size())
            return false;
        if (bytes.mid(at + 4, 4) == "IEND")
            return true;
        at = qsizetype(end);
    }
    return false;
}

// The end of a JPEG file: its segments and the scans' coded data run to the EOI marker.
bool jpegIsComplete(const QByteArray& bytes)
{
    const auto byte = [&](qsizetype at) { return quint8(bytes[at]); };
    qsizetype at = 2; // SOI
    while (at + 1 < bytes.size()) {
        if (byte(at) != 0xff)
            return false;
        const quint8 marker = byte(at + 1);
        if (marker == 0xff) { // fill
            ++at;
            continue;
        }
        if (marker == 0xd9) // EOI
            return true;
        at += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        if (at + 2 > bytes.size())
            return false;
        at += qsizetype(byte(at)) << 8 | byte(at + 1);
        if (marker != 0xda) // not SOS
            continue;
        // The coded data of a scan: up to the next marker that is neither a stuffed 0xff nor a restart.
        for (;; ++at) {
            if (at + 1 >= bytes.size())
                return false;
            if (byte(at) != 0xff)
                continue;
            const quint8 next = byte(at + 1);
            if (next != 0x00 && next != 0xff && !(next >= 0xd0 && next <= 0xd7))
                break;
        }
    }
    return false;
}

// The end of a GIF file: its blocks (extensions, and pictures with their colour tables and coded data, each run of
// data blocks closed by an empty one) run to the trailer. A reader shows a GIF cut short with its missing rows
// blank, or its missing frames dropped.
bool gifIsComplete(const QByteArray& bytes)
{
    const auto byte = [&](qsizetype at) { return quint8(bytes[at]); };
    const auto colourTable = [](quint8 flags) { return flags & 0x80 ? qsizetype(3) << ((flags & 0x07) + 1) : 0; };
    // A run of data blocks from at, each its length and its bytes, to the empty block; the position after it.
    const auto blocks = [&](qsizetype at) -> qsizetype {
        while (at < bytes.size()) {
            const quint8 length = byte(at);
            at += 1 + length;
            if (length == 0)
                return at;
        }
        return -1;
    };
    constexpr qsizetype screen = 13; // signature, version and the logical screen
    if (bytes.size() < screen)
        return false;
    qsizetype at = screen + colourTable(byte(10));
    while (at >= 0 && at < bytes.size()) {
        switch (byte(at)) {
        case 0x3b: // trailer
            return true;
        case 0x21: // extension: its label, then its data blocks
            at = at + 2 <= bytes.size() ? blocks(at + 2) : -1;
            break;
        case 0x2c: // picture: its descriptor, its own colours, the code size, then its coded data
            if (at + 10 > bytes.size())
                return false;
            at += 10 + colourTable(byte(at + 9)) + 1;
            at = at <= bytes.size() ? blocks(at) : -1;
            break;
        default:
            return false;
        }
    }
    return false;
}

// The end of a WebP file: the RIFF container's size is all there, and its chunks (each padded to an even length)
// fill it exactly.
bool webpIsComplete(const QByteArray& bytes)
{
    const auto word = [&](qsizetype at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
            | quint32(quint8(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12)
        return false;
    const qint64 end = qint64(word(4)) + 8;
    if (end > bytes.size())
        return false;
    qint64 at = 12; // "RIFF", the size, "WEBP"
    while (at + 8 <= end)
        at += 8 + ((qint64(word(qsizetype(at) + 4)) + 1) & ~qint64(1));
    return at == end;
}

} // namespace

std::optional<ImageHeader> probe(const QByteArray& bytes)
{
    std::optional<Header> header;
    if (HeifImage::isHeif(bytes.left(12))) {
        header = Header { heifExtension(bytes), HeifImage::pixelSize(bytes) };
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        if (buffer.open(QIODevice::ReadOnly))
            header = readQtHeader(&buffer);
    }
    if (!header || !hasPositiveSize(*header))
        return std::nullopt;
    return ImageHeader { header->extension, header->size, header->orientation };
}

std::optional<ImportedImage> fromBytes(const QByteArray& bytes)
{
    const std::optional<ImageHeader> header = probe(bytes);
    if (!header)
        return std::nullopt;
    return ImportedImage { bytes, header->fileExtension,
        double(header->pixelSize.width()) / double(header->pixelSize.height()) };
}

std::optional<ImportedImage> fromFile(const QString& path)
{
    const std::unique_ptr<QFile> file = ImageFileLimits::openFile(path);
    // The header first: a file that is no picture is never read whole.
    if (!file || !headerReads(*file) || !file->seek(0))
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes = InputFile::readRest(*file, path, ImageFileLimits::kMaxFileBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
    std::optional<ImportedImage> image = fromBytes(bytes);
    if (!image)
        return std::nullopt;
    if (const QString extension = nameExtension(path); !extension.isEmpty())
        image->fileExtension = extension;
    return image;
}

bool runsToItsEnd(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format == "png")
        return pngIsComplete(bytes);
    if (format == "jpeg" || format == "jpg")
        return jpegIsComplete(bytes);
    if (format == "gif")
        return gifIsComplete(bytes);
    if (format == "webp")
        return webpIsComplete(bytes);
    return true;
}

bool isWhole(const QByteArray& bytes)
{
    if (HeifImage::isHeif(bytes.left(12)))
        return !HeifImage::decode(bytes, ImageFileLimits::kMaxPixels).isNull();
    if (!runsToItsEnd(bytes))
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    if (!ImageFileLimits::mayDecode(ImageFileLimits::frameSize(reader)))
        return false;
    reader.setAllocationLimit(int(ImageFileLimits::kMaxPixels * 4 >> 20)); // megabytes
    return !reader.read().isNull();
}

QString damagedSentence(const QString& path)
{
    return QStringLiteral("\u201c%1\u201d cannot be read: it is damaged or cut short.").arg(QFileInfo(path).fileName());
}

std::optional<ImportedImage> fromChosenFile(const QString& path, QString* refusal)
{
    const auto refuse = [&](const QString& reason) -> std::optional<ImportedImage> {
        if (refusal)
            *refusal = reason;
        return std::nullopt;
    };
    const QString name = QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
    std::optional<ImportedImage> image = fromFile(path);
    if (!image) {
        const QFileInfo file(path);
        if (file.isFile() && file.size() > ImageFileLimits::kMaxFileBytes)
            return refuse(QStringLiteral("%1 is %2 MB; a picture file can have at most %3 MB.")
                              .arg(name, QString::number(file.size() >> 20),
                                  QString::number(ImageFileLimits::kMaxFileBytes >> 20)));
        if (!file.isFile() || !meantAsPicture(path))
            return refuse(QStringLiteral("%1 is not a picture.").arg(name));
        return refuse(damagedSentence(path));
    }
    if (!ImageFileLimits::mayDecodeBytes(image->data))
        return refuse(QStringLiteral("%1 is too large. %2").arg(name, ImageFileLimits::limitsSentence()));
    if (!isWhole(image->data))
        return refuse(damagedSentence(path));
    return image;
}

bool meantAsPicture(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.peek(16);
        if (HeifImage::isHeif(head) || !extensionOfQtFormat(QImageReader::imageFormat(&file)).isEmpty())
            return true;
    }
    return QDir::match(filePatterns(), QFileInfo(path).fileName());
}

QStringList mimeTypes()
{
    return { QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
        QStringLiteral("image/webp"), QStringLiteral("image/tiff"), QStringLiteral("image/heif"),
        QStringLiteral("image/heic") };
}

QStringList filePatterns()
{
    QStringList patterns { QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
        QStringLiteral("*.gif"), QStringLiteral("*.webp"), QStringLiteral("*.tif"), QStringLiteral("*.tiff"),
        QStringLiteral("*.heic"), QStringLiteral("*.heif") };
    const QMimeDatabase types;
    for (const QString& name : mimeTypes()) {
        for (const QString& pattern : types.mimeTypeForName(name).globPatterns()) {
            if (!patterns.contains(pattern))
                patterns << pattern;
        }
    }
    return patterns;
}

bool offersImage(const QMimeData* data)
{
    if (!data)
        return false;
    const QStringList& types = clipboardTypes();
    return data->hasImage() || std::ranges::any_of(types, [data](const QString& type) { return data->hasFormat(type); })
        || firstLocalPicture(data);
}

std::optional<ImportedImage> fromClipboardData(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    if (const std::optional<QString> path = firstLocalPicture(data)) {
        if (std::optional<ImportedImage> image = fromFile(*path))
            return image;
    }
    if (std::optional<ImportedImage> image = fromFirstType(data, clipboardTypes()))
        return image;
    return fromRenderedImage(data);
}

bool clipboardHasImage()
{
    return offersImage(QGuiApplication::clipboard()->mimeData());
}

std::optional<ImportedImage> fromClipboard()
{
    return fromClipboardData(QGuiApplication::clipboard()->mimeData());
}

std::optional<ImportedImage> fromDrop(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    QStringList types { QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/heic"),
        QStringLiteral("image/gif"), QStringLiteral("image/tiff"), QStringLiteral("image/webp") };
    for (const QString& format : data->formats()) {
        if (format.startsWith(QLatin1String("image/")) && !types.contains(format))
            types.append(format);
    }
    if (std::optional<ImportedImage> image = fromFirstType(data, types))
        return image;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        if (std::optional<ImportedImage> image = fromFile(url.toLocalFile()))
            return image;
    }
    return fromRenderedImage(data);
}

} // namespace tavrin::ImageImport
