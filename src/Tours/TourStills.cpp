/*
 * Renders chosen moments of the tour's staged project to images, first as plain stills and then as
 * the picture inside offscreen editors. Both passes walk a fixed table of name, project and time,
 * and get each picture from the same helper, which waits for the renderer. An exception ends the
 * pass at that entry, so later entries are not drawn.
 */
#include "Tours/TourStills.h"

#include "Editor/EditorModel.h"
#include "Editor/EditorSnapshot.h"
#include "Editor/EditorView.h"
#include "LookPanels/AnnotationSection.h"
#include "LookPanels/Inspector.h"
#include "Playback/PreviewController.h"
#include "Project/ProjectDocument.h"
#include "Render/StillRenderer.h"
#include "Tours/ScreenshotTour.h"
#include "Tours/TourError.h"
#include "Tours/TourWaits.h"

#include <QVBoxLayout>

namespace tavrin::TourStills {

namespace {

// The frame of `project` at `time`, 1080 pixels high.
QImage frame(const ScreenshotTour::Run& run, const RecordingProject& project, double time, const QString& name)
{
    // The event loop turns during this wait, so other main-thread work can run before the image is
    // back. A failed render is rethrown here.
    const StillRenderer::Frame rendered
        = TourWaits::result(StillRenderer::render(project, run.compositor, time, 1080));
    QImage image = rendered.image();
    // A render can finish without throwing and still give an empty image; the name in the error
    // tells which entry failed.
    if (image.isNull())
        throw TourError(QStringLiteral("could not render ") + name);
    return image;
}

} // namespace

void outputStills(ScreenshotTour::Run& run)
{
    RecordingProject vertical = run.project;
    vertical.render.aspect = AspectPreset::vertical;
    RecordingProject watermark = run.project;
    watermark.render.branding.watermark.enabled = true;
    RecordingProject raw = run.project;
    raw.render = RenderSettings::plain();
    // Annotations belong to the edits, not to the render settings, so the plain look above leaves
    // them in place and they are cleared separately.
    raw.edits.annotations.clear();

    struct Still {
        const char* name;
        // A reference, so the changed copies must be locals that outlive the table.
        const RecordingProject& project;
        double time;
    };
    const Still stills[] = {
        { "output-zoomed", run.project, 5.0 },
        { "output-wide", run.project, 0.4 },
        { "output-vertical", vertical, 5.0 },
        { "output-watermark", watermark, 1.0 },
        { "output-raw", raw, 5.0 },
    };
    for (const Still& still : stills) {
        const QString name = QLatin1String(still.name);
        const QImage image = frame(run, still.project, still.time, name);
        TourLog::writePNG(image, run.file(name + QStringLiteral(".png")));
        run.log.note(QStringLiteral("  ✓ %1.png  %2x%3").arg(name).arg(image.width()).arg(image.height()));
    }
}

void editorShots(ScreenshotTour::Run& run)
{
    RecordingProject watermark = run.project;
    watermark.render.branding.watermark.enabled = true;
    struct Shot {
        const char* name;
        const RecordingProject& project;
        double time;
        TimelineSelection selection;
        std::optional<AnnotationKind> tool;
    };
    const Shot shots[] = {
        { "editor", run.project, 5.0, TimelineSelection::annotation(run.staged.arrow), std::nullopt },
        { "editor-drawing", run.project, 2.6, TimelineSelection::none(), AnnotationKind::rectangle },
        { "editor-caption", run.project, 5.4, TimelineSelection::annotation(run.staged.caption), std::nullopt },
        { "editor-watermark", watermark, 1.2, TimelineSelection::none(), std::nullopt },
    };
    for (const Shot& shot : shots) {
        const QString name = QLatin1String(shot.name);
        // The controller is made first, then the still, both from the same project; seeking to the
        // still's own time keeps the playhead in step with the picture.
        EditorSnapshot snapshot { EditorSnapshot::controllerFor(shot.project, run.compositor),
            frame(run, shot.project, shot.time, name), shot.selection, shot.tool };
        snapshot.controller->seek(shot.time);
        // A document without a window, clean from the start: nothing is autosaved.
        ProjectDocument document(shot.project, ScreenshotTour::documentServices());
        // The snapshot is moved away here, so the code below reads the selection from the shot
        // instead.
        EditorModel model(&document, run.compositor, run.app.preferences, std::move(snapshot));
        auto* view = new EditorView(&model, run.app.preferences, [](bool) { });
        Inspector::Hooks hooks;
        hooks.annotationSection = editorAnnotationSections(document, *model.timeline());
        auto* inspector = new Inspector(&document, std::move(hooks), view->inspectorPane());
        // The inspector is given the document and not the model, so the shot's selection has to be
        // handed to it separately.
        inspector->setSelection(int(shot.selection.annotationIds().size()), shot.selection.soleAnnotation().has_value());
        auto* fill = new QVBoxLayout(view->inspectorPane());
        // A layout otherwise takes its margins from the style, which would inset the inspector
        // from the pane's edges.
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(inspector);
        PreviewHost host;
        host.size = QSize(1440, 860);
        ScreenshotTour::render(view, name, false, run.output, host);
    }
}

} // namespace tavrin::TourStills
