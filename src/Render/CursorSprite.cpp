/*
 * Paints the pointer arrow with QPainter and turns the picture into a mipmapped texture with the
 * numbers needed to place it. draw() needs no GPU device and lays shadow, fill and outline over
 * one another; fromPicture() uploads the result and works out the tip and arrow height again from
 * the rendered height. Both derive the same scale and margin, so those formulas must change
 * together.
 */
#include "Render/CursorSprite.h"

#include "Platform/Gpu/Texture.h"
#include "Render/ShadowBlur.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin
{

namespace
{

// The arrow's outline in its own units: 18.6 tall, 11.2 wide, tip at the origin.
constexpr double kArrowHeight = 18.6;
constexpr double kArrowWidth = 11.2;
// draw() sizes the picture from kArrowWidth and kArrowHeight, so they must stay the largest x and
// y of these points.
constexpr QPointF kArrow[] = {{0, 0}, {0, 16.6}, {3.9, 12.9}, {6.35, 18.6}, {8.75, 17.45}, {6.4, 11.95}, {11.2, 11.75}};

} // namespace

QImage CursorSprite::draw(CursorStyle style, double renderedHeight)
{
    // Written as a negated comparison so that not-a-number is refused too.
    if (!(renderedHeight > 0))
        return {};
    const double u = renderedHeight / kArrowHeight;
    const double margin = std::round(renderedHeight * 0.14);
    // At a height of 220, u is about 11.83 and the margin 31, which makes the picture 194 × 282
    // pixels.
    const QSize size(int(std::lround(kArrowWidth * u + 2 * margin)), int(std::lround(kArrowHeight * u + 2 * margin)));

    QPolygonF arrow;
    for (const QPointF& point : kArrow)
        arrow << QPointF(margin, margin) + point * u;

    const QColor light(255, 255, 255);
    const QColor dark(0, 0, 0);
    const QColor fill = style == CursorStyle::white ? light : dark;
    const QColor outline = style == CursorStyle::white ? dark : light;

    // The fill's drop shadow: 0.55 units down, blurred by 1.1 units (a deviation of half that), black at 0.42.
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    shadow.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur works on the image's pixels.
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPolygon(arrow.translated(0, 0.55 * u), Qt::WindingFill);
    }
    blurBlackShadow(shadow, 1.1 * u / 2, 0.42);

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(arrow, Qt::WindingFill);
    // The stroke is centred on the arrow's edge, so half its width, about 5.6 pixels at a height
    // of 220, reaches into the margin. It is painted last to cover the fill's edge.
    QPen pen(outline, 0.95 * u);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(arrow);
    painter.end();
    return image;
}

std::optional<CursorSprite> CursorSprite::make(GpuDevice& device, CursorStyle style, double renderedHeight)
{
    return fromPicture(draw(style, renderedHeight), device, renderedHeight);
}

// `renderedHeight` must be the height the picture was drawn for: it is not read back from the
// image, and another value would shift the hotspot.
std::optional<CursorSprite> CursorSprite::fromPicture(const QImage& image, GpuDevice& device, double renderedHeight)
{
    if (image.isNull())
        return std::nullopt;
    // Mipmapped: the pointer is usually drawn at a fraction of the size it is drawn at here.
    auto texture = Texture::makeTexture(image, device, true);
    if (!texture)
        return std::nullopt;
    const double u = renderedHeight / kArrowHeight;
    const double margin = std::round(renderedHeight * 0.14);
    const QSizeF size(image.width(), image.height());
    // For the 194 × 282 picture the tip lies at about (0.160, 0.110) and the arrow takes 220 /
    // 282, about 0.78, of the height.
    return CursorSprite{std::move(texture), size, QPointF(margin / size.width(), margin / size.height()),
        kArrowHeight * u / size.height()};
}

} // namespace tavrin
