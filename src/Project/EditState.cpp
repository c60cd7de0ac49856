/*
 * Edits a project's cut list and keeps annotations and added audio tracks over the same picture.
 * Removing a clip measures its output range first, erases it and passes the range to
 * closeOutputGap; inserting changes the cuts first, then passes the new clip's start and length to
 * openOutputGap; setSpeed uses a mapping of its own. GapClosing does the arithmetic of a removal
 * for both closeOutputGap and dependents, so the annotations announced beforehand are those that
 * are dropped. The JSON pair stores the same state.
 */
#include "Project/EditState.h"

#include "Project/RecordLimits.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

std::vector<TimeRange> EditState::removedZoomRanges() const
{
    std::vector<TimeRange> ranges;
    ranges.reserve(removedZooms.size());
    for (const RemovedZoom& zoom : removedZooms)
        ranges.push_back({ zoom.start, zoom.end });
    return ranges;
}

namespace {

// Shifting or scaling both ends of an annotation can shorten it by a rounding error; only a real loss of
// length makes it squeezed, so an annotation that was already short is never dropped by arithmetic alone.
constexpr double roundingSlack = 1e-9;

// Whether an annotation that went from (start, end) to (newStart, newEnd) became too short: below the
// shortest length, and shorter than it was (an annotation already that short is left alone).
bool isSqueezed(double start, double end, double newStart, double newEnd)
{
    // A reversed annotation has a negative length here and is not reported. Cutting out 2 to 5
    // turns 1.97–4 into 1.97–2, which is 0.03 long and squeezed; an annotation 0.04 long that is
    // only shifted keeps its length and is not.
    const double before = end - start;
    const double after = std::max(newEnd - newStart, 0.0);
    return after < EditState::shortestAnnotation && before >= 0 && before > after + roundingSlack;
}

// Output times when [a, b) is cut out: before it unchanged, after it earlier by its length, inside it at a.
struct GapClosing {
    double a;
    double b;

    // With a = 2 and b = 5, time 1 stays 1, 4 becomes 2 and 7 becomes 4. The floor at 0 turns a
    // reversed range into no shift instead of a shift to later times.
    double operator()(double x) const
    {
        if (x <= a)
            return x;
        if (x >= b)
            return x - std::max(b - a, 0.0);
        return a;
    }

    // Needs the annotation's times from before the cut, since it maps both ends itself.
    bool drops(const Annotation& annotation) const
    {
        return isSqueezed(annotation.start, annotation.end, (*this)(annotation.start), (*this)(annotation.end));
    }
};

size_t countOfRecordingClips(const CutList& cuts)
{
    return size_t(std::count_if(cuts.segments.begin(), cuts.segments.end(),
                                [](const ClipSegment& clip) { return clip.isFromRecording(); }));
}

// An unknown id erases nothing; removeClip notices that by comparing the list's size.
void eraseClips(CutList& cuts, const QUuid& clipId)
{
    std::erase_if(cuts.segments, [&](const ClipSegment& clip) { return clip.id == clipId; });
}

} // namespace

RemovedZoom RemovedZoom::fromJson(const JsonReader& reader)
{
    return {reader.number("start", RecordLimits::captureTime), reader.number("end", RecordLimits::captureTime)};
}

QJsonValue RemovedZoom::toJson() const
{
    return QJsonObject{{"start", start}, {"end", end}};
}

EditState EditState::initial(double duration)
{
    ClipSegment clip;
    clip.start = 0;
    clip.end = duration > 0 ? duration : 0;
    clip.speed = 1;
    EditState edit;
    edit.cuts.segments.push_back(clip);
    return edit;
}

bool EditState::isNeutral(const AudioState& audio)
{
    // The gain is compared exactly, so 1.001 already counts as an edit and makes toJson write the
    // audio state.
    const auto untouched = [](const ChannelEdit& channel) {
        return !channel.isRemoved && !channel.isMuted && channel.gain == 1;
    };
    return audio.added.empty() && untouched(audio.systemAudio) && untouched(audio.microphone);
}

