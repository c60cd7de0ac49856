/*
 * Cuts a stretch of output time out of a track and converts tracks to and from JSON. The cut
 * leaves the track itself unchanged and returns edited copies, which carry over label, gain and
 * mute. Since tracks are not stretched, a shift in output seconds is the same shift in the file.
 */
#include "Project/AudioTrack.h"

#include "Project/RecordLimits.h"

#include <algorithm>

namespace tavrin {

namespace {

// A track that ends or starts this close to the removed stretch counts as lying outside it.
constexpr double edgeTolerance = 0.001;
// A piece this short or shorter is not kept.
constexpr double shortestPiece = 0.05;

} // namespace

// For a track at 2 lasting 10 and a removed stretch from 5 to 7, the head stays at 2 for 3
// seconds. The tail starts at 5, reads the file 5 seconds further on and lasts 5.
std::vector<AudioTrack> AudioTrack::closing(TimeRange removed) const
{
    const double a = removed.lower;
    const double b = removed.upper;
    const double trackEnd = start + duration;
    if (trackEnd <= a + edgeTolerance)
        return {*this};
    if (start >= b - edgeTolerance) {
        AudioTrack moved = *this;
        // The max keeps a reversed range from pushing the track later.
        moved.start -= std::max(b - a, 0.0);
        return {moved};
    }
    // Stays empty when the stretch covers the whole track.
    std::vector<AudioTrack> pieces;
    if (a - start > shortestPiece) {
        AudioTrack head = *this;
        head.duration = a - start;
        pieces.push_back(head);
    }
    if (trackEnd - b > shortestPiece) {
        AudioTrack tail = *this;
        // Two pieces must not share an id, since lookups by id, such as the mute toggle, stop at
        // the first match.
        if (!pieces.empty())
            tail.id = QUuid::createUuid();
        tail.start = a;
        tail.sourceStart += b - start;
        tail.duration = trackEnd - b;
        pieces.push_back(tail);
    }
    return pieces;
}

AudioTrack AudioTrack::fromJson(const JsonReader& reader)
{
    AudioTrack track;
    if (auto id = reader.getOptional<QUuid>("id"))
        track.id = *id;
    track.source = reader.required("source").toFileName();
    track.label = reader.get<QString>("label");
    track.origin = reader.get<AudioOrigin>("origin");
    track.start = reader.number("start", 0.0, RecordLimits::outputTime);
    track.sourceStart = reader.number("sourceStart", 0.0, RecordLimits::captureTime);
    track.duration = reader.number("duration", 0.0, RecordLimits::captureTime);
    track.gain = reader.number("gain", 1.0, RecordLimits::factor);
    track.isMuted = reader.get("isMuted", false);
    return track;
}

QJsonValue AudioTrack::toJson() const
{
    return QJsonObject{
        {"id", json::fromUuid(id)},
        {"source", source},
        {"label", label},
        {"origin", json::encode(origin)},
        {"start", start},
        {"sourceStart", sourceStart},
        {"duration", duration},
        {"gain", gain},
        {"isMuted", isMuted},
    };
}

} // namespace tavrin
