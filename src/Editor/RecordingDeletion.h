#pragma once

#include "Zoom/ZoomSegment.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavrin {

struct EditState;

// What deleting the recording clip at the base of a project takes with it: the automatic zooms over the clip,
// the annotations that go with it, and its subtitles.
struct RecordingDeletion {
    QUuid clip;
    int zooms = 0;
    int annotations = 0;
    int subtitles = 0;

    bool operator==(const RecordingDeletion&) const = default;

    // For the clip of the edit, with the zoom segments the timeline shows (in output time): a zoom counts when
    // it overlaps the clip's output span (one that only touches it does not); the annotations are those
    // EditState::dependents names, split into subtitles and the rest. Absent when the clip is not in the cut list.
    static std::optional<RecordingDeletion> of(
        const EditState& edits, const QUuid& clip, const std::vector<ZoomSegment>& segments);

    // The phrases for the counts above zero, in order: "1 zoom" / "2 zooms", "1 annotation" / "3 annotations",
    // "subtitles".
    QStringList parts() const;
    // One phrase alone; more joined with ", " and " and " before the last; with bold each is wrapped in "**".
    static QString list(const QStringList& parts, bool bold);
    // The notice after the deletion: "Recording deleted", or "Recording deleted, with " and the list.
    QString deletedTitle() const;
    // The confirmation's second line as Markdown: "It's the base of this project", then ", so its " and the bold
    // list with " is" (one zoom or one annotation alone) or " are" and " deleted too", then ". You can undo with
    // Ctrl+Z.".
    QString explanation() const;
};

} // namespace tavrin
