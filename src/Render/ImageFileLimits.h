#pragma once

#include "Support/InputFile.h"

#include <QImage>
#include <QImageReader>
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
    // An animation decodes every frame at its full picture size, however small the file: all its frames
    // together at most this many pixels (300 frames of 1280 × 720, 12 s at 25 frames a second), and its
    // picture at most kMaxAnimationFramePixels (a larger frame costs fresh memory each time it is decoded, many
    // times the time a pixel of a smaller one takes).
    static constexpr qint64 kMaxAnimationPixels = qint64(300) * 1280 * 720;
    static constexpr qint64 kMaxAnimationFramePixels = qint64(2560) * 1600;

    // The path of a plain file name inside a folder when it names a regular file (symlinks are followed only
    // when they stay inside the folder) of at most kMaxFileBytes; absent otherwise.
    static std::optional<QString> fileInFolder(const QString& folder, const QString& name);
    // The file opened for reading when it is a regular file of at most kMaxFileBytes (InputFile::open); null
    // otherwise. A refusal is logged; a file that is not there is not.
    static std::unique_ptr<QFile> openFile(const QString& path);
    // True when a picture of this size may be decoded: not empty and at most kMaxPixels.
    static bool mayDecode(QSize size);
    // True when `frames` frames of a picture of this size may be decoded: the picture may (mayDecode), and
    // for more than one frame, the picture is at most kMaxAnimationFramePixels and the frames together at most
    // kMaxAnimationPixels. A count of 0 or less (not known) counts as one.
    static bool mayDecodeFrames(QSize size, qint64 frames);
    // The size a reader decodes each frame of its picture at: the reader's size, or for a GIF its logical screen
    // when that is larger (a reader composes every frame on the whole screen, however small the frame, and
    // tells the first frame's size). Invalid when neither is known.
    static QSize frameSize(QImageReader& reader);
    // True when every frame of the picture these bytes hold may be decoded: its frameSize and frame count
    // within mayDecodeFrames. Reads headers only (a GIF's blocks are walked, not decoded); a picture whose header
    // gives no size may not.
    static bool mayDecodeBytes(const QByteArray& bytes);
    // The limits in one sentence for the user: "Pictures can have at most 64 megapixels; animations at most
    // 2560 × 1600 pixels a frame, and 300 frames of 1280 × 720 or as many pixels in fewer frames."
    static QString limitsSentence();
    // Reads a picture within these limits, upright, scaled down to at most maxPixelSize on its longer side
    // (0: no scaling). A null image when the file is refused or unreadable.
    // HEIC and HEIF files are decoded through libheif, with their stored rotation and mirroring applied.
    static QImage readImage(const QString& path, int maxPixelSize);

private:
    static QImage readWithQt(QFile& file, const QString& path, int maxPixelSize);
};

} // namespace tavrin
