/*
 * Packs the compositor's drawing values into the rows of 32-bit floats that its shaders read by
 * position. The public functions fill their records through putRow() and its colour and rectangle
 * wrappers, so each value written passes through toUniform(). compositeUniforms() takes a whole
 * frame and first reduces its background style to two colours, a direction and a kind, while the
 * other functions pack the arguments they are given. They share no state and can be called in any
 * order. A lane moved here has to move in the shader and in the header's row list too.
 */
#include "Render/CompositorUniforms.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin
{

namespace
{

// The shader receives these numbers in row 5, lane z, so a value can't be renumbered here alone.
enum BackgroundKind { kNone = 0, kSolid = 1, kGradient = 2, kImage = 3 };

// The defaults are what the None style sends: two transparent colours, kind 0 and the direction
// (1, 0), which still has unit length.
struct Background {
    OrvelColor a{0, 0, 0, 0};
    OrvelColor b{0, 0, 0, 0};
    double dx = 1;
    double dy = 0;
    int kind = kNone;
};

// Only the first and last colours of the preset are kept, so a preset with one colour sends it as
// both ends. The angle is in radians: 0 gives the direction (1, 0) and a quarter turn gives about
// (0, 1).
Background gradient(const GradientPreset& preset, double angle)
{
    // front() and back() are undefined on an empty list, so a preset without colours becomes black
    // to white.
    if (preset.colors.empty())
        return {{0, 0, 0, 1}, {1, 1, 1, 1}, std::cos(angle), std::sin(angle), kGradient};
    return {preset.colors.front(), preset.colors.back(), std::cos(angle), std::sin(angle), kGradient};
}

Background background(const BackgroundStyle& style, bool hasTexture)
{
    // A local struct can't see the function's parameters, hence its own copy of hasTexture.
    // std::visit needs an overload for each alternative, so a new background style doesn't compile
    // until it is handled here.
    struct Visitor {
        bool hasTexture;
        Background operator()(const BackgroundStyle::None&) const { return {}; }
        Background operator()(const BackgroundStyle::Solid& solid) const
        {
            return {solid.color, {0, 0, 0, 0}, 1, 0, kSolid};
        }
        Background operator()(const BackgroundStyle::Gradient& g) const { return gradient(g.preset, g.preset.angle); }
        // A picture that did not load shows the default gradient, laid out horizontally.
        Background picture() const
        {
            Background fallback = gradient(GradientPreset::defaultPreset(), 0);
            // The gradient's colours stay in the record even when the kind is image; the kind
            // alone tells the two cases apart.
            fallback.kind = hasTexture ? kImage : kGradient;
            return fallback;
        }
        Background operator()(const BackgroundStyle::Image&) const { return picture(); }
        Background operator()(const BackgroundStyle::Wallpaper&) const { return picture(); }
        Background operator()(const BackgroundStyle::System&) const { return picture(); }
    };
    return std::visit(Visitor{hasTexture}, style.value);
}

// A double beyond a float's range (a pointer position from a hand-made file, say) would be undefined to convert;
// it saturates instead. Not-a-number stays so.
float toUniform(double value)
{
    // Every float is exactly representable as a double, so the limit itself converts without
    // rounding. For example, 1e300 becomes the largest float and -1e300 its negative.
    constexpr double limit = std::numeric_limits<float>::max();
    return float(std::clamp(value, -limit, limit));
}

// Writes four consecutive floats, so `row` must point at the start of a row with all four lanes
// inside the record.
void putRow(float* row, double a, double b, double c, double d)
{
    row[0] = toUniform(a);
    row[1] = toUniform(b);
    row[2] = toUniform(c);
    row[3] = toUniform(d);
}

void putColour(float* row, const OrvelColor& colour)
{
    putRow(row, colour.r, colour.g, colour.b, colour.a);
}

void putRect(float* row, const QRectF& rect)
{
    putRow(row, rect.x(), rect.y(), rect.width(), rect.height());
}

} // namespace

// The zoom comes from the argument and not from frame.zoom, so the caller decides which sample is
// drawn. Offsets count floats, four to a row: rows + 20 is row 5.
CompositeUniforms compositeUniforms(const CompositorFrame& frame, const CompositorFrame::Zoom& zoom)
{
    CompositeUniforms record{};
    float* rows = record.data();
    const QRectF& plate = frame.plateRect;
    putRow(rows + 0, frame.outputSize.width(), frame.outputSize.height(), plate.x(), plate.y());
    putRow(rows + 4, plate.width(), plate.height(), frame.cornerRadius, 0);
    putRow(rows + 8, frame.settings.shadow.opacity, frame.shadowBlur, frame.shadowOffsetY, 0);

    const Background bg = background(frame.settings.background, frame.background != nullptr);
    putColour(rows + 12, bg.a);
    putColour(rows + 16, bg.b);
    putRow(rows + 20, bg.dx, bg.dy, bg.kind, 0);

    // A capture size below one pixel, such as the default empty size, is taken as 1 to keep the
    // division finite. In a 1920 × 1080 capture the centre (960, 540) becomes (0.5, 0.5).
    const double cw = frame.captureSize.width() > 1 ? frame.captureSize.width() : 1;
    const double ch = frame.captureSize.height() > 1 ? frame.captureSize.height() : 1;
    putRow(rows + 24, zoom.centre.x() / cw, zoom.centre.y() / ch, zoom.scale, 0);

    // Any style other than dark is sent as light, even when there is no title bar; the height of 0
    // tells that case.
    const int titleStyle = frame.settings.titleBar == TitleBarStyle::dark ? 2 : 1;
    putRow(rows + 28, frame.titleBarHeight, titleStyle, 0, 0);
    return record;
}

SpriteUniforms spriteUniforms(const QRectF& quad, QSizeF outputSize, double opacity)
{
    SpriteUniforms record{};
    putRect(record.data(), quad);
    putRow(record.data() + 4, outputSize.width(), outputSize.height(), opacity, 0);
    return record;
}

CameraUniforms cameraUniforms(const QRectF& bubble, QSizeF outputSize, double cornerRadius, bool mirrored)
{
    CameraUniforms record{};
    putRect(record.data(), bubble);
    putRow(record.data() + 4, outputSize.width(), outputSize.height(), cornerRadius, mirrored ? 1 : 0);
    return record;
}

// The ripple's alpha and the colour's own alpha travel in separate rows and are not multiplied
// here.
RippleUniforms rippleUniforms(
    QPointF centre, double radius, double lineWidth, QSizeF outputSize, double alpha, const OrvelColor& colour)
{
    RippleUniforms record{};
    putRow(record.data(), centre.x(), centre.y(), radius, lineWidth);
    putRow(record.data() + 4, outputSize.width(), outputSize.height(), alpha, 0);
    putColour(record.data() + 8, colour);
    return record;
}

ShapeUniforms shapeUniforms(const QRectF& quad, QSizeF outputSize, double lineWidth, double opacity,
    const std::array<double, 4>& geometry, const OrvelColor& colour, double cornerRadius, bool filled)
{
    ShapeUniforms record{};
    float* rows = record.data();
    // The corners go top-left, top-right, bottom-left, bottom-right. Going round the rectangle
    // instead would make the strip's two triangles overlap and leave part of the quad undrawn.
    putRow(rows + 0, quad.left(), quad.top(), quad.right(), quad.top());
    putRow(rows + 4, quad.left(), quad.bottom(), quad.right(), quad.bottom());
    putRow(rows + 8, outputSize.width(), outputSize.height(), lineWidth, opacity);
    putRow(rows + 12, geometry[0], geometry[1], geometry[2], geometry[3]);
    putColour(rows + 16, colour);
    putRow(rows + 20, cornerRadius, filled ? 1 : 0, 0, 0);
    return record;
}

WatermarkUniforms watermarkUniforms(QSizeF outputSize, const QRectF& plate, double cornerRadius, QSizeF tileSize,
    double tileSpacing, double rotation, double opacity, bool diagonal, bool tiled)
{
    WatermarkUniforms record{};
    float* rows = record.data();
    putRow(rows + 0, outputSize.width(), outputSize.height(), plate.x(), plate.y());
    putRow(rows + 4, plate.width(), plate.height(), cornerRadius, 0);
    putRow(rows + 8, tileSize.width(), tileSize.height(), tileSpacing, rotation);
    putRow(rows + 12, opacity, diagonal ? 1 : 0, tiled ? 1 : 0, 0);
    return record;
}

CanvasImageUniforms canvasImageUniforms(const QRectF& quad, const QRectF& picture, QSizeF outputSize,
    double cornerRadius, double blurLevel, double shadowOpacity, double shadowBlur, double shadowOffsetY,
    const QRectF& crop, int blurRectCount)
{
    CanvasImageUniforms record{};
    float* rows = record.data();
    putRect(rows + 0, quad);
    putRect(rows + 4, picture);
    putRow(rows + 8, outputSize.width(), outputSize.height(), cornerRadius, blurLevel);
    putRow(rows + 12, shadowOpacity, shadowBlur, shadowOffsetY, 0);
    putRect(rows + 16, crop);
    // Clamped to the same maximum at which canvasBlurRects() cuts its list, so the count never
    // exceeds the rows uploaded: 40 rectangles send 32 here and 32 rows there.
    putRow(rows + 20, std::clamp(blurRectCount, 0, kMaxCanvasBlurRects), 0, 0, 0);
    return record;
}

std::vector<float> canvasBlurRects(std::span<const QRectF> rects)
{
    const size_t count = std::min(rects.size(), size_t(kMaxCanvasBlurRects));
    // Three rectangles give 12 floats; none give 4 zeros, which the count of 0 in the picture's
    // record tells apart from a real rectangle.
    std::vector<float> floats(std::max(count, size_t(1)) * 4, 0.0f);
    for (size_t i = 0; i < count; ++i)
        putRect(floats.data() + i * 4, rects[i]);
    return floats;
}

} // namespace tavrin
