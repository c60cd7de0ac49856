#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace tavrin {

// HEIC and HEIF stills (the pictures phones take), decoded through libheif: Qt has no reader for them.
namespace HeifImage {

// Whether a file's first bytes (at least its first 12) are a HEIF file: an "ftyp" box with a HEIF brand
// (heic, heix, heim, heis, hevc, hevx, mif1, msf1). AVIF, which shares the box layout, is not.
bool isHeif(const QByteArray& head);

// The pixel size of the primary picture as it shows (its stored rotation applied), read from the file's boxes
// without decoding any pixels; an empty size when the bytes are no readable HEIF file. Callable from any thread.
QSize pixelSize(const QByteArray& bytes);

// Decodes the primary picture of a HEIF file held in memory, upright: the rotation and mirroring the file
// stores for display are applied, as a phone shows the photo. Pictures of more than maxPixels are refused
// before they are decoded. Returns an image in QImage::Format_ARGB32_Premultiplied, or a null image when the
// bytes are no HEIF file, the picture is too large or cannot be decoded (libheif's reason is logged).
// Callable from any thread.
QImage decode(const QByteArray& bytes, qint64 maxPixels);

} // namespace HeifImage

} // namespace tavrin
