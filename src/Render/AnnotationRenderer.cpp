#include "Render/AnnotationRenderer.h"

#include "Platform/Gpu/Texture.h"
#include "Render/AnimatedImage.h"
#include "Render/Compositor.h"
#include "Render/ImageFileLimits.h"
#include "Support/AlphaBlur.h"
#include "Support/Log.h"

#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tavrin::AnnotationRenderer
{

namespace
{

// 72 dots per inch, so that a font's point size is its size in pixels on these images.
constexpr int kDotsPerMeterAt72Dpi = 2835;
// Bitmaps beyond this on a side are not made (no GPU takes them, and a typo in a size should not allocate
// gigabytes).
constexpr int kMaxBitmapSide = 16384;

QColor clampedColour(const OrvelColor& colour)
{
    const auto unit = [](double value) { return float(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0); };
    return QColor::fromRgbF(unit(colour.r), unit(colour.g), unit(colour.b), unit(colour.a));
}

QImage transparentImage(QSize size)
{
    if (size.width() < 1 || size.height() < 1 || size.width() > kMaxBitmapSide || size.height() > kMaxBitmapSide)
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    image.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    return image;
}

std::pair<double, double> anchorFractions(TextAnchor anchor)
{
    const int index = int(anchor);
    return {(index % 3) * 0.5, (index / 3) * 0.5};
}

// The points a stroke is drawn through: all of them, or kMaxStrokePoints of them evenly spread, first and last kept.
std::vector<QPointF> strokePoints(const std::vector<QPointF>& points)
{
    if (points.size() <= kMaxStrokePoints)
        return points;
    std::vector<QPointF> kept;
    kept.reserve(kMaxStrokePoints);
    const double step = double(points.size() - 1) / double(kMaxStrokePoints - 1);
    for (size_t i = 0; i < kMaxStrokePoints; ++i)
        kept.push_back(points[std::min(size_t(std::llround(double(i) * step)), points.size() - 1)]);
    return kept;
}

// One piece of a stroke's smoothed path: a quadratic curve.
struct StrokePiece {
    QPointF start;
    QPointF control;
    QPointF end;

    // At least the curve's length: its control polygon's.
    double length() const { return QLineF(start, control).length() + QLineF(control, end).length(); }
};

// The path through at least two points, smoothed through their midpoints: from the first point a curve to each
// midpoint with the point before it as control, and a straight last piece to the last point.
std::vector<StrokePiece> strokePieces(const std::vector<QPointF>& points)
{
    std::vector<StrokePiece> pieces;
    pieces.reserve(points.size());
    QPointF at = points.front();
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF middle = (points[i] + points[i + 1]) / 2;
        pieces.push_back({ at, points[i], middle });
        at = middle;
    }
    pieces.push_back({ at, points.back(), points.back() });
    return pieces;
}

// The points with those left out that lie within `tolerance` of the line between the points kept on either
// side (Douglas-Peucker), first and last kept.
std::vector<QPointF> simplified(std::vector<QPointF> points, double tolerance)
{
    if (points.size() < 3)
        return points;
    std::vector<bool> kept(points.size(), false);
    kept.front() = kept.back() = true;
    std::vector<std::pair<size_t, size_t>> spans { { 0, points.size() - 1 } };
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        const QPointF a = points[first];
        const QPointF d = points[last] - a;
        const double span = std::hypot(d.x(), d.y());
        double farthest = -1;
        size_t index = first;
        for (size_t i = first + 1; i < last; ++i) {
            const QPointF p = points[i] - a;
            const double distance
                = span > 0 ? std::abs(p.x() * d.y() - p.y() * d.x()) / span : std::hypot(p.x(), p.y());
            if (distance > farthest) {
                farthest = distance;
                index = i;
            }
        }
        if (farthest > tolerance) {
            kept[index] = true;
            spans.push_back({ first, index });
            spans.push_back({ index, last });
        }
    }
    std::vector<QPointF> result;
    for (size_t i = 0; i < points.size(); ++i) {
        if (kept[i])
            result.push_back(points[i]);
    }
    return result;
}

