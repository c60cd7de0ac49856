#pragma once

#include "Project/Annotation.h"
#include "Project/RenderSettings.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tavrin {

// Where and how the caption editor stands over a caption, so that typing looks like editing the caption drawn in
// the frame: the caption's look (a subtitle's taken from the subtitle style, for display only), its font size,
// the size its text takes, the margins and the place of the box. Pure functions of their inputs, in overlay
// points; the text is measured as the annotation renderer sets it (its font, line breaks and line height).
namespace CaptionLayout {

inline constexpr double kMinimumFontSize = 8; // points
inline constexpr double kAnchorMargin = 0.05; // of the overlay height, from every edge
inline constexpr double kExtraWidth = 0.3; // of the font size, added to the measured width
inline constexpr double kOutlineOutset = 3; // the editor's outline lies this far outside its box
inline constexpr double kBackdropRadius = 0.55; // of the font size: the backdrop's corners

struct Look {
    OrvelColor color;
    std::optional<OrvelColor> backdrop;
    double size = 0;
    TextAnchor anchor = TextAnchor::top;
};
// The caption's own look, or the subtitle style's for a subtitle.
Look shownLook(const Annotation& caption, const SubtitleStyle& style);

// max(size × sizeScale × height, 8).
double fontSize(double size, double sizeScale, double height);
// The size of the text laid out centred and word-wrapped within maxWidth: a single space for an empty text, and a
// last empty line counted when the text ends with a line break. (min(maxWidth, ceil(width)), ceil(height)).
QSizeF measure(const QString& text, double fontSize, double maxWidth);
// The inner margins around the text: 0.58 f and 0.34 f with a backdrop, 0.22 f and 0.18 f without.
QSizeF margins(bool backdrop, double fontSize);
// A box of that size in a frame: aligned by the anchor and kept `margin` from every edge, or, with a centre,
// centred there.
QRectF placed(QSizeF box, TextAnchor anchor, double margin, QSizeF frame, std::optional<QPointF> centre);

struct Geometry {
    double fontSize = 0;
    QSizeF textSize; // measured, before the extra width
    QRectF text; // where the lines are set: mw + 0.3 f wide, mh high
    QRectF box; // the text with its margins: the backdrop's rectangle
    QRectF outline; // kOutlineOutset outside the box
    Look look;
};
// The whole editor for a caption in an overlay of frameSize, its free centre (none at its anchor), and the
// surface's size scale and wrap fraction.
Geometry layout(const Annotation& caption, const SubtitleStyle& style, QSizeF frameSize,
                std::optional<QPointF> centre, double sizeScale, double wrapFraction);

} // namespace CaptionLayout

} // namespace tavrin
