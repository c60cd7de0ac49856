#pragma once

#include "Project/ClipSegment.h"
#include "Project/TimeRange.h"
#include "Support/Json.h"

#include <optional>
#include <vector>

namespace tavrin {

// The kept clips of an edit in play order, laid end to end without gaps: the output is their concatenation.
// Maps between source time (inside a clip's movie; capture time for clips of the recording) and output time
// (the edited result). Every query walks the list once from the first clip; nothing is cached.
//
// A clip's output span is the half-open interval from its output start to that plus its output length: a
// time exactly on a boundary belongs to the later clip, and a clip of output length 0 is never hit.
struct CutList {
    std::vector<ClipSegment> segments;

    bool operator==(const CutList&) const = default;

    // Sum of the clips' output lengths; 0 for an empty list.
    double outputDuration() const;
    // Output start of each clip, one per segment.
    std::vector<double> outputStarts() const;
    // Output span of the first clip with that id.
    std::optional<TimeRange> outputRange(const QUuid& clipId) const;
    // Index of the clip whose span holds the time; the last index when none does (negative, at or past the
    // end); absent only for an empty list.
    std::optional<int> indexOfOutput(double outputTime) const;

    // Source time under an output time in whatever clip it falls. Negative times count as 0; times at or past
    // the end give the last clip's end; an empty list gives 0. Within a clip the stored speed maps the time,
    // so a clip stored with speed 0 holds its start.
    double sourceTime(double outputTime) const;
    // As sourceTime, but absent where the time falls in an inserted clip (or past the end when the last clip
    // is inserted) and for an empty list.
    std::optional<double> captureTime(double outputTime) const;
    // Output time at which a time of the given source plays (no source: the recording): from the first clip
    // of that source whose range holds it (start <= time < end); absent when none does.
    std::optional<double> outputTime(double sourceTime, const std::optional<QString>& source = std::nullopt) const;

    // Whether the two lists play the same sources at the same output times: equal once every clip that goes
    // on from the one before it (same source and speed, starting where that one ends) is joined to it. Ids and
    // labels do not count. A split leaves a list playing as it did.
    bool playsAs(const CutList& other) const;
    // Whether any clip is of the recording.
    bool hasRecording() const;
    // Output spans of the inserted clips, in list order.
    std::vector<TimeRange> addedRanges() const;

    // Splits the clip under the output time in two halves with new ids. The point must lie more than
    // splitGuard of output inside the clip from both its ends; otherwise nothing changes and the answer is
    // false.
    bool split(double outputTime);
    // Splits at the output time (when it can), then puts the clip unchanged before the first clip whose
    // output start is at most insertTolerance before the time, or at the end; returns its index.
    int insert(ClipSegment clip, double outputTime);

    static constexpr double splitGuard = 0.05;
    static constexpr double insertTolerance = 0.06;

    static CutList fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
