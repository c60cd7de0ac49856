#include "CaptureBar/FolderShape.h"

#include <QLineF>

#include <cmath>

namespace tavrin {

namespace {

QPointF unit(QPointF vector)
{
    const double length = std::hypot(vector.x(), vector.y());
    return length > 0 ? vector / length : QPointF();
}

// The angle of a point around a centre as QPainterPath::arcTo counts it: degrees, counter-clockwise on screen.
double angleAround(QPointF centre, QPointF point)
{
    return std::atan2(centre.y() - point.y(), point.x() - centre.x()) * 180 / M_PI;
}

} // namespace

void addArcToTangents(QPainterPath& path, QPointF corner, QPointF toward, double radius)
{
    const QPointF start = path.currentPosition();
    const QPointF back = unit(start - corner);
    const QPointF ahead = unit(toward - corner);
    const double cosine = QPointF::dotProduct(back, ahead);
    // Without a radius, or on a straight (or reversed) line, there is no corner to round.
    if (radius <= 0 || back.isNull() || ahead.isNull() || std::abs(cosine) > 1 - 1e-12) {
        path.lineTo(corner);
        return;
    }
    const double half = std::acos(cosine) / 2; // half the angle between the two lines
    const double reach = radius / std::tan(half); // from the corner to each tangent point
    const QPointF first = corner + back * reach;
    const QPointF second = corner + ahead * reach;
    const QPointF centre = corner + unit(back + ahead) * (radius / std::sin(half));
    path.lineTo(first);
    const double from = angleAround(centre, first);
    double sweep = angleAround(centre, second) - from;
    if (sweep > 180)
        sweep -= 360;
    else if (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), from, sweep);
}

QPainterPath FolderShape::path(const QRectF& rect) const
{
    const double w = rect.width(), h = rect.height();
    const double th = tabHeight, cr = cornerRadius, tx = tabX, tw = tabWidth, tr = tabRadius, f = fillet;
    QPainterPath path;
    path.moveTo(0, th + cr);
    addArcToTangents(path, { 0, th }, { cr, th }, cr);
    if (tw > 0) {
        path.lineTo(tx - f, th);
        addArcToTangents(path, { tx, th }, { tx, th - f }, f);
        addArcToTangents(path, { tx, 0 }, { tx + tr, 0 }, tr);
        addArcToTangents(path, { tx + tw, 0 }, { tx + tw, tr }, tr);
        addArcToTangents(path, { tx + tw, th }, { tx + tw + f, th }, f);
    }
    addArcToTangents(path, { w, th }, { w, th + cr }, cr);
    addArcToTangents(path, { w, h }, { w - cr, h }, cr);
    addArcToTangents(path, { 0, h }, { 0, h - cr }, cr);
    path.closeSubpath();
    return path;
}

} // namespace tavrin
