/*
 * Turns a file held over the lanes into a snapped drop time, the insertion to preview, and the
 * ghost's rectangle and texts. The time comes first; the insertion carries it on as its start, and
 * the ghost is placed from that insertion.
 */
#include "Timeline/TimelineDrop.h"

#include "Export/ClipImport.h"
#include "Support/NumberText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrin {

double TimelineDrop::time(
    double x, double pixelsPerSecond, double offset, double duration, const std::vector<double>& boundaries)
{
    // The floor keeps both divisions finite at a scale of zero. At 20 points a second the 10-point
    // reach is 0.5 s: with a boundary at 5 s, a drop at 4.6 gives 5 and one at 4.4 stays.
    const double scale = std::max(pixelsPerSecond, 0.0001);
    const double t = std::min(std::max((x + offset) / scale, 0.0), std::max(duration, 0.0));
    if (boundaries.empty())
        return t;
    // min_element keeps the first of equals, so the earlier of two equally near boundaries wins.
    const double nearest = *std::min_element(
        boundaries.begin(), boundaries.end(), [t](double a, double b) { return std::abs(a - t) < std::abs(b - t); });
    return std::abs(nearest - t) <= kSnapPoints / scale ? nearest : t;
}

std::vector<double> TimelineDrop::boundaries(const CutList& cuts)
{
    std::vector<double> times = cuts.outputStarts();
    times.push_back(cuts.outputDuration());
    return times;
}

std::optional<Insertion> TimelineDrop::insertion(const std::optional<IncomingClip>& incoming, double pixelsPerSecond)
{
    if (!incoming || incoming->feedback.kind != DropFeedback::Kind::supported)
        return std::nullopt;
    return Insertion { incoming->time, pixelsPerSecond * incoming->length.value_or(kUnknownLength) };
}

QRectF TimelineDrop::ghostRect(const Insertion& insertion, double pixelsPerSecond, double height)
{
    // An insertion at 5 s, 60 points wide at 20 points a second, gives a ghost from 101 to 159.
    return QRectF(insertion.time * pixelsPerSecond + 1, 0, std::max(insertion.width - 2, kNarrowestGhost), height);
}

QString TimelineDrop::ghostLabel(const IncomingClip& incoming)
{
    QStringList parts;
    if (incoming.name)
        parts << *incoming.name;
    if (incoming.length)
        parts << ClipImport::shortClock(*incoming.length);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString TimelineDrop::insertLabel(double time)
{
    return QStringLiteral("Insert at ") + NumberText::timecode(time);
}

} // namespace tavrin
