/*
 * Does the arithmetic for the bar's width and position, and converts the saved origin to and from
 * text. originOf and frameAt undo each other for the same size and primary height, which is what
 * lets a stored origin lead back to the same frame.
 */
#include "CaptureBar/BarPlacement.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace tavrin {

namespace BarPlacement {

int barWidth(std::optional<double> visibleWidth)
{
    const double w = visibleWidth ? *visibleWidth * 0.46 : 0;
    // Rounding the half and then doubling keeps the width even: 1920 gives 883.2, half of that is
    // 441.6, which rounds to 442 and returns 884. A missing width counts as 0 and ends at 820.
    const double half = w > 820 ? std::min(w, 1180.0) / 2 : 410;
    return 2 * int(std::round(half));
}

QString originText(QPointF origin)
{
    const auto number = [](double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); };
    return QStringLiteral("{%1, %2}").arg(number(origin.x()), number(origin.y()));
}

QPointF parseOrigin(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*\{\s*([^,\s}]+)\s*,\s*([^,\s}]+)\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    bool xRead = false, yRead = false;
    const double x = match.captured(1).toDouble(&xRead);
    const double y = match.captured(2).toDouble(&yRead);
    if (!xRead || !yRead || !std::isfinite(x) || !std::isfinite(y))
        return {};
    return { x, y };
}

QPointF originOf(const QRectF& frame, double primaryHeight)
{
    return { frame.x(), primaryHeight - frame.bottom() };
}

QRectF frameAt(QPointF origin, QSizeF size, double primaryHeight)
{
    return { QPointF(origin.x(), primaryHeight - origin.y() - size.height()), size };
}

QPointF restoredTopLeft(const std::optional<QString>& saved, QSizeF size, const QList<QRectF>& workAreas,
    const std::optional<QRectF>& mainWorkArea, double primaryHeight, QPointF current)
{
    if (saved) {
        const QRectF frame = frameAt(parseOrigin(*saved), size, primaryHeight);
        // Any overlap is enough, even a sliver; a frame that only touches an area's edge does not
        // count.
        for (const QRectF& area : workAreas)
            if (area.intersects(frame))
                return frame.topLeft();
    }
    if (mainWorkArea)
        return { mainWorkArea->center().x() - size.width() / 2,
            mainWorkArea->bottom() - aboveBottom - size.height() };
    return current;
}

QRectF anchored(const QRectF& requested, const QRectF& current, bool keepsPlace, bool growsDownward)
{
    if (!keepsPlace || requested.size() == current.size())
        return requested;
    // A centre at 500 and a new width of 301 give 349.5, so the left edge lands on 350.
    const double x = std::round(current.center().x() - requested.width() / 2);
    const double y = growsDownward ? current.top() : current.bottom() - requested.height();
    return { QPointF(x, y), requested.size() };
}

} // namespace BarPlacement

} // namespace tavrin
