/*
 * Maps between the output time of an edit and the source times of its clips, and splits and
 * inserts clips. The methods walk the clips in order and add up their output lengths; no sums are
 * kept between calls, so nothing needs updating when segments changes. A clip's span includes its
 * start but not its end, so a time exactly on a cut belongs to the later clip.
 */
#include "Project/CutList.h"

#include <algorithm>

namespace tavrin {

namespace {

// The clip that plays at an output time and how far into its output span the time lies, or no clip when the
// time is at or past the end. Walks by taking each clip's output length off the time.
struct Hit {
    // Points into the list that was searched, so it is valid only until that list changes.
    const ClipSegment* clip = nullptr;
    double offset = 0;
};

Hit locate(const std::vector<ClipSegment>& segments, double outputTime)
{
    double f = outputTime >= 0 ? outputTime : 0; // NaN too
    for (const ClipSegment& clip : segments) {
        // With clips of 4 and 6 seconds, time 5 is not below 4, becomes 1 and lands one second
        // into the second clip. A clip of length 0 is never hit, because f does not go below 0.
        const double length = clip.outputLength();
        if (f < length)
            return {&clip, f};
        f -= length;
    }
    return {};
}

// The clips with each one that goes on from the one before it joined to it: what plays, whatever the cuts.
std::vector<ClipSegment> joined(const std::vector<ClipSegment>& segments)
{
    std::vector<ClipSegment> runs;
    runs.reserve(segments.size());
    for (const ClipSegment& clip : segments) {
        // Ranges 0 to 4 and 4 to 9 of one source at one speed become 0 to 9; 0 to 4 and 5 to 9
        // stay apart. Reversed ranges are not joined, as they have length 0 and merging would
        // change the total. Exact comparison suits cuts made by split(), which gives both halves
        // the same value.
        if (!runs.empty() && runs.back().source == clip.source && runs.back().speed == clip.speed
            && runs.back().start <= runs.back().end && runs.back().end == clip.start && clip.start <= clip.end)
            runs.back().end = clip.end;
        else
            runs.push_back(clip);
    }
    return runs;
}

} // namespace

bool CutList::playsAs(const CutList& other) const
{
    const std::vector<ClipSegment> mine = joined(segments);
    const std::vector<ClipSegment> theirs = joined(other.segments);
    // Ids and labels are left out, since they do not affect what plays. Lists of different sizes
    // compare unequal.
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
        [](const ClipSegment& a, const ClipSegment& b) {
            return a.start == b.start && a.end == b.end && a.speed == b.speed && a.source == b.source;
        });
}

double CutList::outputDuration() const
{
    double total = 0;
    for (const ClipSegment& clip : segments)
        total += clip.outputLength();
    return total;
}

std::vector<double> CutList::outputStarts() const
{
    std::vector<double> starts;
    starts.reserve(segments.size());
    double s = 0;
    for (const ClipSegment& clip : segments) {
        // Stored before the clip's own length is added: lengths 4, 6 and 3 give 0, 4 and 10.
        starts.push_back(s);
        s += clip.outputLength();
    }
    return starts;
}

std::optional<TimeRange> CutList::outputRange(const QUuid& clipId) const
{
    double s = 0;
    for (const ClipSegment& clip : segments) {
        const double length = clip.outputLength();
        if (clip.id == clipId)
            return TimeRange{s, s + length};
        s += length;
    }
    return std::nullopt;
}

std::optional<int> CutList::indexOfOutput(double outputTime) const
{
    if (segments.empty())
        return std::nullopt;
    double s = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const double length = segments[i].outputLength();
        if (s <= outputTime && outputTime < s + length)
            return int(i);
        s += length;
    }
    // A time at or past the end gives the last clip.
    return int(segments.size()) - 1;
}

