#pragma once

#include "Project/AudioState.h"

#include <QFuture>
#include <QString>

#include <variant>
#include <vector>

namespace tavrin {

struct RecordingProject;

// One audio source of the edited output with its linear volume. Playback and export mix the list of a
// project (make) in order under the edited picture. Worked out afresh each time; nothing here is stored.
struct AudioPlan {
    // A channel of capture.mov; track is its audio-track index in that file.
    struct Capture {
        CaptureChannel channel = CaptureChannel::systemAudio;
        int track = 0;
    };
    // An added track: its file name in the bundle's audio folder and its output start, offset into the file
    // and duration in seconds.
    struct File {
        QString name;
        double start = 0;
        double sourceStart = 0;
        double duration = 0;
    };
    // The sound of the inserted clips, as the cut composition places them.
    struct Clips {};
    using Kind = std::variant<Capture, File, Clips>;

    Kind kind;
    double volume = 1; // 0 when muted, else the gain

    // The sources of the project's edit in mixing order: the captured channels that are not switched off
    // (only while a clip of the recording remains), one entry for the inserted clips when any of their files
    // has sound, then the added tracks that start before the end of the output and whose files have sound.
    // Files are looked at one after another through the remembered file facts (MediaFacts: the media layer's
    // file-only opener, each file opened once while it stays unchanged); a missing or unreadable file just
    // leaves its source out. Never fails. Runs on a pool thread on its own copy of the
    // project.
    static QFuture<std::vector<AudioPlan>> make(const RecordingProject& project);
    // The same, synchronously on the calling thread.
    static std::vector<AudioPlan> makeNow(const RecordingProject& project);
};

} // namespace tavrin
