#pragma once

#include "Project/TimeRange.h"
#include "Support/Json.h"

#include <QString>
#include <QUuid>

#include <vector>

namespace tavrin {

// Where an added audio track came from.
enum class AudioOrigin { narration, imported };

inline constexpr RawValues<AudioOrigin, 2> audioOriginValues{{"narration", "imported"}};
constexpr const auto& rawValues(AudioOrigin) { return audioOriginValues; }

// One audio file laid on the output timeline (a narration or an imported file). start and duration are output
// seconds, sourceStart is seconds into the file; a track is never time-stretched.
struct AudioTrack {
    QUuid id = QUuid::createUuid();
    QString source; // file name in the bundle's audio folder
    QString label;  // name on the timeline row
    AudioOrigin origin = AudioOrigin::imported;
    double start = 0;
    double sourceStart = 0;
    double duration = 0;
    double gain = 1; // linear
    bool isMuted = false;

    bool operator==(const AudioTrack&) const = default;

    // What remains of the track when the output stretch `removed` is cut out and the output closes up:
    // nothing, the track (moved earlier when it lies after the stretch), or a head and a tail piece. Pieces
    // of 0.05 s or less vanish; the head keeps the id, and the tail keeps it only when there is no head.
    std::vector<AudioTrack> closing(TimeRange removed) const;

    // "source", "label" and "origin" are required; "source" must be a plain file name.
    static AudioTrack fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
