#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace tavrin {

// The capture bar's outline: a body with rounded corners under a row tabHeight tall, out of which the selected
// tab rises as one continuous outline (rounded top corners, concave fillets where it meets the body). With a tab
// width of 0 the outline is the rounded body alone. Lengths in device-independent pixels; the path uses the
// rectangle's size only, with (0, 0) at its top-left corner.
struct FolderShape {
    double tabX = 0;
    double tabWidth = 0;
    double tabHeight = 28;
    double cornerRadius = 16;
    double tabRadius = 9;
    double fillet = 4;

    bool operator==(const FolderShape&) const = default;

    QPainterPath path(const QRectF& rect) const;
};

// Adds to path a straight line from its current point toward corner, then an arc of radius tangent to the line
// from the current point to corner and to the line from corner to toward; the path ends where the arc meets the
// second line. A radius of 0, or lines that do not make a corner, add the line to corner alone.
void addArcToTangents(QPainterPath& path, QPointF corner, QPointF toward, double radius);

} // namespace tavrin
