#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin {

class Compositor;
struct ScreenshotCanvas;

namespace SelfTest {

// A colour read back from a picture, each channel 0 to 255.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;

    bool operator==(const Rgb&) const = default;
};

// A readable copy of a picture: 4 bytes a pixel in the order red, green, blue, alpha (premultiplied), rows top to
// bottom without padding.
struct RGBAImage {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;

    // The pixel at column x, row y, each clamped into the picture (the nearest edge pixel outside it). Black
    // for an empty picture.
    Rgb pixel(int x, int y) const;
};

// The picture as an RGBAImage. Throws TestFailure "screenshots: could not read pixels" when it cannot be
// converted (a null image).
RGBAImage rgba(const QImage& image);

// The spread of the red channel along row min(height - 1, 150) over columns [from, to) (each clamped into the
// picture): the largest value minus the smallest; 0 for an empty range.
int contrast(const RGBAImage& image, int from, int to);

// PNG bytes of a picture of width × height filled with one opaque colour, and of the striped picture: white with
// 4-pixel black stripes at x = 0, 8, 16, ... Throw TestFailure "screenshots: no context" when the picture cannot be
// made, "screenshots: could not encode a fixture" when it cannot be encoded.
QByteArray solidPNG(int width, int height, const QColor& colour);
QByteArray stripedPNG(int width, int height);

// Writes the image as a PNG file (replacing it whole). Throws TestFailure "screenshots: could not write <file name>".
void writePNGImage(const QImage& image, const QString& path);

// A screenshot canvas exported at one output pixel per canvas pixel (a longer side above 8192 scaled down to it),
// drawn by the compositor with pictures from assets, and read back. The draw runs on the render thread; the
// calling thread turns its event loop meanwhile. Throws ExportFailure::renderFailed when no render target or
// image can be made; the compositor's errors pass through. Main thread (the scene builder's).
QImage renderCanvasImage(const std::shared_ptr<Compositor>& compositor, const ScreenshotCanvas& canvas,
    const QString& assets);

// The texts of values in the screenshot checks' messages. Decimals are the shortest text that reads back to the
// same number, always with a fraction ("38.0"); sizes, points and rectangles list their numbers in parentheses,
// separated by a comma and a space ("(-38.0, -38.0, 476.0, 376.0)").
namespace ReportText {
QString decimal(double value);
QString colour(const Rgb& colour); // "(r: 255, g: 0, b: 0)"
QString size(const QSizeF& size); // width, height
QString point(const QPointF& point); // x, y
QString rect(const QRectF& rect); // origin x, origin y, width, height
// ["a", "b"]: each text in straight double quotation marks (a quotation mark or backslash in it escaped with a
// backslash), in square brackets.
QString names(const QStringList& names);
}

} // namespace SelfTest

} // namespace tavrin
