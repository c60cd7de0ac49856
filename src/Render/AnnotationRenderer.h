#pragma once

#include "Project/Annotation.h"
#include "Render/AnnotationLayer.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextOption>

#include <optional>

class QTextLayout;

namespace tavrin
{

class GpuDevice;

// Turns annotations into layers the compositor draws: text and freehand strokes are rasterised once on the CPU
// (premultiplied images, then textures), images are decoded once (stills at most kMaxStillSide pixels,
// animations through AnimatedImage), and rectangles, ellipses and arrows become layers without texture that
// the shape shaders draw every frame. Nothing here throws: an annotation that cannot be drawn (empty text, a
// missing or unreadable file, a texture the device cannot make) gives no layer and is simply not drawn.
//
// Any thread; the texture uploads run as jobs on the device's render thread and are waited for. Text is set in
// the application's font (QGuiApplication::font(), the desktop's interface font), which needs a
// QGuiApplication.
namespace AnnotationRenderer
{

inline constexpr double kTextMinimumFontSize = 8; // pixels
inline constexpr double kTextWrapFraction = 0.82; // of the output width
inline constexpr double kTextLineHeight = 1.08; // times the font's natural line height
inline constexpr double kAnchorMargin = 0.05; // of the output height, on every side
inline constexpr int kMaxStillSide = 2400;
// Freehand strokes are drawn at up to twice their size on screen, but no larger than this on the longer side.
inline constexpr double kMaxDrawingSide = 4096;
inline constexpr double kMaxDrawingScale = 2;
// Bounds of the work one annotation may ask for, far beyond any real annotation, so that a crafted project cannot
// stall building a scene: a font larger than the output's height is set at that height; a text longer than
// kMaxTextLength characters, or whose lines reach beyond kMaxTextHeight output heights, gives no layer; a stroke
// of more than kMaxStrokePoints points is drawn through that many of them, evenly spread, first and last kept.
inline constexpr double kMaxTextFontSize = 1; // of the output height
inline constexpr int kMaxTextLength = 5000;
inline constexpr double kMaxTextHeight = 2; // output heights
inline constexpr size_t kMaxStrokePoints = 4000;
// Drawing a stroke costs per piece of its path (a wide antialiased pen's joins and crossings) and per pixel its
// pen sweeps. A stroke whose pen would sweep more than kMaxStrokeInk bitmap pixels (its length times the width
// of its soft edge, overlaps counted each time) is drawn at a smaller scale; one of more than kMaxStrokePieces
// pieces is drawn piece by piece, pieces that land on the same bitmap pixels once, at a scale small enough to
// leave at most that many.
inline constexpr double kMaxStrokeInk = 8e6;
inline constexpr size_t kMaxStrokePieces = 600;

// A text rasterised for an output size.
struct TextImage {
    QImage image; // premultiplied ARGB32: the text with its backdrop box or its shadow, padding included
    QRectF unitRect; // where the image goes, unit coordinates of the output frame
    double fontSize = 0; // pixels
    QSizeF textSize; // the laid-out text without padding, pixels
};
// A freehand stroke rasterised for an output size.
struct DrawingImage {
    QImage image; // premultiplied ARGB32, `scale` times the stroke's size on screen
    QSizeF padFraction; // how far the image reaches beyond the from/to box, as fractions of its size
    double lineWidth = 0; // pixels on screen
    double margin = 0; // pixels on screen around the box
    double scale = 1; // supersampling factor
};

// The text of an annotation, trimmed, set centred in the application's font at semibold weight of
// max(output height × size, 8) pixels, wrapped at word boundaries within wrapWidth pixels (absent, not positive
// or not finite: 0.82 of the output width) with lines 1.08 times the font's height, on a rounded box of the
// backdrop colour or, without a backdrop, with a soft drop shadow. Absent for empty text, an output without
// height, or an image that cannot be made.
std::optional<TextImage> rasterizeText(
    const Annotation& annotation, QSizeF outputSize, std::optional<double> wrapWidth = std::nullopt);
// The font text is set in: the application's family at semibold weight, fontSize pixels on a device of that many
// dots per inch, unhinted so that its lines measure the same at any size. And how its lines are set: centred,
// broken at word boundaries (anywhere within a word longer than the line).
QFont textFont(double fontSize, double dotsPerInch = 72);
QTextOption textOption();
// Sets the lines of a layout made with textFont and textOption as text is set: broken within wrapWidth, each
// kTextLineHeight times its natural height apart (the extra above it), until a line starts below `tallest`. The
// size the lines take: the widest line's natural width (a line of blanks only counts its advance) and the total
// height.
QSizeF setTextLines(QTextLayout& layout, double wrapWidth, double tallest);
// The room between the lines and the edge of a text's image, across and down: 0.58 and 0.34 of the font size
// around a backdrop box, 0.22 and 0.18 around shadowed text.
QSizeF textPadding(bool backdrop, double fontSize);
// The size of `text` (line breaks as '\n') set in textFont(fontSize) within wrapWidth, as setTextLines measures it
// on a 72-dpi image, where the font's size is in pixels. Nothing is trimmed; there is no height limit.
QSizeF measureText(const QString& text, double fontSize, double wrapWidth);
// A freehand stroke smoothed through the midpoints of its points, drawn with round caps and joins in its colour
// over a soft dark edge. `captureSize` decides the drawing space of a stroke anchored to the content (the
// capture fitted into the output). Absent for fewer than two points or an empty output.
std::optional<DrawingImage> rasterizeDrawing(
    const Annotation& annotation, QSizeF outputSize, std::optional<QSizeF> captureSize);
// Where a text of `size` pixels sits at an anchor: inside a safe area 5 % of the output height from every edge,
// in unit coordinates of the output frame. A text wider than the safe area is not clamped.
QRectF unitRect(QSizeF size, TextAnchor anchor, QSizeF outputSize);
// A still picture file, orientation applied, scaled down to at most kMaxStillSide pixels on its longer side;
// null when it cannot be read or is over the decoding limits (ImageFileLimits).
QImage loadImage(const QString& path);

// How a layer's textures reach the GPU: uploaded and waited for, or queued on the device's render thread
// (Texture::makeTextureQueued) for a caller that draws only through jobs queued after it; a queued upload that
// fails leaves a texture the compositor does not draw.
enum class Upload { wait, queued };

// A text layer remembers the width it was wrapped within as a fraction of the output width (AnnotationLayer).
std::optional<AnnotationLayer> makeTextLayer(const Annotation& annotation, QSizeF outputSize, GpuDevice& device,
    std::optional<double> wrapWidth = std::nullopt, Upload upload = Upload::wait);
std::optional<AnnotationLayer> makeDrawingLayer(const Annotation& annotation, QSizeF outputSize,
    std::optional<QSizeF> captureSize, GpuDevice& device, Upload upload = Upload::wait);
// `assetDirectory` is the project's or canvas's assets folder; the annotation's imageAsset must be a plain
// name of a regular file inside it.
std::optional<AnnotationLayer> makeImageLayer(
    const Annotation& annotation, GpuDevice& device, const QString& assetDirectory, Upload upload = Upload::wait);
AnnotationLayer makeShapeLayer(const Annotation& annotation);

// The layer of any annotation by its kind, with the inputs each kind needs: the output size (text, freehand),
// the capture size (freehand anchored to the content), the assets folder (images) and the wrap width (text).
std::optional<AnnotationLayer> makeLayer(const Annotation& annotation, QSizeF outputSize, QSizeF captureSize,
    const QString& assetDirectory, GpuDevice& device, std::optional<double> wrapWidth = std::nullopt,
    Upload upload = Upload::wait);

} // namespace AnnotationRenderer

} // namespace tavrin
