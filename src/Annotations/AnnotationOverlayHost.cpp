/*
 * Binds the overlay's callbacks to the video editor by capturing the document and the timeline by
 * reference, so that each call reads or writes their current state and the host keeps no copy.
 */
#include "Annotations/AnnotationOverlayHost.h"

#include "Project/ProjectDocument.h"
#include "Timeline/TimelineModel.h"

namespace tavrin {

AnnotationOverlayHost AnnotationOverlayHost::forEditor(ProjectDocument& document, TimelineModel& timeline)
{
    AnnotationOverlayHost host;
    host.annotations = [&document]() -> const std::vector<Annotation>& {
        return document.project().edits.annotations;
    };
    host.setAnnotations = [&document](std::vector<Annotation> list, const QString& actionName, quint64 gestureKey) {
        // The list is captured by reference and moved from, so the change function must run during
        // this call, and only once.
        document.changeEdits(
            actionName, [&list](EditState& edit) { edit.annotations = std::move(list); }, gestureKey);
    };
    host.selection = [&timeline] { return timeline.selection(); };
    host.setSelection = [&timeline](const TimelineSelection& selection) { timeline.setSelection(selection); };
    host.newGestureKey = [&document] { return document.newGestureKey(); };
    return host;
}

} // namespace tavrin
