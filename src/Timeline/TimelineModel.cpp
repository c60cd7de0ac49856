/*
 * Turns clicks, drags and commands on the timeline into project edits and playback calls. Reads
 * take the cut list, annotations and audio straight from the document, and the time from the
 * preview controller, which may be null. Edits go through change() to the document, whose
 * projectChanged signal comes back as editsChanged. Selection, delete hover, zoom segments,
 * shortcut state and the narration recorder are held here, outside the project, and their setters
 * emit a signal. Deleting the last recording clip is handed to the onDeleteRecording callback
 * instead of being edited here.
 */
#include "Timeline/TimelineModel.h"

#include "Capture/NarrationRecorder.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Timeline/AudioLaneLayout.h"

#include <algorithm>

namespace tavrin {

TimelineModel::TimelineModel(ProjectDocument* document, PreviewController* controller, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_controller(controller)
{
    connect(document, &ProjectDocument::projectChanged, this, &TimelineModel::editsChanged);
}

const EditState& TimelineModel::edits() const
{
    return m_document->project().edits;
}

double TimelineModel::currentTime() const
{
    return m_controller ? m_controller->currentTime() : 0;
}

bool TimelineModel::isPlaying() const
{
    return m_controller && m_controller->isPlaying();
}

// Passes through TimelineLayout::duration, so the lanes get a length above zero even for an empty
// cut list. previewDuration() gives the same source value without that floor.
double TimelineModel::duration() const
{
    const CutList& cuts = edits().cuts;
    return TimelineLayout::duration(m_controller ? m_controller->duration() : cuts.outputDuration(), cuts);
}

double TimelineModel::previewDuration() const
{
    return m_controller ? m_controller->duration() : edits().cuts.outputDuration();
}

void TimelineModel::setSelection(const TimelineSelection& selection)
{
    // An equal selection emits nothing, so callers such as deleteSelection() can clear it again
    // after a helper has already done so.
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void TimelineModel::setZoomSegments(std::vector<ZoomSegment> segments)
{
    if (segments == m_zoomSegments)
        return;
    m_zoomSegments = std::move(segments);
    emit zoomSegmentsChanged();
}

void TimelineModel::setDeleteHovered(bool hovered)
{
    if (hovered == m_deleteHovered)
        return;
    m_deleteHovered = hovered;
    emit deleteHoveredChanged(hovered);
}

void TimelineModel::setShortcutsActive(bool active)
{
    if (active == m_shortcutsActive)
        return;
    m_shortcutsActive = active;
    emit shortcutsActiveChanged(active);
}

void TimelineModel::togglePlayback()
{
    if (m_controller)
        m_controller->togglePlayback();
}

double TimelineModel::frameStep(double time, int frames, int frameRate)
{
    // A frame rate of 0 or less counts as 1, which avoids dividing by zero. At 30 frames per
    // second, −3 frames from 2.0 s gives 1.9 s. The result is not held to the output's range here.
    return time + frames * (1.0 / std::max(frameRate, 1));
}

void TimelineModel::stepFrames(int frames)
{
    if (m_controller)
        m_controller->seek(frameStep(currentTime(), frames, m_document->project().metadata.frameRate));
}

bool TimelineModel::canDelete() const
{
    // A clip can go when others remain, or when it is the last recording clip, which
    // deleteSelection() passes to the callback. A lone clip that is neither stays, so the cut list
    // is not emptied from here.
    if (const std::optional<QUuid> clip = m_selection.clipId())
        return edits().isLastRecordingClip(*clip) || edits().cuts.segments.size() > 1;
    return !m_selection.isNone();
}

bool TimelineModel::deletesRecording() const
{
    const std::optional<QUuid> clip = m_selection.clipId();
    return clip && edits().isLastRecordingClip(*clip);
}

std::optional<TimelineModel::Doomed> TimelineModel::doomed() const
{
    // deletesRecording() is true only with a clip selected, which is what allows clipId() to be
    // dereferenced below without another check.
    if (!m_deleteHovered || !deletesRecording())
        return std::nullopt;
    const QUuid clip = *m_selection.clipId();
    const std::optional<TimeRange> range = edits().cuts.outputRange(clip);
    if (!range)
        return std::nullopt;
    return Doomed { clip, edits().dependents(clip), *range };
}

std::optional<int> TimelineModel::speedTarget() const
{
    const std::vector<ClipSegment>& clips = edits().cuts.segments;
    if (const std::optional<QUuid> id = m_selection.clipId()) {
        const auto found = std::find_if(clips.begin(), clips.end(), [&](const ClipSegment& c) { return c.id == *id; });
        // A selected id that is no longer in the cut list falls through to the clip under the
        // playhead.
        if (found != clips.end())
            return int(found - clips.begin());
    }
    return edits().cuts.indexOfOutput(currentTime());
}

QString TimelineModel::speedMenuTitle(bool compact) const
{
    const std::optional<int> target = speedTarget();
    const QString rate = TimelineLayout::speedTitle(target ? edits().cuts.segments[size_t(*target)].speed : 1.0);
    return compact ? rate : QStringLiteral("Speed ") + rate;
}

QString TimelineModel::speedMenuHelp() const
{
    if (edits().cuts.segments.size() < 2)
        return QStringLiteral("Playback speed — split first to change just part of the recording");
    return QStringLiteral("Speed of the selected clip, or the clip under the playhead");
}

void TimelineModel::change(
    const QString& actionName, const std::function<void(EditState&)>& mutation, quint64 gestureKey)
{
    // The key is passed on untouched: a drag gets one from engageAnnotation() and gives it to each
    // changeAnnotation() call.
    m_document->changeEdits(actionName, mutation, gestureKey);
}

void TimelineModel::addCaption(const Annotation& caption)
{
    change(QStringLiteral("Add Caption"), [&caption](EditState& edit) {
        // Appending before a stable sort puts the new caption after those with the same start:
        // added at 4 s to captions starting at 1 s and 4 s, it becomes the third.
        edit.annotations.push_back(caption);
        std::stable_sort(edit.annotations.begin(), edit.annotations.end(),
            [](const Annotation& a, const Annotation& b) { return a.start < b.start; });
    });
}

bool TimelineModel::split()
{
    const double time = currentTime();
    // The split is tried on a copy first, so a time that cannot be split returns false without
    // making an edit step or losing the selection.
    CutList trial = edits().cuts;
    if (!trial.split(time))
        return false;
    change(QStringLiteral("Split Clip"), [time](EditState& edit) { edit.cuts.split(time); });
    setSelection(TimelineSelection::none());
    return true;
}

void TimelineModel::deleteSelection()
{
    const EditState& edit = edits();
    if (const std::optional<QUuid> clip = m_selection.clipId()) {
        if (edit.isLastRecordingClip(*clip)) {
            // This path returns with the selection kept, since the clip is still there until the
            // callback's owner acts.
            if (onDeleteRecording)
                onDeleteRecording(*clip);
            return;
        }
        if (edit.cuts.segments.size() > 1 && edit.cuts.outputRange(*clip))
            change(QStringLiteral("Delete Clip"), [id = *clip](EditState& e) { e.removeClip(id); });
    } else if (!m_selection.annotationIds().isEmpty()) {
        // Only the annotations still there count: none makes no step, which would drop the redo.
        QSet<QUuid> ids;
        for (const Annotation& annotation : edit.annotations) {
            if (m_selection.holdsAnnotation(annotation.id))
                ids.insert(annotation.id);
        }
        // The lambda holds the local set by reference, so the document must run the mutation
        // before change() returns.
        if (!ids.isEmpty())
            change(ids.size() == 1 ? QStringLiteral("Delete Annotation") : QStringLiteral("Delete Annotations"),
                [&ids](EditState& e) {
                    std::erase_if(e.annotations, [&](const Annotation& a) { return ids.contains(a.id); });
                });
    } else if (const std::optional<QUuid> zoom = m_selection.zoomId()) {
        const auto found = std::find_if(m_zoomSegments.begin(), m_zoomSegments.end(),
            [&](const ZoomSegment& segment) { return segment.id == *zoom; });
        // A copy is passed because removeZoom() reads the segment's id after its edit, and a
        // setZoomSegments() call made in response to that edit would replace the vector found
        // points into.
        if (found != m_zoomSegments.end())
            removeZoom(ZoomSegment(*found));
    } else if (const std::optional<QString> rowId = m_selection.audioRowId()) {
        const std::vector<AudioRow> rows = edit.audioRows(m_document->project());
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const AudioRow& r) { return r.id == *rowId; });
        if (row != rows.end())
            deleteAudio(*row);
    }
    setSelection(TimelineSelection::none());
}

std::vector<AudioRow> TimelineModel::audioRows() const
{
    return edits().audioRows(m_document->project());
}

void TimelineModel::setNarration(NarrationRecorder* recorder, double start)
{
    // Without this, setting the same recorder again would connect it twice and an earlier one
    // would keep reporting.
    if (m_narration)
        disconnect(m_narration, nullptr, this, nullptr);
    m_narration = recorder;
    m_narrationStart = start;
    if (recorder) {
        for (const auto signal :
            { &NarrationRecorder::phaseChanged, &NarrationRecorder::elapsedChanged, &NarrationRecorder::peaksChanged })
            connect(recorder, signal, this, &TimelineModel::narrationChanged);
    }
    // Emitted even for an unchanged recorder, because the start may differ.
    emit narrationChanged();
}

bool TimelineModel::takeRecording() const
{
    return m_narration && m_narration->phase().kind == NarrationRecorder::PhaseKind::recording;
}

void TimelineModel::performAudio(AudioCommand command)
{
    if (onAudio)
        onAudio(command);
}

void TimelineModel::toggleAudioMute(const AudioRow& row)
{
    change(row.isMuted ? QStringLiteral("Unmute Audio") : QStringLiteral("Mute Audio"),
        [&row](EditState& e) { e.toggleAudioMute(row); });
}

void TimelineModel::deleteAudio(const AudioRow& row)
{
    change(QStringLiteral("Delete Audio"), [kind = row.kind](EditState& e) {
        // Captured sound is flagged as removed in its channel's edit, while an added track is
        // erased from the list. The kind is copied into the lambda, but row itself is read again
        // after the edit, so the caller must keep it alive.
        if (const auto* capture = std::get_if<AudioRow::Capture>(&kind)) {
            AudioLaneLayout::channelEdit(e.audio, capture->channel).isRemoved = true;
        } else {
            const QUuid track = std::get<AudioRow::Added>(kind).trackId;
            std::erase_if(e.audio.added, [&](const AudioTrack& t) { return t.id == track; });
        }
    });
    if (m_selection.audioRowId() == row.id)
        setSelection(TimelineSelection::none());
}

void TimelineModel::switchChannel(CaptureChannel channel, bool on)
{
    change(on ? QStringLiteral("Unmute Audio") : QStringLiteral("Mute Audio"),
        [=](EditState& e) { AudioLaneLayout::switchChannel(e.audio, channel, on); });
}

void TimelineModel::setAudioCollapsed(bool collapsed)
{
    m_document->setAudioLanesCollapsed(collapsed);
}

void TimelineModel::removeZoom(const ZoomSegment& segment)
{
    // A removal is stored as a time span, not an id, and is matched by equal ends. The source
    // range is preferred, with the segment's own start and end as the fallback.
    const TimeRange span = segment.sourceRange.value_or(TimeRange { segment.start, segment.end });
    const RemovedZoom removal { span.lower, span.upper };
    const std::vector<RemovedZoom>& removed = edits().removedZooms;
    if (std::find(removed.begin(), removed.end(), removal) != removed.end()) {
        // Already removed (a plan not yet redrawn still shows it): nothing to act on, no step.
        if (m_selection.zoomId() == segment.id)
            setSelection(TimelineSelection::none());
        return;
    }
    change(QStringLiteral("Remove Zoom"), [removal](EditState& e) { e.removedZooms.push_back(removal); });
    if (m_selection.zoomId() == segment.id)
        setSelection(TimelineSelection::none());
}

void TimelineModel::setSpeed(double rate, std::optional<int> clipIndex)
{
    const std::optional<int> index = clipIndex ? clipIndex : speedTarget();
    const CutList& cuts = edits().cuts;
    if (!index || *index < 0 || *index >= int(cuts.segments.size()))
        return;

    // The playhead keeps its moment within the clip under it, wherever that clip's movie comes from: its time
    // into that clip's source is mapped back through the clip's new output span.
    const double time = currentTime();
    const std::optional<int> under = cuts.indexOfOutput(time);
    std::optional<double> sourceOffset;
    // This must be worked out before the edit, while the old starts and speeds can still be read.
    // With a clip starting at 4 s at speed 1 and the playhead at 10 s, the source offset is 6 s.
    if (under) {
        const double start = cuts.outputStarts()[size_t(*under)];
        const ClipSegment& clip = cuts.segments[size_t(*under)];
        sourceOffset = std::clamp(time - start, 0.0, clip.outputLength()) * clip.effectiveSpeed();
    }

    change(QStringLiteral("Change Speed"), [&](EditState& e) { e.setSpeed(*index, rate); });

    if (m_controller && under) {
        // The list is read afresh, and the old index is reused, which relies on setSpeed() keeping
        // the clips' number and order. Continuing the example at speed 2, the playhead goes to 4 +
        // 6 ÷ 2 = 7 s.
        const CutList& changed = edits().cuts;
        const ClipSegment& clip = changed.segments[size_t(*under)];
        const double moved = changed.outputStarts()[size_t(*under)] + *sourceOffset / clip.effectiveSpeed();
        // Changing a clip after the playhead's leaves the time as it was, so the playhead is not
        // placed again.
        if (moved != time)
            m_controller->placePlayhead(moved);
    }
}

void TimelineModel::seek(double time)
{
    if (m_controller)
        m_controller->seek(time);
}

void TimelineModel::setScrubbing(bool scrubbing)
{
    if (m_controller && m_controller->isScrubbing() != scrubbing)
        m_controller->setScrubbing(scrubbing);
}

void TimelineModel::scrubBy(double seconds)
{
    // Each step adds to the controller's current time, so a stream of small scroll steps
    // accumulates.
    if (m_controller)
        m_controller->scrub(m_controller->currentTime() + seconds);
}

void TimelineModel::clickAnnotation(const QUuid& id, bool shift)
{
    setSelection(shift ? m_selection.toggling(id) : TimelineSelection::annotation(id));
}

quint64 TimelineModel::engageAnnotation(const QUuid& id)
{
    // Dragging an annotation that is already selected keeps the whole selection; any other becomes
    // the sole one.
    if (!m_selection.holdsAnnotation(id))
        setSelection(TimelineSelection::annotation(id));
    return m_document->newGestureKey();
}

void TimelineModel::changeAnnotation(const QUuid& id, TimeSpan span, bool resize, quint64 gestureKey)
{
    const std::vector<Annotation>& annotations = edits().annotations;
    const auto found
        = std::find_if(annotations.begin(), annotations.end(), [&](const Annotation& a) { return a.id == id; });
    if (found == annotations.end())
        return;
    // The span is stored as given; limits and the least length come from TimelineLayout::moved()
    // and resized(). The list is not sorted again, so a moved annotation keeps its index.
    const size_t index = size_t(found - annotations.begin());
    change(
        resize ? QStringLiteral("Resize Annotation") : QStringLiteral("Move Annotation"),
        [index, span](EditState& e) {
            e.annotations[index].start = span.start;
            e.annotations[index].end = span.end;
        },
        gestureKey);
}

} // namespace tavrin
