#pragma once

#include "Composition/CompositionTime.h"
#include "Composition/AudioPlan.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

struct ExportSettings;
struct RecordingProject;

// One stretch of a media file's stream placed on the output timeline: picture or sound of one kept clip,
// or an added sound file. Source times count from the file's time 0 (see CompositionTime.h).
struct CompositionSegment {
    QString file; // absolute path
    int stream = 0; // which stream of its kind, in file order: the picture is always 0; sound: the audio track
    MediaTicks sourceStart = 0;
    // Absent (together with outputLength) for the capture movie played whole: to the end of the file.
    std::optional<MediaTicks> sourceLength;
    MediaTicks outputStart = 0;
    std::optional<MediaTicks> outputLength;

    bool operator==(const CompositionSegment&) const = default;

    bool isOpenEnded() const { return !sourceLength.has_value(); }
    // Where the segment ends on the output timeline; open-ended segments never end.
    MediaTicks outputEnd() const;
    // Source length over output length: 1 for real time and open-ended segments.
    double speed() const;
    // The output time at which a moment of the source plays (source times before the start land on it).
    MediaTicks outputTime(MediaTicks sourceTime) const;
};

// One sound of the composition, in the order of the project's audio plans: track k belongs to plan k.
struct CompositionAudioTrack {
    AudioPlan plan;
    std::vector<CompositionSegment> segments; // in output order; may be empty (a plan that found nothing)
};

// The per-track volumes to mix a composition's sound with, track k at volumes[k].
struct AudioMix {
    std::vector<float> volumes;
    bool operator==(const AudioMix&) const = default;
};

// The project's edit as media on the output timeline: its kept clips end to end, each at its speed, with the
// sound of its audio plans, or the camera movie laid out on the same timeline. A cheap description (files,
// ranges, speeds, volumes); nothing is opened or decoded until a reader (FrameSource, the audio mixer) reads
// it. A plain value, owned by the caller and never changed by the readers.
struct CutComposition {
    // The untouched recording: capture.mov is played as it is, whole, with its own sound (no file is opened
    // to build such a composition). Otherwise a composition of the clips.
    bool isCaptureMovie = false;
    std::vector<CompositionSegment> video; // in output order, without overlaps; gaps show no picture
    std::vector<CompositionAudioTrack> audio;
    // The end of the output timeline. For the capture movie played whole: the edit's output length (the movie
    // itself may run a little longer; its frames are read to its end).
    MediaTicks duration = 0;

    double durationSeconds() const { return secondsFromTicks(duration); }

    // The project's kept clips on the output timeline: clips of no length and clips whose file has no picture
    // take no time; a speed at or below ClipSegment::minimumSpeed counts as that. The sound follows the
    // project's audio plans (AudioPlan::make): the captured channels play the ranges of the recording's clips
    // (stretched with them), the inserted clips' sound plays through the one clips track, and added sound files
    // are laid out after the clips are placed, cut at the end and never stretched.
    //
    // Throws the media layer's errors (MediaInputError: a clip file missing or unreadable) and Error (a clip
    // name that leaves the clips folder; "A clip of this edit ends before it starts, so there is nothing to
    // show." when no clip has length and one has its end before its start) unchanged; nothing partial is returned.
    // makeNow runs on the calling thread (it opens the headers of the clips' files and reads the added sound files'
    // lengths, each file once while it stays unchanged); make runs it on a pool thread on its own copy of the project.
    static CutComposition makeNow(const RecordingProject& project);
    static QFuture<CutComposition> make(const RecordingProject& project);

    // The camera movie on the same output timeline, so the camera shows with the screen: each clip of the
    // recording shows the camera's matching span (nothing where the camera had not started yet or had already
    // stopped), inserted clips show no camera. Absent when the project has no camera recording, camera.mov is
    // gone, or it holds no picture. Throws as makeNow.
    static std::optional<CutComposition> cameraNow(const RecordingProject& project);
    static QFuture<std::optional<CutComposition>> camera(const RecordingProject& project);

    // The volumes to mix the composition's sound with: each plan's volume (AudioPlan::makeNow of the project as
    // it is now, so gain and mute changes need no new composition) times, when exporting, the export's gain for
    // the captured channel (all 0 when the export leaves the sound out). Absent when the composition has no sound,
    // when its tracks no longer match the project's plans one to one, and when every volume is 1.
    static std::optional<AudioMix> audioMix(
        const RecordingProject& project, const CutComposition& composition, const ExportSettings* settings);
};

} // namespace tavrin