double CutList::sourceTime(double outputTime) const
{
    if (segments.empty())
        return 0;
    const Hit hit = locate(segments, outputTime);
    if (!hit.clip)
        return segments.back().end;
    // The offset is in output seconds and the speed turns it into source seconds: 2 seconds into a
    // clip that starts at 10 and plays at 1.5 is 13.
    return hit.clip->start + hit.offset * hit.clip->speed;
}

std::optional<double> CutList::captureTime(double outputTime) const
{
    if (segments.empty())
        return std::nullopt;
    const Hit hit = locate(segments, outputTime);
    if (!hit.clip) {
        // The end of the edit has a capture time only if the last clip is from the recording;
        // times in an inserted movie are not capture times.
        if (segments.back().isFromRecording())
            return segments.back().end;
        return std::nullopt;
    }
    if (!hit.clip->isFromRecording())
        return std::nullopt;
    return hit.clip->start + hit.offset * hit.clip->speed;
}

std::optional<double> CutList::outputTime(double sourceTime, const std::optional<QString>& source) const
{
    double s = 0;
    for (const ClipSegment& clip : segments) {
        // If the same moment is kept in several clips, the first in the list wins. For a clip that
        // starts at source 10 and output 4 with speed 1.5, source time 13 gives 4 + 3 / 1.5 = 6.
        if (clip.source == source && clip.start <= sourceTime && sourceTime < clip.end)
            return s + (sourceTime - clip.start) / clip.effectiveSpeed();
        s += clip.outputLength();
    }
    return std::nullopt;
}

bool CutList::hasRecording() const
{
    for (const ClipSegment& clip : segments) {
        if (clip.isFromRecording())
            return true;
    }
    return false;
}

std::vector<TimeRange> CutList::addedRanges() const
{
    std::vector<TimeRange> ranges;
    double s = 0;
    for (const ClipSegment& clip : segments) {
        const double length = clip.outputLength();
        // Neighbouring inserted clips give a range each; they are not merged.
        if (!clip.isFromRecording())
            ranges.push_back({s, s + length});
        s += length;
    }
    return ranges;
}

bool CutList::split(double outputTime)
{
    double s = 0;
    for (auto it = segments.begin(); it != segments.end(); ++it) {
        const double length = it->outputLength();
        const double d = outputTime - s;
        // The guard is in output seconds and applies at both ends, so a time on or very near an
        // existing cut leaves the list as it is.
        if (d > splitGuard && d < length - splitGuard) {
            // For a clip from 10 to 16 at speed 2, one second in gives a cut at 12 and the halves
            // 10 to 12 and 12 to 16.
            const double cut = it->start + d * it->speed;
            ClipSegment head = *it;
            // Both halves get new ids, so the old clip's id no longer finds anything. Source,
            // speed and label carry over to both.
            head.id = QUuid::createUuid();
            head.end = cut;
            it->id = QUuid::createUuid();
            it->start = cut;
            // Inserting invalidates the iterator, so both halves are finished before this and the
            // loop ends here.
            segments.insert(it, std::move(head));
            return true;
        }
        s += length;
    }
    return false;
}

int CutList::insert(ClipSegment clip, double outputTime)
{
    // Makes a boundary at outputTime where it can. The result is not needed: without a cut, the
    // loop settles on an existing boundary or the end.
    split(outputTime);
    double s = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        // The summed start of the new second half can differ from outputTime by rounding. Without
        // the tolerance, a sum slightly too small would put the clip one place too late.
        if (outputTime - insertTolerance <= s) {
            segments.insert(segments.begin() + qsizetype(i), std::move(clip));
            return int(i);
        }
        s += segments[i].outputLength();
    }
    // Reached when no clip starts late enough, and for an empty list, where the new index is 0.
    segments.push_back(std::move(clip));
    return int(segments.size()) - 1;
}

CutList CutList::fromJson(const JsonReader& reader)
{
    return {reader.get<std::vector<ClipSegment>>("segments")};
}

QJsonValue CutList::toJson() const
{
    // Only the clips are stored; output starts and durations follow from them.
    return QJsonObject{{"segments", json::encode(segments)}};
}

} // namespace tavrin
