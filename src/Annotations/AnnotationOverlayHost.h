#pragma once

#include "Project/Annotation.h"
#include "Timeline/TimelineSelection.h"

#include <QString>

#include <functional>
#include <vector>

namespace tavrin {

class ProjectDocument;
class TimelineModel;

// The values the annotation overlay works on but does not own: the annotation list and the one selection of the
// window that hosts it, read and written back whole. Every write of the list names the gesture it belongs to
// (its undo action and a key fresh for each gesture), so that the host can make one undo step of a whole drag,
// drawing or typing session while every write stays live.
struct AnnotationOverlayHost {
    std::function<const std::vector<Annotation>&()> annotations;
    std::function<void(std::vector<Annotation> list, const QString& actionName, quint64 gestureKey)> setAnnotations;
    std::function<TimelineSelection()> selection;
    std::function<void(const TimelineSelection&)> setSelection;
    std::function<quint64()> newGestureKey;

    // The video editor's values: the document's edit (each gesture one undo step through
    // ProjectDocument::changeEdits) and the timeline's selection. Both must outlive the host.
    static AnnotationOverlayHost forEditor(ProjectDocument& document, TimelineModel& timeline);
};

} // namespace tavrin
