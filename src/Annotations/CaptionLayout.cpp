#include "Annotations/CaptionLayout.h"

#include "Render/AnnotationRenderer.h"

#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::CaptionLayout {

Look shownLook(const Annotation& caption, const SubtitleStyle& style)
{
    if (caption.isSubtitle)
        return { style.color, style.backdrop, style.size, style.anchor };
    return { caption.color, caption.backdrop, caption.size, caption.anchor };
}

double fontSize(double size, double sizeScale, double height)
{
    const double f = size * sizeScale * height;
    return std::isfinite(f) ? std::max(f, kMinimumFontSize) : kMinimumFontSize;
}

QSizeF measure(const QString& text, double fontSize, double maxWidth)
{
    QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    if (shown.endsWith(QLatin1Char('\n')))
        shown += QLatin1Char(' ');
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);

    // Laid out as the renderer lays out its text: on a 72-dpi image, where the font's size is in pixels.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    QTextLayout layout(shown, AnnotationRenderer::textFont(fontSize), &device);
    layout.setTextOption(AnnotationRenderer::textOption());
    double width = 0;
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxWidth);
        // A line of nothing but a space (the empty caption) is as wide as the space.
        const double natural = line.naturalTextWidth();
        width = std::max(width, natural > 0 ? natural : line.horizontalAdvance());
        height += line.height() * AnnotationRenderer::kTextLineHeight;
    }
    layout.endLayout();
    return { std::min(maxWidth, std::ceil(width)), std::ceil(height) };
}

QSizeF margins(bool backdrop, double fontSize)
{
    return backdrop ? QSizeF(0.58 * fontSize, 0.34 * fontSize) : QSizeF(0.22 * fontSize, 0.18 * fontSize);
}

QRectF placed(QSizeF box, TextAnchor anchor, double margin, QSizeF frame, std::optional<QPointF> centre)
{
    if (centre)
        return { *centre - QPointF(box.width() / 2, box.height() / 2), box };
    const int index = int(anchor);
    const double fx = (index % 3) * 0.5;
    const double fy = (index / 3) * 0.5;
    const double x = margin + fx * (frame.width() - 2 * margin - box.width());
    const double y = margin + fy * (frame.height() - 2 * margin - box.height());
    return { QPointF(x, y), box };
}

Geometry layout(const Annotation& caption, const SubtitleStyle& style, QSizeF frameSize,
                std::optional<QPointF> centre, double sizeScale, double wrapFraction)
{
    Geometry g;
    g.look = shownLook(caption, style);
    g.fontSize = fontSize(g.look.size, sizeScale, frameSize.height());
    g.textSize = measure(caption.text, g.fontSize, frameSize.width() * wrapFraction);
    const QSizeF inner(g.textSize.width() + kExtraWidth * g.fontSize, g.textSize.height());
    const QSizeF pad = margins(g.look.backdrop.has_value(), g.fontSize);
    const QSizeF outer(inner.width() + 2 * pad.width(), inner.height() + 2 * pad.height());
    g.box = placed(outer, g.look.anchor, kAnchorMargin * frameSize.height(), frameSize, centre);
    g.text = g.box.adjusted(pad.width(), pad.height(), -pad.width(), -pad.height());
    const double d = kOutlineOutset;
    g.outline = g.box.adjusted(-d, -d, d, d);
    return g;
}

} // namespace tavrin::CaptionLayout
