#include "Render/ImageFileLimits.h"

#include "Platform/Image/HeifImage.h"
#include "Support/Error.h"
#include "Support/FileNames.h"
#include "Support/PendingPictureFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "Support/Log.h"

#include <algorithm>

namespace tavrin {

std::optional<QString> ImageFileLimits::fileInFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return std::nullopt;
    QString path;
    try {
        path = FileNames::resolveInside(folder, name);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!openFile(path))
        return std::nullopt;
    return path;
}

std::unique_ptr<QFile> ImageFileLimits::openFile(const QString& path)
{
    try {
        return InputFile::open(path, kMaxFileBytes);
    } catch (const FileError& error) {
        // A file that is not there is only missing, as when a picture is deleted while a read of it is on its way
        // (a thumbnail, a scene being built): its readers show nothing, and nothing was refused.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            qCDebug(log::render) << "A picture file was refused:" << error.message() << error.detail();
        return nullptr;
    }
}

bool ImageFileLimits::mayDecode(QSize size)
{
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * size.height() <= kMaxPixels;
}

bool ImageFileLimits::mayDecodeFrames(QSize size, qint64 frames)
{
    if (!mayDecode(size))
        return false;
    if (frames <= 1)
        return true;
    const qint64 pixels = qint64(size.width()) * size.height();
    return pixels <= kMaxAnimationFramePixels && frames <= kMaxAnimationPixels / pixels;
}

QSize ImageFileLimits::frameSize(QImageReader& reader)
{
    QSize size = reader.size();
    QIODevice* device = reader.device();
    if (!device || device->isSequential())
        return size;
    // GIF87a or GIF89a, then the logical screen's width and height, little-endian.
    const qint64 position = device->pos();
    QByteArray header;
    if (device->seek(0))
        header = device->read(10);
    device->seek(position);
    if (header.size() < 10 || !header.startsWith("GIF8"))
        return size;
    const auto word = [&](int at) { return int(quint8(header[at])) | int(quint8(header[at + 1])) << 8; };
    const QSize screen(word(6), word(8));
    if (!size.isValid())
        return screen;
    return size.expandedTo(screen);
}

bool ImageFileLimits::mayDecodeBytes(const QByteArray& bytes)
{
    if (HeifImage::isHeif(bytes.left(12)))
        return mayDecode(HeifImage::pixelSize(bytes));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    return mayDecodeFrames(frameSize(reader), reader.supportsAnimation() ? reader.imageCount() : 1);
}

QString ImageFileLimits::limitsSentence()
{
    static_assert(kMaxAnimationPixels == qint64(300) * 1280 * 720 && kMaxAnimationFramePixels == 2560 * 1600,
        "the sentence names these numbers");
    return QStringLiteral("Pictures can have at most %1 megapixels; animations at most 2560 \u00d7 1600 pixels a "
                          "frame, and 300 frames of 1280 \u00d7 720 or as many pixels in fewer frames.")
        .arg(kMaxPixels / (1024 * 1024));
}

QImage ImageFileLimits::readImage(const QString& path, int maxPixelSize)
{
    if (path.isEmpty())
        return {};
    QImage image;
    // A picture whose file is still being written is taken as it will read.
    if (const std::optional<PendingPictureFiles::Entry> pending = PendingPictureFiles::find(path)) {
        image = pending->picture;
        if (!image.isNull() && maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
            image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    // Folders, devices, pipes and sockets are no regular files.
    const std::unique_ptr<QFile> file = openFile(path);
    if (!file)
        return {};
    if (HeifImage::isHeif(file->peek(12))) {
        // Qt has no HEIF reader: the file goes whole to libheif (it is within kMaxFileBytes).
        image = HeifImage::decode(file->readAll(), kMaxPixels);
        if (image.isNull())
            return {};
    } else {
        image = readWithQt(*file, path, maxPixelSize);
    }
    // A format that does not announce its size is decoded first and scaled afterwards.
    if (!image.isNull() && maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage ImageFileLimits::readWithQt(QFile& file, const QString& path, int maxPixelSize)
{
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(kMaxPixels * 4 >> 20)); // megabytes
    const QSize size = reader.size();
    if (size.isValid()) {
        if (!mayDecode(frameSize(reader)))
            return {};
        const int longer = std::max(size.width(), size.height());
        if (longer > maxPixelSize && maxPixelSize > 0)
            reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(log::render) << "cannot read the picture" << path << ":" << reader.errorString();
        return {};
    }
    return image;
}

} // namespace tavrin
