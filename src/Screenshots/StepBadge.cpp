/*
 * Paints a numbered badge in layers: a blurred black shadow, a white ellipse, a smaller coloured
 * ellipse over it, then the digits as filled outlines. The measures are fractions of the side, so
 * the proportions hold from one size to another. image() does the painting with the help of
 * digitFont() and digitSize(), and png() encodes what it returns.
 */
#include "Screenshots/StepBadge.h"

#include "Render/ShadowBlur.h"
#include "Screenshots/CanvasRenderer.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {

// The digits are laid out at this pixel size and scaled, so that the fractional sizes of the badge are kept.
constexpr int kLayoutPixels = 1000;

// The first matching family in the font database's order wins, and only if it has a style of bold
// weight or heavier; an empty string tells digitFont() to fall back.
QString roundedBoldFamily()
{
    for (const QString& family : QFontDatabase::families()) {
        if (!family.contains(QStringLiteral("Rounded"), Qt::CaseInsensitive)
            && !family.contains(QStringLiteral("Round"), Qt::CaseInsensitive))
            continue;
        for (const QString& style : QFontDatabase::styles(family)) {
            if (QFontDatabase::weight(family, style) >= QFont::Bold)
                return family;
        }
    }
    return {};
}

} // namespace

double StepBadge::digitSize(int number, int size)
{
    // Two digits need more width, so they are set smaller: on a badge of 50 pixels, 9 gets 26
    // pixels and 10 gets 21.
    return (number <= 9 ? 0.52 : 0.42) * size;
}

QFont StepBadge::digitFont()
{
    // Looked up on the first call only, since walking every family is slow; a font installed later
    // is not noticed.
    static const QString rounded = roundedBoldFamily();
    QFont font(rounded.isEmpty() ? QStringLiteral("DejaVu Sans") : rounded);
    font.setWeight(QFont::Bold);
    font.setPixelSize(kLayoutPixels);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QImage StepBadge::image(int number, const OrvelColor& color, int size)
{
    if (size <= 0)
        return {};
    QImage badge(size, size, QImage::Format_ARGB32_Premultiplied);
    QImage shadow(size, size, QImage::Format_ARGB32_Premultiplied);
    if (badge.isNull() || shadow.isNull())
        return {};
    // A new QImage holds uninitialised pixels, so both are cleared before anything is blended onto
    // them.
    badge.fill(Qt::transparent);
    shadow.fill(Qt::transparent);

    const double s = size;
    const QRectF disc(kDiscInset * s, kDiscInset * s, s - 2 * kDiscInset * s, s - 2 * kDiscInset * s);
    const QRectF ring = disc.adjusted(-kRingGrowth * s, -kRingGrowth * s, kRingGrowth * s, kRingGrowth * s);

    // The ring's shadow, drawn apart and blurred, falls below it (downwards in these top-down coordinates).
    {
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(ring.translated(0, kShadowDrop * s));
    }
    // The painter's scope has ended by now, so nothing else is drawing on the shadow while its
    // pixels are blurred.
    blurBlackShadow(shadow, kShadowBlur * s / 2, kShadowOpacity);

    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(0, 0, shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // A whole white ellipse, not an outline: the disc painted over it leaves the ring. At size 100
    // the disc is 86 wide and the ellipse 94.4, leaving 4.2 of white all round.
    painter.drawEllipse(ring);
    QColor fill = color.toQColor();
    fill.setAlphaF(1);
    painter.setBrush(fill);
    painter.drawEllipse(disc);

    // The digits: their glyph outline, scaled to the badge's size and moved so that its ink box is centred.
    QPainterPath digits;
    digits.addText(0, 0, digitFont(), QString::number(number));
    QTransform scale;
    scale.scale(digitSize(number, size) / kLayoutPixels, digitSize(number, size) / kLayoutPixels);
    digits = scale.map(digits);
    // The outline's own box is used rather than the font's metrics. With s = 40 and ink 10 wide
    // starting at 2, the shift is 15 - 2 = 13, so the ink spans 15 to 25.
    const QRectF ink = digits.boundingRect();
    digits.translate((s - ink.width()) / 2 - ink.left(), (s - ink.height()) / 2 - ink.top());
    painter.setBrush(Qt::white);
    painter.drawPath(digits);
    painter.end();
    return badge;
}

std::optional<QByteArray> StepBadge::png(int number, const OrvelColor& color, int size)
{
    const QImage badge = image(number, color, size);
    if (badge.isNull())
        return std::nullopt;
    return CanvasRenderer::encode(badge, CanvasRenderer::Format::png);
}

} // namespace tavrin
