#pragma once

#include "Support/InputFile.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace tavrin
{

// The rules for decoding image files that come from outside the program (annotation images in a bundle's or a
// canvas's assets folder, downloaded stickers): only regular files are opened, files and decoded pictures
// have a size limit, and a name from a project is a plain name inside its folder.
struct ImageFileLimits {
    static constexpr qint64 kMaxFileBytes = InputFile::kPictureBytes;
    // 64 megapixels: 256 MB once decoded to 4 bytes a pixel (a 6000 × 4000 photo is 24).
    static constexpr qint64 kMaxPixels = qint64(64) * 1024 * 1024;

    // The path of a plain file name inside a folder when it names a regular file (symlinks are followed only
    // when they stay inside the folder) of at most kMaxFileBytes; absent otherwise.
    static std::optional<QString> fileInFolder(const QString& folder, const QString& name);
    // The file opened for reading when it is a regular file of at most kMaxFileBytes (InputFile::open); null
    // otherwise.
    static std::unique_ptr<QFile> openFile(const QString& path);
    // True when a picture of this size may be decoded: not empty and at most kMaxPixels.
    static bool mayDecode(QSize size);
    // Reads a picture within these limits, upright, scaled down to at most maxPixelSize on its longer side
    // (0: no scaling). A null image when the file is refused or unreadable.
    // HEIC and HEIF files are decoded through libheif, with their stored rotation and mirroring applied.
    static QImage readImage(const QString& path, int maxPixelSize);

private:
    static QImage readWithQt(QFile& file, const QString& path, int maxPixelSize);
};

} // namespace tavrin
