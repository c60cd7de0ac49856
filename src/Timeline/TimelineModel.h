#pragma once

#include "Capture/NarrationRecorder.h"
#include "Controls/DropFeedback.h"
#include "Playback/PreviewController.h"
#include "Project/EditState.h"
#include "Timeline/AudioCommand.h"
#include "Timeline/TimelineLayout.h"
#include "Timeline/TimelineSelection.h"
#include "Zoom/ZoomSegment.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class ProjectDocument;

// The timeline's state and its edits, apart from any widget: it reads the document's edit, drives the preview,
// holds the editor's selection, the automatic zoom segments shown and whether the pointer rests on Delete, and
// makes every change of the edit through ProjectDocument::changeEdits, one named undo step each ("Split Clip",
// "Delete Clip", "Delete Annotation(s)", "Change Speed", "Remove Zoom", "Delete Audio", "Mute Audio", "Unmute
// Audio", "Move Annotation", "Resize Annotation"; one step per annotation drag).
//
// Main thread only. The document must outlive the model; the preview may go away (or be absent from the
// start, as in benchmarks of the lanes): the playhead then stands at 0 and the duration is the cut list's.
class TimelineModel : public QObject {
    Q_OBJECT

public:
    // What deleting the whole recording would take with it, painted red while the pointer rests on Delete.
    struct Doomed {
        QUuid clip;
        QSet<QUuid> annotations;
        TimeRange range; // the clip's output span
        bool operator==(const Doomed&) const = default;
    };

    TimelineModel(ProjectDocument* document, PreviewController* controller, QObject* parent = nullptr);

    ProjectDocument* document() const { return m_document; }
    PreviewController* controller() const { return m_controller; }
    const EditState& edits() const;
    double currentTime() const;
    bool isPlaying() const;
    // The axis's length: the preview's duration, at least 0.01 s, or 8 s with no clips.
    double duration() const;
    // The preview's own duration (the cut list's without a preview), where drops are held.
    double previewDuration() const;

    const TimelineSelection& selection() const { return m_selection; }
    void setSelection(const TimelineSelection& selection);
    const std::vector<ZoomSegment>& zoomSegments() const { return m_zoomSegments; }
    void setZoomSegments(std::vector<ZoomSegment> segments);
    bool deleteHovered() const { return m_deleteHovered; }
    void setDeleteHovered(bool hovered);
    // Whether the timeline's keys may act (the editor turns them off while text is typed elsewhere).
    bool shortcutsActive() const { return m_shortcutsActive; }
    void setShortcutsActive(bool active);

    // The audio group: its rows, the take being recorded (the editor's recorder, which must outlive its use
    // here, and where the take begins), and the editor's answer to the audio commands (nothing when unset).
    std::vector<AudioRow> audioRows() const;
    NarrationRecorder* narration() const { return m_narration; }
    double narrationStart() const { return m_narrationStart; }
    void setNarration(NarrationRecorder* recorder, double start);
    // Whether the take counts as a row: only while it records.
    bool takeRecording() const;
    std::function<void(AudioCommand)> onAudio;
    void performAudio(AudioCommand command);
    // Mutes or unmutes the row ("Mute Audio", "Unmute Audio"); deletes it ("Delete Audio"), clearing the
    // selection only when it was this row; switches a captured channel of the Audio menu on or off (one step,
    // "Unmute Audio" or "Mute Audio"); folds the group (a view setting, no undo step).
    void toggleAudioMute(const AudioRow& row);
    void deleteAudio(const AudioRow& row);
    void switchChannel(CaptureChannel channel, bool on);
    void setAudioCollapsed(bool collapsed);

    // Asks the editor to confirm deleting the recording that the clip holds (Delete on the last clip of the
    // recording). Nothing happens when unset.
    std::function<void(const QUuid& clipId)> onDeleteRecording;

    // A movie or picture file dropped on the lanes, with the output time to insert it at; the editor adds it as
    // a clip. And the classification of each drag over the lanes as it enters, then none when it leaves or drops.
    // Nothing happens when unset.
    std::function<void(const QUrl& file, double time)> onDropFile;
    std::function<void(const DropFeedback& feedback)> onDropFeedback;

    bool canDelete() const;
    bool deletesRecording() const;
    std::optional<Doomed> doomed() const;
    // The clip whose speed the speed menu shows and sets: the selected clip, else the one under the playhead
    // (the last when none is); absent only without clips.
    std::optional<int> speedTarget() const;
    // The speed menu's title ("Speed 1.5×", or "1.5×" when compact), its help, and whether it is enabled.
    QString speedMenuTitle(bool compact) const;
    QString speedMenuHelp() const;
    bool speedMenuEnabled() const { return speedTarget().has_value(); }

    // Splits the clip under the playhead when the playhead lies more than 0.05 s inside it from both ends, and
    // then selects nothing; false (and nothing changed) otherwise.
    bool split();
    // Deletes what the selection names; the last clip of the recording goes to onDeleteRecording instead.
    void deleteSelection();
    // Appends the caption and sorts the annotations by start (stable), one step "Add Caption".
    void addCaption(const Annotation& caption);
    // Remembers the segment's capture-time span as removed; the selection is cleared only when it was this zoom.
    void removeZoom(const ZoomSegment& segment);
    // Sets the speed of the clip at the index (speedTarget() when absent) and keeps the playhead on the same
    // moment of that clip. Nothing without a usable index.
    void setSpeed(double rate, std::optional<int> clipIndex = std::nullopt);

    // The transport: play or pause, and a step of `frames` frames of the capture's frame rate (a second when the
    // rate is 0) from the playhead, held inside the recording by the preview.
    void togglePlayback();
    void stepFrames(int frames);
    // Where such a step lands before the preview holds it inside the recording.
    static double frameStep(double time, int frames, int frameRate);

    // The lanes' gestures.
    void seek(double time);
    void setScrubbing(bool scrubbing);
    void scrubBy(double seconds);
    void selectClip(const QUuid& id) { setSelection(TimelineSelection::clip(id)); }
    void selectZoom(const QUuid& id) { setSelection(TimelineSelection::zoom(id)); }
    // A click on an annotation block: Shift toggles it in the selection, a plain click selects only it.
    void clickAnnotation(const QUuid& id, bool shift);
    // The first movement of a drag on a block: a block of the selection keeps the whole selection, any other
    // becomes the only one selected. Returns the key that makes the drag's changes one undo step.
    quint64 engageAnnotation(const QUuid& id);
    // A new span for the annotation during a drag (start and end written together); an annotation that is gone
    // changes nothing.
    void changeAnnotation(const QUuid& id, TimeSpan span, bool resize, quint64 gestureKey);

signals:
    void selectionChanged();
    void zoomSegmentsChanged();
    void deleteHoveredChanged(bool hovered);
    void shortcutsActiveChanged(bool active);
    // The recorder, its phase, elapsed time or peaks changed.
    void narrationChanged();
    // The document's edit changed (every change of its project).
    void editsChanged();

private:
    void change(const QString& actionName, const std::function<void(EditState&)>& mutation, quint64 gestureKey = 0);

    ProjectDocument* m_document;
    QPointer<PreviewController> m_controller;
    TimelineSelection m_selection;
    std::vector<ZoomSegment> m_zoomSegments;
    bool m_deleteHovered = false;
    bool m_shortcutsActive = true;
    QPointer<NarrationRecorder> m_narration;
    double m_narrationStart = 0;
};

} // namespace tavrin