bool EditState::isEdited(double duration) const
{
    if (!annotations.empty() || !removedZooms.empty())
        return true;
    if (!isNeutral(audio))
        return true;
    if (cuts.segments.size() != 1)
        return true;
    const ClipSegment& clip = cuts.segments.front();
    // Compared with the clip initial() makes, so a non-positive duration is not an edit of itself.
    const double expectedEnd = duration > 0 ? duration : 0;
    // For a 10 s recording, an end at 9.995 still counts as untouched, while 9.98 is an edit.
    return clip.source.has_value() || clip.speed != 1 || clip.start > 0.01 || std::abs(clip.end - expectedEnd) > 0.01;
}

void EditState::closeOutputGap(TimeRange range)
{
    // Written as a negation so that a NaN bound is turned away together with empty and reversed
    // ranges.
    if (!(range.lower < range.upper))
        return;
    const GapClosing map{range.lower, range.upper};
    std::vector<Annotation> kept;
    kept.reserve(annotations.size());
    for (Annotation& annotation : annotations) {
        // Has to come before the two assignments below: once the ends are mapped, the old length
        // is lost and no shortening could be seen.
        if (map.drops(annotation))
            continue;
        annotation.start = map(annotation.start);
        annotation.end = map(annotation.end);
        kept.push_back(std::move(annotation));
    }
    annotations = std::move(kept);

    std::vector<AudioTrack> tracks;
    tracks.reserve(audio.added.size());
    for (const AudioTrack& track : audio.added) {
        // What is left of a track comes back as a list, so the tracks are rebuilt in a second
        // vector, with the pieces in the order of their tracks.
        for (AudioTrack& piece : track.closing(range))
            tracks.push_back(std::move(piece));
    }
    audio.added = std::move(tracks);
}

void EditState::openOutputGap(double time, double length)
{
    if (!(length > 0))
        return;
    // With time 5 and length 2, an annotation at 4.9995–6 moves to 6.9995–8, while one starting at
    // 4.9 stays. The tolerance keeps a rounding error from leaving an item behind its clip.
    const double from = time - gapTolerance;
    for (Annotation& annotation : annotations) {
        if (annotation.start >= from) {
            annotation.start += length;
            annotation.end += length;
        }
    }
    for (AudioTrack& track : audio.added) {
        if (track.start >= from)
            track.start += length;
    }
}

void EditState::setSpeed(int clipIndex, double speed)
{
    if (clipIndex < 0 || size_t(clipIndex) >= cuts.segments.size())
        return;
    ClipSegment& clip = cuts.segments[size_t(clipIndex)];
    const double p = cuts.outputStarts()[size_t(clipIndex)];
    // The old length has to be read before the speed is overwritten; n below is the same measure
    // at the new speed.
    const double m = clip.outputLength();
    clip.speed = speed;
    const double n = clip.outputLength();
    // The new speed stays set even when this returns; only the moving of items is skipped.
    if (std::abs(n - m) <= 0.0001)
        return;

    // A clip with almost no old length gives no usable ratio, so 1 stands in and the division is
    // avoided.
    const double k = m > 0.0001 ? n / m : 1;
    const double q = p + m;
    // A clip from 4 to 10 set from speed 1 to 2 has p = 4, m = 6, n = 3 and k = 0.5: time 8
    // becomes 6, and 12, which lies after the clip, becomes 9. Both branches meet at the clip's
    // new end, 7.
    const auto map = [&](double x) {
        if (x <= p)
            return x;
        if (x >= q)
            return x + (n - m);
        return p + k * (x - p);
    };
    for (Annotation& annotation : annotations) {
        const double start = map(annotation.start);
        double end = map(annotation.end);
        // Unlike a cut, a speed change keeps the annotation: one of 0.08 s inside a clip sped up
        // from 1 to 4 would shrink to 0.02 and is given 0.05 instead.
        if (isSqueezed(annotation.start, annotation.end, start, end))
            end = start + shortestAnnotation;
        annotation.start = start;
        annotation.end = end;
    }
    for (AudioTrack& track : audio.added)
        track.start = map(track.start);
}