// A stroke's coverage, drawn without QPainter, by two round pens along the same path (the line and its wider
// soft edge): for each pixel, how much of it each pen covers, the largest coverage of any segment, so that
// crossings and overlaps cost nothing more and never darken. The cost is the pixels the wider pen sweeps plus a
// little for each segment, however the pieces cross.
class StrokeCoverage {
public:
    StrokeCoverage(QSize size, double lineRadius, double edgeRadius)
        : m_size(size)
        , m_lineRadius(lineRadius)
        , m_edgeRadius(edgeRadius)
        , m_line(size_t(size.width()) * size_t(size.height()), 0)
        , m_edge(m_line.size(), 0)
    {
    }

    // The pieces scaled by k, each curve flattened into short straight segments.
    void addPieces(const std::vector<StrokePiece>& pieces, double k)
    {
        for (const StrokePiece& piece : pieces) {
            const QPointF a = piece.start * k;
            const QPointF c = piece.control * k;
            const QPointF b = piece.end * k;
            // A quadratic curve strays from n chords by at most |a - 2c + b| / (4n²): within a quarter pixel here.
            const QPointF bend = a - 2 * c + b;
            const int steps = std::clamp(int(std::ceil(std::sqrt(std::hypot(bend.x(), bend.y())))), 1, 16);
            QPointF from = a;
            for (int i = 1; i <= steps; ++i) {
                const double t = double(i) / steps;
                const QPointF to = (1 - t) * (1 - t) * a + 2 * (1 - t) * t * c + t * t * b;
                addSegment(from, to);
                from = to;
            }
        }
    }

    // Coverage from 0 to 255 of the line's pen and of the soft edge's.
    quint8 line(int x, int y) const { return m_line[index(x, y)]; }
    quint8 edge(int x, int y) const { return m_edge[index(x, y)]; }

private:
    size_t index(int x, int y) const { return size_t(y) * size_t(m_size.width()) + size_t(x); }

    static quint8 coverage(double radius, double distance)
    {
        return quint8(std::lround(std::clamp(radius + 0.5 - distance, 0.0, 1.0) * 255));
    }

    // A round-capped segment: a pixel's coverage falls from 1 to 0 over the pixel around each pen's edge.
    void addSegment(QPointF a, QPointF b)
    {
        const double reach = m_edgeRadius + 0.5;
        const QPointF d = b - a;
        const double lengthSquared = d.x() * d.x() + d.y() * d.y();
        const int top = std::max(int(std::floor(std::min(a.y(), b.y()) - reach)), 0);
        const int bottom = std::min(int(std::ceil(std::max(a.y(), b.y()) + reach)), m_size.height() - 1);
        for (int y = top; y <= bottom; ++y) {
            const double cy = y + 0.5;
            // The part of the segment within reach of this row, widened by the reach: the pixels to look at.
            double t0 = 0;
            double t1 = 1;
            if (std::abs(d.y()) > 1e-9) {
                t0 = std::clamp((cy - reach - a.y()) / d.y(), 0.0, 1.0);
                t1 = std::clamp((cy + reach - a.y()) / d.y(), 0.0, 1.0);
            }
            const double x0 = a.x() + d.x() * t0;
            const double x1 = a.x() + d.x() * t1;
            const int left = std::max(int(std::floor(std::min(x0, x1) - reach)), 0);
            const int right = std::min(int(std::ceil(std::max(x0, x1) + reach)), m_size.width() - 1);
            for (int x = left; x <= right; ++x) {
                const double px = x + 0.5 - a.x();
                const double py = cy - a.y();
                const double t
                    = lengthSquared > 0 ? std::clamp((px * d.x() + py * d.y()) / lengthSquared, 0.0, 1.0) : 0;
                const double ex = px - t * d.x();
                const double ey = py - t * d.y();
                const double distanceSquared = ex * ex + ey * ey;
                if (distanceSquared >= reach * reach)
                    continue;
                const double distance = std::sqrt(distanceSquared);
                const size_t at = index(x, y);
                m_edge[at] = std::max(m_edge[at], coverage(m_edgeRadius, distance));
                m_line[at] = std::max(m_line[at], coverage(m_lineRadius, distance));
            }
        }
    }

