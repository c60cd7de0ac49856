#pragma once

#include "Export/ColorPalette.h"
#include "TestSupport/TestFiles.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

// Helpers of the GIF tests: two decoders that Tavrin does not own (Qt's GIF reader, and FFmpeg's gif demuxer and
// decoder), a walker over a GIF's block structure, and the pictures a GIF is expected to show.
namespace tavrin::giftest {

// What a decoder shows: each displayed picture as ARGB32 (the composite of every image so far) and how long
// it stays, in centiseconds.
struct DecodedGif {
    QString error; // empty when decoding worked
    std::vector<QImage> frames;
    std::vector<int> delaysCentiseconds;
};

DecodedGif decodeWithQt(const QString& path);
DecodedGif decodeWithFfmpeg(const QString& path);

// The blocks of a GIF file as written, without decompressing anything.
struct GifImage {
    bool hasControl = false;
    int controlPacked = -1;
    int delayCentiseconds = -1;
    int transparentIndex = -1;
    int left = 0, top = 0, width = 0, height = 0;
    int imagePacked = -1;
    int minimumCodeSize = -1;
    std::vector<int> subBlockSizes; // without the terminator
    QByteArray data; // the sub-blocks' contents joined
};
struct GifStructure {
    QString error; // empty when the file walked cleanly to its trailer
    QByteArray signature;
    int width = 0, height = 0;
    int screenPacked = -1;
    QByteArray colorTable;
    bool loops = false;
    int loopCount = -1;
    std::vector<GifImage> images;
};
GifStructure walk(const QByteArray& file);

// The codes of one image's LZW data as GIF's decoder reads them (widening one code after the table grows,
// restarting at each clear code), with what they decode to.
struct LzwCodes {
    QString error;
    std::vector<int> codes;
    std::vector<int> widths;
    QByteArray decoded;
};
LzwCodes readCodes(const QByteArray& data, int minimumCodeSize);

// The picture that full-screen `indices` show with `palette` (opaque).
QImage picture(const ColorPalette& palette, const std::vector<quint8>& indices, int width, int height);
// A palette of `count` distinct colours, with its lookup table.
ColorPalette distinctPalette(int count);
// Deterministic noise in 0 .. bound - 1.
std::vector<quint8> noise(size_t count, int bound, quint32 seed);
// The first position where two pictures differ, as "x,y: expected vs actual", or empty when they are equal.
QString firstDifference(const QImage& expected, const QImage& actual);

using test::readFile;

} // namespace tavrin::giftest
