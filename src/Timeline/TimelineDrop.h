#pragma once

#include "Controls/DropFeedback.h"
#include "Project/CutList.h"
#include "Timeline/TimelineLayout.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// A file held over the lanes: where it would be inserted (output seconds, snapped), how the drag is classified,
// and the file's name and length once they are known.
struct IncomingClip {
    double time = 0;
    DropFeedback feedback;
    std::optional<QString> name;
    std::optional<double> length;

    bool operator==(const IncomingClip&) const = default;
};

// Plain functions behind dropping files on the lanes: the drop time, the insertion the lanes preview and its
// texts. None touches a widget.
class TimelineDrop {
public:
    // Snapping reaches this many points at the current scale.
    static constexpr double kSnapPoints = 10;
    // The ghost's length while the file's own is not known.
    static constexpr double kUnknownLength = 3;
    static constexpr double kNarrowestGhost = 24;

    // Where a drop at x (points from the lanes' visible left edge, scrolled by offset) inserts: the time there,
    // held to 0 … duration, moved to the nearest boundary (the earlier of two equally near) when that lies within
    // 10 points, bound included.
    static double time(
        double x, double pixelsPerSecond, double offset, double duration, const std::vector<double>& boundaries);
    // The start of every clip and the end of the output, ascending.
    static std::vector<double> boundaries(const CutList& cuts);
    // The insertion the lanes preview: only for a supported drag, as wide as the file's length (3 s while unknown).
    static std::optional<Insertion> insertion(const std::optional<IncomingClip>& incoming, double pixelsPerSecond);
    // The ghost clip in content points of the clip lane (y 0): 1 point after the insertion, at least 24 wide.
    static QRectF ghostRect(const Insertion& insertion, double pixelsPerSecond, double height);
    // "name · m:ss" of what is known, empty while nothing is.
    static QString ghostLabel(const IncomingClip& incoming);
    // "Insert at 00:05".
    static QString insertLabel(double time);
};

} // namespace tavrin