void EditState::insert(ClipSegment clip, double outputTime)
{
    const double t = std::min(outputTime >= 0 ? outputTime : 0.0, cuts.outputDuration()); // NaN counts as 0
    const int index = cuts.insert(std::move(clip), t);
    // Start and length are read back from the list: the clip may not land exactly at t when the
    // one under it cannot be split, and the parameter has been moved from.
    const double start = cuts.outputStarts()[size_t(index)];
    openOutputGap(start, cuts.segments[size_t(index)].outputLength());
}

bool EditState::removeClip(const QUuid& clipId)
{
    // The range comes from the cut list, so it must be taken while the clip is still in it.
    const std::optional<TimeRange> range = cuts.outputRange(clipId);
    if (!range)
        return false;
    const size_t before = cuts.segments.size();
    if (before > 1)
        eraseClips(cuts, clipId);
    // Also reached with the only clip, which was not erased above; returning here keeps its
    // annotations and audio in place.
    if (cuts.segments.size() == before)
        return false;
    closeOutputGap(*range);
    return true;
}

QSet<QUuid> EditState::dependents(const QUuid& clipId) const
{
    QSet<QUuid> ids;
    const std::optional<TimeRange> range = cuts.outputRange(clipId);
    if (!range || !(range->lower < range->upper))
        return ids;
    // Exactly the annotations over the clip that closing its gap drops.
    const GapClosing map{range->lower, range->upper};
    for (const Annotation& annotation : annotations) {
        // For a clip over 2 to 5, an annotation at 3–4 collapses to 2–2 and is listed; one at 1–4
        // becomes 1–2 and is not.
        if (annotation.start < range->upper && annotation.end > range->lower && map.drops(annotation))
            ids.insert(annotation.id);
    }
    return ids;
}

bool EditState::isLastRecordingClip(const QUuid& clipId) const
{
    if (countOfRecordingClips(cuts) != 1)
        return false;
    const auto clip = std::find_if(cuts.segments.begin(), cuts.segments.end(),
                                   [](const ClipSegment& c) { return c.isFromRecording(); });
    // The count of exactly one above guarantees that the search found a clip, so the iterator can
    // be dereferenced.
    return clip->id == clipId;
}

EditState::DeletedItems EditState::deleteRecording(const QUuid& clipId)
{
    const std::optional<TimeRange> range = cuts.outputRange(clipId);
    if (!range)
        return {};
    // Must run before eraseClips: afterwards the id has no output range, dependents would return
    // nothing and both counts would stay 0.
    const QSet<QUuid> doomed = dependents(clipId);
    DeletedItems deleted;
    for (const Annotation& annotation : annotations) {
        if (doomed.contains(annotation.id))
            ++(annotation.isSubtitle ? deleted.subtitles : deleted.annotations);
    }
    eraseClips(cuts, clipId);
    closeOutputGap(*range);
    return deleted;
}

EditState EditState::fromJson(const JsonReader& reader)
{
    EditState edit;
    edit.cuts = reader.get<CutList>("cuts");
    // When both keys are present, "annotations" wins and "texts" is not looked at. An error in
    // "annotations" leaves this function and fails the read.
    if (auto annotations = reader.optional("annotations")) {
        edit.annotations = annotations->as<std::vector<Annotation>>();
    } else if (auto texts = reader.optional("texts")) {
        // Older projects named the list "texts"; a list that no longer reads is given up, not the project.
        try {
            edit.annotations = texts->as<std::vector<Annotation>>();
        } catch (const JsonError&) {
            edit.annotations.clear();
        }
    }
    edit.removedZooms = reader.get("removedZooms", std::vector<RemovedZoom>());
    edit.audio = reader.get("audio", AudioState::none());
    return edit;
}

QJsonValue EditState::toJson() const
{
    QJsonObject object{
        {"cuts", cuts.toJson()},
        {"annotations", json::encode(annotations)},
        {"removedZooms", json::encode(removedZooms)},
    };
    // A neutral state can be left out because fromJson puts AudioState::none() in place of the
    // missing key.
    if (!isNeutral(audio))
        object.insert(QLatin1String("audio"), audio.toJson());
    return object;
}

} // namespace tavrin
