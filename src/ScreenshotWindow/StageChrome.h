#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace tavrin {

// What the screenshots editor's stage paints around and over the canvas, as plain functions of a painter and the
// rectangles they go in (points, top-left origin). None of them takes clicks: the stage paints them on a layer the
// pointer passes through.
namespace StageChrome {

inline constexpr double kHintBarHeight = 34; // the strip below the canvas stage
inline constexpr double kCheckerCell = 10; // the side of a checkerboard square

// The dark backdrop behind everything: black at 92 % over the window's colour, painted opaque.
QColor backdropColour();
void paintBackdrop(QPainter& painter, const QRectF& stage);

// The transparency pattern behind a canvas whose background is none: light grey, with a darker square wherever
// row + column is even (rows and columns of kCheckerCell counted from the top-left, the last ones cut off).
void paintCheckerboard(QPainter& painter, const QRectF& frame);

// The strip along the bottom: "Capture an area" [Ctrl+A] "· paste" [Ctrl+V] "· or drop images to add them to the
// canvas", with the add-picture symbol first, centred in the strip. In a narrower strip the last clause becomes
// "· or drop images", then goes, and then the symbol goes, so that what shows reads whole.
void paintHintBar(QPainter& painter, const QRectF& strip);
// The width the bar's hints take in a strip that wide.
double hintBarWidth(double stripWidth);
// A shortcut's text in a small outlined key label; the label's size for the text.
QSizeF keyCapSize(const QString& text);
void paintKeyCap(QPainter& painter, const QRectF& rect, const QString& text);

// A caption capsule at the top centre of the canvas stage, 10 points below its top: how the current tool works.
QRectF hintCapsuleRect(const QRectF& canvasStage, const QString& text);
void paintHintCapsule(QPainter& painter, const QRectF& canvasStage, const QString& text);

// The editor's notice: a capsule at the top centre of the stage, 12 points below its top, at the opacity of its
// fade. Its text is one line (a name in it, "Saved <name>", with its line breaks as spaces), cut in the middle where
// it is wider than the stage leaves room for; noticeText is the text as the capsule shows it.
QString noticeText(const QRectF& stage, const QString& text);
QRectF noticeRect(const QRectF& stage, const QString& text);
void paintNotice(QPainter& painter, const QRectF& stage, const QString& text, double opacity);

// The accent outline while files are dragged over the canvas stage: 3 points wide, 6 points inside the stage.
void paintDropOutline(QPainter& painter, const QRectF& stage);

} // namespace StageChrome

} // namespace tavrin
