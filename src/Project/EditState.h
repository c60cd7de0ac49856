#pragma once

#include "Project/Annotation.h"
#include "Project/AudioRow.h"
#include "Project/AudioState.h"
#include "Project/CutList.h"
#include "Support/Json.h"

#include <QSet>
#include <QUuid>

#include <vector>

namespace tavrin {

struct CaptureMetadata;
struct RecordingProject;

// An automatic zoom segment the user removed, kept by its capture-time span. The zoom planner leaves matching
// segments out; edits of the cut list never move it.
struct RemovedZoom {
    double start = 0; // capture seconds
    double end = 0;   // capture seconds

    bool operator==(const RemovedZoom&) const = default;

    // Both keys are required.
    static RemovedZoom fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The whole edit of one project: the kept clips, the timed annotations (captions included), the removed
// zooms and the audio edits. A plain value; the ripple edits below change the cut list and move whatever
// lives in output time (annotations, added audio tracks) so that it stays over the same picture. Removed
// zooms live in capture time and are never moved. No member fails: arguments that name nothing change
// nothing.
struct EditState {
    CutList cuts;
    std::vector<Annotation> annotations;
    std::vector<RemovedZoom> removedZooms;
    AudioState audio;

    bool operator==(const EditState&) const = default;

    // An annotation whose length falls below this through a cut or a speed-up is squeezed.
    static constexpr double shortestAnnotation = 0.05;
    // Items that start this little before an opened gap still move with it.
    static constexpr double gapTolerance = 0.001;

    // The edit of an untouched recording: one clip of the recording from 0 to duration (0 when not positive)
    // at speed 1, nothing else.
    static EditState initial(double duration);

    // The removed zooms as the capture-time ranges the zoom planner leaves out.
    std::vector<TimeRange> removedZoomRanges() const;

    // Whether the edit differs from initial(duration) in a way that matters: anything added or removed, a
    // channel switched off, muted or with a gain other than 1, another clip layout, or the one clip's ends
    // moved by more than 0.01 s. Clip ids, labels and the collapsed audio lanes do not count.
    bool isEdited(double duration) const;

    // Removes the output stretch [range.lower, range.upper) from the annotations and added audio: times after
    // it move earlier by its length, times inside it land on its start. Squeezed annotations are dropped;
    // audio tracks are cut (AudioTrack::closing). The cut list is not touched: the caller has already removed
    // what played there. An empty or reversed range changes nothing.
    void closeOutputGap(TimeRange range);

    // Moves annotations and added audio tracks that start at or after time (less gapTolerance) later by
    // length. Items that start earlier stay as they are, even when they reach past time. A length that is not
    // positive changes nothing.
    void openOutputGap(double time, double length);

    // Sets one clip's speed as given (lengths floor it at ClipSegment::minimumSpeed) and rescales the
    // output times over that clip; times after it move by the change of its output length. Squeezed
    // annotations are lengthened to shortestAnnotation from their new start; audio tracks only move. An index
    // out of range changes nothing.
    void setSpeed(int clipIndex, double speed);

    // Inserts a clip at an output time (clamped to the output's span; the clip under it is split first when
    // it can be) and moves what starts at the clip's output start later by the clip's output length.
    void insert(ClipSegment clip, double outputTime);

    // Removes the clip with that id (never the only clip) and closes its gap. False when nothing was removed.
    bool removeClip(const QUuid& clipId);

    // The ids of the annotations that removing the clip would drop (those over it that would end up shorter
    // than shortestAnnotation). Empty for an unknown id.
    QSet<QUuid> dependents(const QUuid& clipId) const;

    // Whether the clip is the one and only clip of the recording left (inserted clips do not count).
    bool isLastRecordingClip(const QUuid& clipId) const;

    struct DeletedItems {
        int annotations = 0; // plain annotations
        int subtitles = 0;   // captions
        bool operator==(const DeletedItems&) const = default;
    };
    // Removes the clip even when it is the last one (the cut list may become empty), closes its gap and
    // tells how many of the annotations that went with it were plain and how many were captions. Nothing
    // for an unknown id.
    DeletedItems deleteRecording(const QUuid& clipId);

    // The audio channels capture.mov holds, in the order of its audio tracks: system audio before the
    // microphone.
    static std::vector<CaptureChannel> captureChannels(const CaptureMetadata& metadata);
    // The rows of the timeline's audio lanes for this edit, with the project's bundle and metadata: the
    // captured channels that are not switched off, then the added tracks.
    std::vector<AudioRow> audioRows(const RecordingProject& project) const;
    // Flips the mute switch behind a row; a row of a track that no longer exists changes nothing.
    void toggleAudioMute(const AudioRow& row);

    // "cuts" is required. "annotations" falls back to the former key "texts" (read leniently: unreadable is
    // empty); "removedZooms" defaults to none and "audio" to AudioState::none(), but a value present for
    // them must be readable. "audio" is written only when the audio state is not neutral.
    static EditState fromJson(const JsonReader& reader);
    QJsonValue toJson() const;

    // No added tracks and both channels on, unmuted, at gain exactly 1 (isCollapsed aside).
    static bool isNeutral(const AudioState& audio);
};

} // namespace tavrin
