#include "Render/AnnotationRenderer.h"

#include "Platform/Gpu/Texture.h"
#include "Render/AnimatedImage.h"
#include "Render/Compositor.h"
#include "Render/ImageFileLimits.h"
#include "Support/Log.h"

#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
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

// Blurs the alpha of a premultiplied image whose colour is black (so only alpha is non-zero) with three box
// passes per axis, which together approach a Gaussian of deviation sigma.
void blurBlackImage(QImage& image, double sigma)
{
    const int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (radius < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    std::vector<int> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * width + x] = qAlpha(row[x]);
    }
    std::vector<int> line;
    const auto boxPass = [&](int count, int stride, int start) {
        line.assign(size_t(count), 0);
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = alpha[size_t(start) + size_t(i) * stride];
        const int window = 2 * radius + 1;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < count) ? line[size_t(i)] : 0;
        for (int i = 0; i < count; ++i) {
            alpha[size_t(start) + size_t(i) * stride] = (sum + window / 2) / window;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum += (entering < count ? line[size_t(entering)] : 0) - (leaving >= 0 ? line[size_t(leaving)] : 0);
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxPass(width, 1, y * width);
        for (int x = 0; x < width; ++x)
            boxPass(height, width, x);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(0, 0, 0, alpha[size_t(y) * width + x]);
    }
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

std::optional<TextImage> rasterizeText(const Annotation& annotation, QSizeF outputSize)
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
    const double wrapWidth = W * kTextWrapFraction;
    double y = 0;
    double textWidth = 0;
    const double tallest = std::min(H * kMaxTextHeight, double(kMaxBitmapSide));
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && y <= tallest; line = layout.createLine()) {
        line.setLineWidth(wrapWidth);
        // The extra height of each line goes above it, so the first line's ascent keeps its room too.
        const double natural = line.height();
        line.setPosition(QPointF(0, y + natural * (kTextLineHeight - 1)));
        y += natural * kTextLineHeight;
        textWidth = std::max(textWidth, line.naturalTextWidth());
    }
    layout.endLayout();
    if (y > tallest)
        return std::nullopt;
    result.textSize = QSizeF(textWidth, y);

    const bool boxed = annotation.backdrop.has_value();
    const double px = boxed ? fs * 0.58 : fs * 0.22;
    const double py = boxed ? fs * 0.34 : fs * 0.18;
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
    result.scale = std::min(kMaxDrawingSide / (std::max(bw, bh) + 2 * v), kMaxDrawingScale);
    const double k = result.scale;
    // (A tiny allowance keeps a side scaled to exactly the limit from rounding up past it.)
    const auto scaled = [k](double length) { return int(std::ceil(length * k - 1e-9)); };
    result.image = transparentImage(QSize(scaled(bw + 2 * v), scaled(bh + 2 * v)));
    if (result.image.isNull())
        return std::nullopt;
    result.padFraction = QSizeF(v / bw, v / bh);

    const auto place = [&](QPointF p) { return QPointF(v + bw * p.x(), v + bh * p.y()); };
    const std::vector<QPointF> points = strokePoints(annotation.points);
    QPainterPath path(place(points.front()));
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF control = place(points[i]);
        const QPointF next = place(points[i + 1]);
        path.quadTo(control, (control + next) / 2);
    }
    path.lineTo(place(points.back()));

    QPainter painter(&result.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(k, k);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 102), result.lineWidth + 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(clampedColour(annotation.color), result.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.end();
    return result;
}

QImage loadImage(const QString& path)
{
    return ImageFileLimits::readImage(path, kMaxStillSide);
}

std::optional<AnnotationLayer> makeTextLayer(const Annotation& annotation, QSizeF outputSize, GpuDevice& device)
{
    std::optional<TextImage> raster = rasterizeText(annotation, outputSize);
    if (!raster)
        return std::nullopt;
    AnnotationLayer layer = baseLayer(annotation);
    layer.texture = Compositor::makeTexture(raster->image, device, false);
    if (!layer.texture)
        return std::nullopt;
    layer.unitRect = raster->unitRect;
    layer.color = {1, 1, 1, 1};
    layer.anchoredToContent = false;
    return layer;
}

std::optional<AnnotationLayer> makeDrawingLayer(
    const Annotation& annotation, QSizeF outputSize, std::optional<QSizeF> captureSize, GpuDevice& device)
{
    std::optional<DrawingImage> raster = rasterizeDrawing(annotation, outputSize, captureSize);
    if (!raster)
        return std::nullopt;
    AnnotationLayer layer = baseLayer(annotation);
    layer.texture = Compositor::makeTexture(raster->image, device, false);
    if (!layer.texture)
        return std::nullopt;
    layer.padFraction = raster->padFraction;
    copyGeometry(layer, annotation);
    return layer;
}

std::optional<AnnotationLayer> makeImageLayer(
    const Annotation& annotation, GpuDevice& device, const QString& assetDirectory)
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
            std::shared_ptr<Texture> texture = Compositor::makeTexture(frame, device, false);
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
        layer.texture = Compositor::makeTexture(still, device, false);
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
    const QString& assetDirectory, GpuDevice& device)
{
    switch (annotation.kind) {
    case AnnotationKind::text:
        return makeTextLayer(annotation, outputSize, device);
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
    case AnnotationKind::arrow:
        return makeShapeLayer(annotation);
    case AnnotationKind::freehand:
        return makeDrawingLayer(annotation, outputSize, captureSize, device);
    case AnnotationKind::image:
        return makeImageLayer(annotation, device, assetDirectory);
    }
    return std::nullopt;
}

} // namespace tavrin::AnnotationRenderer
