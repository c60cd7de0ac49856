/*
 * Works out where a caption's inline editor stands over the frame and how large its words are.
 * layout() calls the other functions in a fixed order, since each result feeds the next: the look
 * gives the size, the size the font, the font the measured text and margins, and these the box
 * that is placed and outlined. Nothing is kept between calls.
 */
#include "Annotations/CaptionLayout.h"

#include "Render/AnnotationRenderer.h"

#include <algorithm>
#include <cmath>

namespace tavrin::CaptionLayout {

Look shownLook(const Annotation& caption, const SubtitleStyle& style)
{
    if (caption.isSubtitle)
        return { style.color, style.backdrop, style.size, style.anchor };
    return { caption.color, caption.backdrop, caption.size, caption.anchor };
}

double fontSize(double size, double sizeScale, double height)
{
    // A size of 0.05 at scale 1 in a frame 1000 high gives 50, and a product of 4 is raised to 8.
    // std::max would let a NaN through, hence the separate finite check.
    const double f = size * sizeScale * height;
    return std::isfinite(f) ? std::max(f, kMinimumFontSize) : kMinimumFontSize;
}

QSizeF measure(const QString& text, double fontSize, double maxWidth)
{
    QString shown = text.isEmpty() ? QStringLiteral(" ") : text;
    if (shown.endsWith(QLatin1Char('\n')))
        shown += QLatin1Char(' ');
    const QSizeF size = AnnotationRenderer::measureText(shown, fontSize, maxWidth);
    return { std::min(maxWidth, std::ceil(size.width())), std::ceil(size.height()) };
}

QSizeF margins(bool backdrop, double fontSize)
{
    return AnnotationRenderer::textPadding(backdrop, fontSize);
}

QRectF placed(QSizeF box, TextAnchor anchor, double margin, QSizeF frame, std::optional<QPointF> centre)
{
    if (centre)
        return { *centre - QPointF(box.width() / 2, box.height() / 2), box };
    // The anchor's number is a cell of a 3 × 3 grid counted row by row: 5 gives fx 1 and fy 0.5,
    // the right edge at mid-height.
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
    // Added after wrapping, so it never changes the line breaks: at font size 50 the rectangle is
    // 15 wider than the text.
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