    QSize m_size;
    double m_lineRadius;
    double m_edgeRadius;
    std::vector<quint8> m_line;
    std::vector<quint8> m_edge;
};

AnnotationLayer baseLayer(const Annotation& annotation)
{
    AnnotationLayer layer;
    layer.id = annotation.id;
    layer.kind = annotation.kind;
    layer.start = annotation.start;
    layer.end = annotation.end;
    layer.appearance = annotation.appearance();
    return layer;
}

// The box or end points, colour and anchoring that drawings, images and shapes take from their annotation.
void copyGeometry(AnnotationLayer& layer, const Annotation& annotation)
{
    layer.from = annotation.from;
    layer.to = annotation.to;
    layer.color = annotation.color;
    layer.anchoredToContent = annotation.anchoredToContent;
}

} // namespace

QFont textFont(double fontSize, double dotsPerInch)
{
    QFont font(QGuiApplication::font().family());
    font.setWeight(QFont::DemiBold);
    font.setPointSizeF(fontSize * 72 / dotsPerInch);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QTextOption textOption()
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

QSizeF setTextLines(QTextLayout& layout, double wrapWidth, double tallest)
{
    double y = 0;
    double width = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && y <= tallest; line = layout.createLine()) {
        line.setLineWidth(wrapWidth);
        // The extra height of each line goes above it, so the first line's ascent keeps its room too.
        const double natural = line.height();
        line.setPosition(QPointF(0, y + natural * (kTextLineHeight - 1)));
        y += natural * kTextLineHeight;
        const double ink = line.naturalTextWidth();
        width = std::max(width, ink > 0 ? ink : line.horizontalAdvance());
    }
    layout.endLayout();
    return {width, y};
}

QSizeF textPadding(bool backdrop, double fontSize)
{
    return backdrop ? QSizeF(fontSize * 0.58, fontSize * 0.34) : QSizeF(fontSize * 0.22, fontSize * 0.18);
}

QSizeF measureText(const QString& text, double fontSize, double wrapWidth)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QImage measuring = transparentImage(QSize(1, 1));
    QTextLayout layout(shown, textFont(fontSize), &measuring);
    layout.setTextOption(textOption());
    return setTextLines(layout, wrapWidth, std::numeric_limits<double>::infinity());
}

QRectF unitRect(QSizeF size, TextAnchor anchor, QSizeF outputSize)
{
    const double W = outputSize.width();
    const double H = outputSize.height();
    const double margin = kAnchorMargin * H;
    const double safeWidth = std::max(W - 2 * margin, 1.0);
    const double safeHeight = std::max(H - 2 * margin, 1.0);
    const auto [fx, fy] = anchorFractions(anchor);
    return {(margin + fx * (safeWidth - size.width())) / W, (margin + fy * (safeHeight - size.height())) / H,
        size.width() / W, size.height() / H};
}

namespace
{

std::shared_ptr<Texture> uploaded(const QImage& image, GpuDevice& device, Upload upload)
{
    return upload == Upload::queued ? Texture::makeTextureQueued(image, device, false)
                                    : Compositor::makeTexture(image, device, false);
}

double textWrapWidth(QSizeF outputSize, std::optional<double> wrapWidth)
{
    if (wrapWidth && std::isfinite(*wrapWidth) && *wrapWidth > 0)
        return *wrapWidth;
    return outputSize.width() * kTextWrapFraction;
}

} // namespace

