/*
 * Decides which rectangle of the canvas plane is shown, how many pixels an export of it gets, and
 * how points map between the two. The rectangle and the pixel size are worked out first by the
 * static functions, and a layout built from them then holds one scale and one offset that its
 * mappings share.
 */
#include "Screenshots/CanvasLayout.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// What a canvas shows when nothing on it says otherwise.
const QRectF kEmptyPlane(0, 0, 1600, 1000);
constexpr double kMaxPadding = 0.3;

// A side used as a divisor: at most 1 counts as 1.
double side(double length)
{
    // A length that is not a number fails the comparison and also gives 1.
    return length > 1 ? length : 1;
}

std::optional<double> aspect(CanvasSizePreset preset)
{
    switch (preset) {
    case CanvasSizePreset::fit:
        return std::nullopt;
    case CanvasSizePreset::wide:
        return 16.0 / 9.0;
    case CanvasSizePreset::classic:
        return 4.0 / 3.0;
    case CanvasSizePreset::square:
        return 1.0;
    case CanvasSizePreset::vertical:
        return 9.0 / 16.0;
    case CanvasSizePreset::portrait:
        return 0.8;
    }
    return std::nullopt;
}

} // namespace

// The offset is computed from m_scale, so the members must stay declared in this order. A 1600 x
// 1000 rectangle at the origin in an 800 x 800 output gets the scale min(0.5, 0.8) = 0.5 and the
// offset (0, 150).
CanvasLayout::CanvasLayout(const QRectF& canvasRect, const QSizeF& outputSize)
    : m_canvasRect(canvasRect)
    , m_outputSize(outputSize)
    , m_scale(std::min(outputSize.width() / side(canvasRect.width()), outputSize.height() / side(canvasRect.height())))
    , m_offset((outputSize.width() - m_scale * canvasRect.width()) / 2 - m_scale * canvasRect.left(),
          (outputSize.height() - m_scale * canvasRect.height()) / 2 - m_scale * canvasRect.top())
{
}

QRectF CanvasLayout::canvasRect(const ScreenshotCanvas& canvas, std::optional<QUuid> showingUncropped)
{
    const QRectF extent = canvas.extent(showingUncropped).value_or(kEmptyPlane);
    // Also a padding that is not a number counts as none.
    const double padding = canvas.render.padding > 0 ? std::min(canvas.render.padding, kMaxPadding) : 0.0;
    // Dividing by 1 - 2 × padding makes the margin a fraction of the grown side. With a shorter
    // side of 1000 and a padding of 0.1 it is 100 / 0.8 = 125, a tenth of 1250.
    const double margin = std::min(extent.width(), extent.height()) * padding / std::max(1 - 2 * padding, 0.2);
    QRectF r = extent.adjusted(-margin, -margin, margin, margin);

    if (const std::optional<double> a = aspect(canvas.sizePreset)) {
        // Picks the side to lengthen, so the shape is reached without cutting into the extent:
        // 1000 x 1000 at 16:9 becomes about 1778 x 1000.
        const bool narrower = r.height() > 1 ? r.width() / r.height() < *a : r.width() < *a;
        const QPointF centre = r.center();
        if (narrower)
            r.setWidth(*a * r.height());
        else
            r.setHeight(r.width() / *a);
        // Setting a width or height keeps the top left corner, so the rectangle has to be centred
        // again.
        r.moveCenter(centre);
    }
    return integral(r);
}

QSize CanvasLayout::exportSize(const QRectF& rect, double scale, int maxDimension)
{
    double width = rect.width() * scale;
    double height = rect.height() * scale;
    const double longer = std::max(width, height);
    // Both sides shrink by the same factor. With a limit of 2000, 8000 x 2 becomes 2000 x 0.5, and
    // the short side is then raised to 2.
    if (longer > maxDimension) {
        width *= maxDimension / longer;
        height *= maxDimension / longer;
    }
    // A side that is not a number (a scale of infinity over an empty rectangle) counts as the smallest.
    const auto pixels = [](double length) { return std::isfinite(length) ? std::max(int(std::round(length)), 2) : 2; };
    return { pixels(width), pixels(height) };
}

QPointF CanvasLayout::toOutput(QPointF canvasPoint) const
{
    return canvasPoint * m_scale + m_offset;
}

QRectF CanvasLayout::toOutput(const QRectF& canvasRect) const
{
    return { toOutput(canvasRect.topLeft()), canvasRect.size() * m_scale };
}

QPointF CanvasLayout::toCanvas(QPointF outputPoint) const
{
    if (!(m_scale > 0))
        return m_canvasRect.center();
    return (outputPoint - m_offset) / m_scale;
}

bool CanvasLayout::operator==(const CanvasLayout& other) const
{
    return exactlyEqual(m_canvasRect, other.m_canvasRect) && exactlyEqual(m_outputSize, other.m_outputSize)
        && m_scale == other.m_scale && m_offset.x() == other.m_offset.x() && m_offset.y() == other.m_offset.y();
}

} // namespace tavrin
