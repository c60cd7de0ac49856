#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace tavrin {

// One picture entering a project or a canvas: the file's bytes exactly as they came (an animated GIF, PNG or
// WebP keeps its animation), the lower-case extension that names their format, and the pixel width divided by
// the pixel height of its first frame.
struct ImportedImage {
    QByteArray data;
    QString fileExtension;
    double aspect = 0;

    bool operator==(const ImportedImage&) const = default;
};

// Turns files, the clipboard and drops into ImportedImage values. Nothing is converted or scaled, except a
// clipboard picture offered only as a rendered image, which becomes PNG. Nothing here throws, and only
// fromChosenFile gives a reason: every other failure is "no image", and the caller decides what to tell the user.
// No state; main thread for the clipboard, any thread otherwise.
namespace ImageImport {

// What the header of a picture's bytes says, read as fromBytes reads it: the format's extension, the pixel size
// of the first frame as stored, and its EXIF orientation (1 to 8; 1 when the file names none). Orientations 5 to
// 8 turn the picture by a quarter, so it shows with width and height swapped. A HEIF picture's size is the one it
// shows with, its stored rotation applied, and its orientation is 1.
struct ImageHeader {
    QString fileExtension;
    QSize pixelSize;
    int orientation = 1;
};

// The header alone, no pixels decoded; nothing in the cases where fromBytes gives no image.
std::optional<ImageHeader> probe(const QByteArray& bytes);

// The bytes as an image: the format and the pixel size of the first frame come from the header alone, read
// by Qt's image readers (libheif for HEIC and HEIF), never by decoding pixels. Formats and their extensions:
// PNG "png", JPEG "jpeg", GIF "gif", WebP "webp", TIFF "tiff", HEIC "heic", HEIF "heif". Any other format,
// or a width or height that is missing or not above 0, gives no image.
std::optional<ImportedImage> fromBytes(const QByteArray& bytes);

// Whether the picture the bytes hold is all there: its first frame decodes within ImageFileLimits, and a PNG, a
// JPEG or a GIF runs whole to its end marker and a WebP's container holds all its chunks (one cut short decodes in
// part, its rest left blank or grey, or loses its later frames). Decodes the first frame; any thread.
bool isWhole(const QByteArray& bytes);
// The part of isWhole that decodes nothing: a PNG, a JPEG or a GIF runs to its end marker and a WebP's container
// holds all its chunks; any other format passes. For readers that decode the picture next anyway.
bool runsToItsEnd(const QByteArray& bytes);

// Whether a file that fromFile does not take was meant as a picture of a format it takes: its first bytes, or else
// the extension of its name, say so. Such a file is damaged, cut short or mislabelled; another file is no picture.
bool meantAsPicture(const QString& path);

// The MIME types of the formats fromBytes takes (PNG, JPEG, GIF, WebP, TIFF, HEIF with HEIC), for the file panels,
// which offer every file name the system gives these types.
QStringList mimeTypes();
// The file names file panels offer for those formats: the usual extensions first ("*.png", "*.jpg", …), then every
// other name the system gives the types.
QStringList filePatterns();

// The file at path. Only a regular file within ImageFileLimits::kMaxFileBytes is opened (a FIFO, a device or
// a larger file is refused without reading it), and its header is probed before the file is read whole. A
// plain extension of the file's name (letters and digits), lower-cased, replaces the detected one: a PNG named
// "photo.JPG" gives "jpg".
std::optional<ImportedImage> fromFile(const QString& path);

// A picture file the user chose for one use (a background, a logo, a sticker): fromFile, then whole (isWhole) and
// within the decoding limits (ImageFileLimits::mayDecodeBytes). A refused file gives nothing, and refusal (when
// given) gets a sentence that names the file and says why: too large a file, too many pixels, no picture, or
// "“name” cannot be read: it is damaged or cut short." (damagedSentence).
std::optional<ImportedImage> fromChosenFile(const QString& path, QString* refusal = nullptr);
// "“name” cannot be read: it is damaged or cut short.", name the file's name as it is.
QString damagedSentence(const QString& path);

// Whether the data offers what fromClipboardData may turn into an image: a rendered picture, picture data of
// one of its types, or a local file whose header reads as a picture. Reads no more than file headers, so fromClipboardData may still give none.
bool offersImage(const QMimeData* data);

// What a paste takes, first success wins: the first local file URL whose header reads as a picture (through
// fromFile), then the data of "image/png", "image/jpeg", "image/tiff", "image/gif" and "image/webp" in that
// order, and at last the rendered picture (application/x-qt-image) encoded as PNG.
std::optional<ImportedImage> fromClipboardData(const QMimeData* data);

// The same over the application's clipboard. Main thread.
bool clipboardHasImage();
std::optional<ImportedImage> fromClipboard();

// What a drop takes, first success wins: the data of "image/png", "image/jpeg", "image/heic", "image/gif",
// "image/tiff", "image/webp" and then of any other "image/" type in the order offered, then each local file
// URL in order (through fromFile), and at last the rendered picture encoded as PNG.
std::optional<ImportedImage> fromDrop(const QMimeData* data);

} // namespace ImageImport

} // namespace tavrin