std::optional<TextImage> rasterizeText(const Annotation& annotation, QSizeF outputSize, std::optional<double> wrap)
{
    QString text = annotation.text.trimmed();
    const double W = outputSize.width();
    const double H = outputSize.height();
    if (text.isEmpty() || text.size() > kMaxTextLength || !(H > 0) || !(W > 0))
        return std::nullopt;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    TextImage result;
    result.fontSize
        = std::clamp(H * annotation.size, kTextMinimumFontSize, std::max(H * kMaxTextFontSize, kTextMinimumFontSize));
    if (!std::isfinite(result.fontSize))
        result.fontSize = kTextMinimumFontSize;
    const double fs = result.fontSize;

    // The layout is made for a 72-dpi image, the same resolution it is drawn into.
    QImage measuring = transparentImage(QSize(1, 1));
    QTextLayout layout(text, textFont(fs), &measuring);
    layout.setTextOption(textOption());
    const double wrapWidth = textWrapWidth(outputSize, wrap);
    const double tallest = std::min(H * kMaxTextHeight, double(kMaxBitmapSide));
    const QSizeF set = setTextLines(layout, wrapWidth, tallest);
    const double textWidth = set.width();
    const double y = set.height();
    if (y > tallest)
        return std::nullopt;
    result.textSize = QSizeF(textWidth, y);

    const bool boxed = annotation.backdrop.has_value();
    const QSizeF padding = textPadding(boxed, fs);
    const double px = padding.width();
    const double py = padding.height();
    const double bitmapWidth = std::ceil(textWidth + 2 * px);
    const double bitmapHeight = std::ceil(y + 2 * py);
    if (!(bitmapWidth > 0) || !(bitmapHeight > 0) || bitmapWidth > kMaxBitmapSide || bitmapHeight > kMaxBitmapSide)
        return std::nullopt;
    result.image = transparentImage(QSize(int(bitmapWidth), int(bitmapHeight)));
    if (result.image.isNull())
        return std::nullopt;

    // Lines are centred within the wrapping width; this shifts them into the text's own box.
    const QPointF textOrigin(px - (wrapWidth - textWidth) / 2, py);
    QPainter painter(&result.image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (boxed) {
        const double radius = std::min(fs * 0.55, bitmapHeight * 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(clampedColour(*annotation.backdrop));
        painter.drawRoundedRect(QRectF(0, 0, bitmapWidth, bitmapHeight), radius, radius);
    } else {
        QImage shadow = transparentImage(result.image.size());
        if (!shadow.isNull()) {
            QPainter shadowPainter(&shadow);
            shadowPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            shadowPainter.setPen(Qt::black);
            layout.draw(&shadowPainter, textOrigin + QPointF(0, fs * 0.04));
            shadowPainter.end();
            // A blur of b reads as a Gaussian of deviation b / 2.
            blurBlackImage(shadow, fs * 0.18 / 2);
            painter.setOpacity(0.65);
            painter.drawImage(0, 0, shadow);
            painter.setOpacity(1);
        }
    }
    painter.setPen(clampedColour(annotation.color));
    layout.draw(&painter, textOrigin);
    painter.end();

    const double w = std::min(bitmapWidth / W, 1.0);
    const double h = std::min(bitmapHeight / H, 1.0);
    if (annotation.placedFreely) {
        const double x = std::min(std::max(annotation.from.x() - w / 2, 0.0), 1 - w);
        const double top = std::min(std::max(annotation.from.y() - h / 2, 0.0), 1 - h);
        result.unitRect = QRectF(x, top, w, h);
    } else {
        result.unitRect = unitRect(QSizeF(bitmapWidth, bitmapHeight), annotation.anchor, outputSize);
    }
    return result;
}

std::optional<DrawingImage> rasterizeDrawing(
    const Annotation& annotation, QSizeF outputSize, std::optional<QSizeF> captureSize)
{
    const double W = outputSize.width();
    const double H = outputSize.height();
    if (annotation.points.size() < 2 || !(W > 0) || !(H > 0))
        return std::nullopt;

    double dw = W;
    double dh = H;
    if (annotation.anchoredToContent && captureSize && captureSize->width() > 0 && captureSize->height() > 0) {
        const double s = std::min(H / captureSize->height(), W / captureSize->width());
        dw = s * captureSize->width();
        dh = s * captureSize->height();
    }
    const double bw = std::max(dw * std::abs(annotation.to.x() - annotation.from.x()), 1.0);
    const double bh = std::max(dh * std::abs(annotation.to.y() - annotation.from.y()), 1.0);
    DrawingImage result;
    result.lineWidth = std::max(H * annotation.size, 1.5);
    if (!std::isfinite(result.lineWidth) || !std::isfinite(bw) || !std::isfinite(bh))
        return std::nullopt;
    const double v = result.lineWidth * 0.5 + 3;
    result.margin = v;
    double k = std::min(kMaxDrawingSide / (std::max(bw, bh) + 2 * v), kMaxDrawingScale);

    // The stroke in pixels on screen, margin included; the bitmap is k times that.
    std::vector<QPointF> placed;
    for (const QPointF& point : strokePoints(annotation.points))
        placed.emplace_back(v + bw * point.x(), v + bh * point.y());
    // A long stroke holds runs of points closer to a straight line than a bitmap pixel shows.
    if (placed.size() > kMaxStrokePieces)
        placed = simplified(std::move(placed), 0.25 / k);
    const std::vector<StrokePiece> pieces = strokePieces(placed);
    const double edgeWidth = result.lineWidth + 3;
    double length = 0;
    for (const StrokePiece& piece : pieces)
        length += piece.length();
    if (const double ink = length * edgeWidth * k * k; ink > kMaxStrokeInk)
        k *= std::sqrt(kMaxStrokeInk / ink);
    result.scale = k;
    // (A tiny allowance keeps a side scaled to exactly the limit from rounding up past it.)
    const auto scaled = [k](double side) { return std::max(int(std::ceil(side * k - 1e-9)), 1); };
    result.image = transparentImage(QSize(scaled(bw + 2 * v), scaled(bh + 2 * v)));
    if (result.image.isNull())
        return std::nullopt;
    result.padFraction = QSizeF(v / bw, v / bh);

    const QColor colour = clampedColour(annotation.color);
    const QColor edge(0, 0, 0, 102);
    if (pieces.size() <= kMaxStrokePieces) {
        QPainterPath path(pieces.front().start);
        for (const StrokePiece& piece : pieces)
            path.quadTo(piece.control, piece.end);
        QPainter painter(&result.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(k, k);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(edge, edgeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(QPen(colour, result.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        return result;
    }
    // QPainter's cost grows with every piece of a path and every crossing of its outline: a stroke of this
    // many pieces gets its coverage drawn here, the colour over the soft edge as the path would be.
    StrokeCoverage coverage(result.image.size(), result.lineWidth * k / 2, edgeWidth * k / 2);
    coverage.addPieces(pieces, k);
    const double colourAlpha = colour.alphaF();
    const double edgeAlpha = edge.alphaF();
    for (int y = 0; y < result.image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.image.scanLine(y));
        for (int x = 0; x < result.image.width(); ++x) {
            const quint8 soft = coverage.edge(x, y); // the wider pen: nothing where it is 0
            if (soft == 0)
                continue;
            const double over = coverage.line(x, y) / 255.0 * colourAlpha;
            const double under = soft / 255.0 * edgeAlpha * (1 - over);
            row[x] = qRgba(int(std::lround(colour.red() * over)), int(std::lround(colour.green() * over)),
                int(std::lround(colour.blue() * over)), int(std::lround((over + under) * 255)));
        }
    }
    return result;
}

QImage loadImage(const QString& path)
{
    return ImageFileLimits::readImage(path, kMaxStillSide);
}

std::optional<AnnotationLayer> makeTextLayer(const Annotation& annotation, QSizeF outputSize, GpuDevice& device,
    std::optional<double> wrapWidth, Upload upload)
{
    std::optional<TextImage> raster = rasterizeText(annotation, outputSize, wrapWidth);
    if (!raster)
        return std::nullopt;
    AnnotationLayer layer = baseLayer(annotation);
    layer.texture = uploaded(raster->image, device, upload);
    if (!layer.texture)
        return std::nullopt;
    layer.unitRect = raster->unitRect;
    layer.wrapFraction = textWrapWidth(outputSize, wrapWidth) / outputSize.width();
    layer.color = {1, 1, 1, 1};
    layer.anchoredToContent = false;
    return layer;
}

std::optional<AnnotationLayer> makeDrawingLayer(const Annotation& annotation, QSizeF outputSize,
    std::optional<QSizeF> captureSize, GpuDevice& device, Upload upload)
{
    std::optional<DrawingImage> raster = rasterizeDrawing(annotation, outputSize, captureSize);
    if (!raster)
        return std::nullopt;
    AnnotationLayer layer = baseLayer(annotation);
    layer.texture = uploaded(raster->image, device, upload);
    if (!layer.texture)
        return std::nullopt;
    layer.padFraction = raster->padFraction;
    copyGeometry(layer, annotation);
    return layer;
}

std::optional<AnnotationLayer> makeImageLayer(
    const Annotation& annotation, GpuDevice& device, const QString& assetDirectory, Upload upload)
{
    if (!annotation.imageAsset || assetDirectory.isEmpty())
        return std::nullopt;
    const std::optional<QString> path = ImageFileLimits::fileInFolder(assetDirectory, *annotation.imageAsset);
    if (!path)
        return std::nullopt;

    AnnotationLayer layer = baseLayer(annotation);
    if (std::optional<AnimatedImage> animation = AnimatedImage::load(*path)) {
        layer.frames.reserve(animation->frames.size());
        for (QImage& frame : animation->frames) {
            std::shared_ptr<Texture> texture = uploaded(frame, device, upload);
            if (!texture)
                return std::nullopt;
            layer.frames.push_back(std::move(texture));
            frame = QImage(); // the decoded copy is not needed once uploaded
        }
        layer.frameEnds = std::move(animation->frameEnds);
        layer.texture = layer.frames.front();
    } else {
        const QImage still = loadImage(*path);
        if (still.isNull())
            return std::nullopt;
        layer.texture = uploaded(still, device, upload);
        if (!layer.texture)
            return std::nullopt;
    }
    copyGeometry(layer, annotation);
    return layer;
}

AnnotationLayer makeShapeLayer(const Annotation& annotation)
{
    AnnotationLayer layer = baseLayer(annotation);
    copyGeometry(layer, annotation);
    layer.strokeWidth = annotation.size;
    layer.filled = annotation.filled;
    return layer;
}

std::optional<AnnotationLayer> makeLayer(const Annotation& annotation, QSizeF outputSize, QSizeF captureSize,
    const QString& assetDirectory, GpuDevice& device, std::optional<double> wrapWidth, Upload upload)
{
    switch (annotation.kind) {
    case AnnotationKind::text:
        return makeTextLayer(annotation, outputSize, device, wrapWidth, upload);
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
    case AnnotationKind::arrow:
        return makeShapeLayer(annotation);
    case AnnotationKind::freehand:
        return makeDrawingLayer(annotation, outputSize, captureSize, device, upload);
    case AnnotationKind::image:
        return makeImageLayer(annotation, device, assetDirectory, upload);
    }
    return std::nullopt;
}

} // namespace tavrin::AnnotationRenderer
