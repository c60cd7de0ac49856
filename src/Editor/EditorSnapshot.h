#pragma once

#include "Project/AnnotationKind.h"
#include "Timeline/TimelineSelection.h"

#include <QImage>

#include <memory>
#include <optional>

namespace tavrin {

class Compositor;
class PreviewController;
struct RecordingProject;

// An editor frozen in one state, for pictures of the editor drawn offscreen: the preview's controller (already
// seeked where the picture shows it), the still the stage shows in place of the live preview, the selection and
// the armed drawing tool. An editor made with a snapshot starts with that controller, so it shows its timeline
// and tool strip at once and never prepares a preview of its own.
struct EditorSnapshot {
    std::unique_ptr<PreviewController> controller;
    QImage frame;
    TimelineSelection selection;
    std::optional<AnnotationKind> tool;

    // A controller playing `project` as an editor's preview does (the cut composition, its audio mix and the
    // camera, without looping, not muted), made on the calling thread. A mix or a camera that cannot be made is
    // left out; the composition's errors are thrown.
    static std::unique_ptr<PreviewController> controllerFor(
        const RecordingProject& project, const std::shared_ptr<Compositor>& compositor);
};

} // namespace tavrin
