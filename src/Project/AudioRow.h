#pragma once

#include "Project/AudioState.h"

#include <QString>
#include <QUuid>

#include <variant>

namespace tavrin {

// One row of the timeline's audio lanes: an audible source of the edit, what the row shows, where its
// samples are for the waveform, and the mute switch behind it. Derived from the edit and the project each
// time it is needed (EditState::audioRows); nothing here is stored.
struct AudioRow {
    struct Capture {
        CaptureChannel channel = CaptureChannel::systemAudio;
        bool operator==(const Capture&) const = default;
    };
    struct Added {
        QUuid trackId;
        bool operator==(const Added&) const = default;
    };
    using Kind = std::variant<Capture, Added>;

    QString id;     // the channel's raw value, or the added track's id as a UUID string
    Kind kind;
    QString label;  // "System audio", "Microphone", or the track's label
    QString symbol; // icon name: "speaker.wave.2", "mic" (microphone and narration) or "music.note"
    double start = 0;    // output seconds where the block begins
    double duration = 0; // seconds
    bool isMuted = false;
    double gain = 1; // linear
    // The file that holds the samples: the bundle's capture.mov, or the track's file in its audio folder.
    // Empty when the track's name does not resolve inside that folder.
    QString file;
    int fileTrack = 0; // index of the audio track inside file

    bool operator==(const AudioRow&) const = default;
};

} // namespace tavrin
