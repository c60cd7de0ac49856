#pragma once

// Still pictures in formats Qt cannot write, made for the import tests.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace tavrin::test {

// Writes the picture as a HEIC file (HEVC through libheif's encoder, as a phone stores its photos).
void writeHeic(const QImage& picture, const QString& path);

// An animated GIF (looping) of the given size, one frame a colour, each shown for delayCentiseconds, written with
// the program's own GIF encoder.
QByteArray animatedGif(QSize size, const std::vector<QColor>& frames, int delayCentiseconds = 10);

// A GIF that announces a screen of the given size and holds `frames` frames of one pixel each: 23 bytes a frame,
// yet a reader composes every frame at the whole screen's size (5600 × 5600 with 40 frames is 959 bytes).
QByteArray gifBomb(QSize screen, int frames);

// The picture encoded by Qt's writer of the format ("png", "jpeg", "webp", "tiff").
QByteArray encodedPicture(const QImage& picture, const char* format);
// An 8-bit grey TIFF of the given size in one strip, its pixels black; without pixels only its 122-byte header,
// which still claims the size.
QByteArray tiffClaiming(QSize size, bool withPixels);
// A JPEG with an EXIF block that names the orientation (1 to 8) inserted after its start-of-image marker.
QByteArray withExifOrientation(QByteArray jpeg, int orientation);

// A PNG whose header claims the size (8-bit RGB), with one small compressed row after it: a few dozen bytes, for a
// picture far too large to decode.
QByteArray pngClaiming(QSize size);

// A 240 × 160 picture of noise (the same each time), which no format compresses much: a file of it cut short is cut
// inside its pixels.
QImage noisyPicture();

// Pictures an import refuses, written into folder: "huge.png" (pngClaiming 30000 × 30000), and "half.heic",
// "cut.png" and "cut.jpg", each a noisy 240 × 160 picture encoded whole and cut off at half its bytes. Their paths in
// that order.
QStringList writeRefusedPictures(const QString& folder);

// A picture file cut short, beside the whole file it was cut from.
struct CutPicture {
    QString whole;
    QString cut;
};
// Noisy pictures written whole into folder, each with three copies cut short: at a quarter of its bytes (inside the
// first frame), at half, and without its last byte. Stills as "still.jpg", "still.png", "still.webp" and
// "still.gif", animations of three frames as "animation.gif" and "animation.webp"; a cut copy is named after its
// whole file, "still-cut-1of4.jpg", "still-cut-2of4.jpg", "still-cut-end.jpg". One entry for each cut copy.
std::vector<CutPicture> writeCutPictures(const QString& folder);
// The whole files of the pictures, each once.
QStringList wholePictures(const std::vector<CutPicture>& pictures);

} // namespace tavrin::test
