#include "Tours/TourComponents.h"

#include "CaptureBar/BarPlacement.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarModel.h"
#include "CaptureBar/CaptureBarView.h"
#include "Editor/EditorSnapshot.h"
#include "Editor/EditorView.h"
#include "ExportDialog/QuickExportModel.h"
#include "ExportDialog/QuickExportWidget.h"
#include "GifSearch/GifPicker.h"
#include "GifSearch/GifThumbnailCache.h"
#include "LookPanels/LogoPanel.h"
#include "LookPanels/WatermarkPanel.h"
#include "MenuPanel/RecoveryBanner.h"
#include "Platform/X11/ScreenCaptureAccess.h"
#include "Playback/PreviewController.h"
#include "Project/AutosaveRecord.h"
#include "Project/ProjectDocument.h"
#include "Render/RenderScene.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/AppPaths.h"
#include "Timeline/TimelineModel.h"
#include "Timeline/TimelineView.h"
#include "Timeline/ToolStripModel.h"
#include "ToolStrip/ToolStrip.h"
#include "Tours/ScreenshotTour.h"
#include "Tours/TourWaits.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGraphicsEffect>

namespace tavrin::TourComponents {

namespace {

void floating(QWidget* view, const char* stem, const ScreenshotTour::Run& run)
{
    ScreenshotTour::render(view, QLatin1String(stem), true, run.output);
}

void docked(QWidget* view, const char* stem, const ScreenshotTour::Run& run, const PreviewHost& host = {})
{
    ScreenshotTour::render(view, QLatin1String(stem), false, run.output, host);
}

// A panel that is on shows its controls at full opacity, so their fading effect changes nothing; QWidget's render()
// would draw a child with an effect offset from its place, so the effect is left out of the picture.
void drawableControls(BrandingPanel& panel)
{
    if (QGraphicsEffect* effect = panel.controls()->graphicsEffect(); effect && panel.controls()->isEnabled())
        effect->setEnabled(false);
}

void recorderBar(ScreenshotTour::Run& run)
{
    Preferences& preferences = run.app.preferences;
    CaptureBarController controller(run.app.model, preferences, {});
    const ScreenAccess screen { PermissionChecklist::screenRecordingAtLaunch(),
        [] { return screenCaptureAccess().reason; } };
    auto* model = new CaptureBarModel(run.app.model, preferences, screen);
    auto* view = new CaptureBarView(*model, controller, BarPlacement::barWidth(BarPlacement::pictureScreenWidth));
    model->setParent(view);
    view->setFixedSize(view->preferredSize());
    floating(view, "recorder-bar", run);
}

void quickExport(ScreenshotTour::Run& run)
{
    QuickExportModel model(run.project, run.compositor, run.app.preferences);
    // 80 checks 50 ms apart; a poster that never comes is left out of the pictures.
    TourWaits::poll([&] { return !model.posterImage().isNull(); }, 80, 0.05);
    floating(new QuickExportWidget(model, false, true, {}), "quick-export", run);
    auto* hovered = new QuickExportWidget(model, false, true, {});
    hovered->setHovering(true);
    // The controls fade in; the picture shows them once they are there.
    TourWaits::poll([&] { return hovered->controlsOpacity() >= 1; }, 40, 0.02);
    floating(hovered, "quick-export-hover", run);
}

// The first page of trending GIFs, at most gifCount of them, their thumbnails loaded; empty when the service fails.
std::vector<GifResult> trendingWithThumbnails(const GifServiceConnection& gifs)
{
    GifSearch client(gifs);
    std::vector<GifResult> results;
    try {
        results = TourWaits::result(client.request(GifKind::gifs, QStringLiteral("trending"), std::nullopt, 1)).results;
    } catch (const std::exception&) {
        return {};
    }
    if (results.size() > size_t(gifCount))
        results.resize(size_t(gifCount));
    // One at a time, so the picker draws pictures instead of placeholders; a thumbnail that fails stays a
    // placeholder.
    for (const GifResult& result : results) {
        try {
            TourWaits::result(GifThumbnailCache::shared().fetch(result.previewURL, client));
        } catch (const std::exception&) {
        }
    }
    return results;
}

} // namespace

GifPicker* gifPicker(const GifServiceConnection& gifs)
{
    return new GifPicker(gifs, [](const ImportedImage&) { }, trendingWithThumbnails(gifs));
}

void write(ScreenshotTour::Run& run, const GifServiceConnection& gifs)
{
    const std::unique_ptr<PreviewController> preview = EditorSnapshot::controllerFor(run.project, run.compositor);
    preview->seek(5.0);
    ProjectDocument document(run.project, ScreenshotTour::documentServices());
    TimelineModel timeline(&document, preview.get());
    timeline.setSelection(TimelineSelection::none());
    timeline.setShortcutsActive(true);
    timeline.setZoomSegments(preview->scene().zoomTrack.segments);

    PreviewHost wide;
    wide.width = 1100;
    docked(new TimelineView(&timeline), "timeline", run, wide);

    auto* tools = new ToolStripModel(&timeline);
    tools->setDrawingTool(AnnotationKind::arrow);
    auto* strip = new ToolStrip(tools, &document, AppPaths::support(), gifs, {});
    tools->setParent(strip);
    strip->setShortcutsActive(true);
    PreviewHost tall;
    // As wide as the editor's pane for it, whose width the strip's own hint leaves to the pane.
    tall.size = QSize(EditorView::kToolStripWidth, 470);
    docked(strip, "tool-strip", run, tall);

    auto* logo = new LogoPanel;
    logo->setBranding(run.project.render.branding);
    drawableControls(*logo);
    docked(logo, "logo-panel", run);
    BrandingSettings watermarked = run.project.render.branding;
    watermarked.watermark.enabled = true;
    auto* watermark = new WatermarkPanel;
    watermark->setBranding(watermarked);
    drawableControls(*watermark);
    docked(watermark, "watermark-panel", run);

    docked(gifPicker(gifs), "gif-picker", run);

    recorderBar(run);
    quickExport(run);

    AutosaveRecord record;
    record.projectPath = run.project.url;
    record.name = QFileInfo(run.project.url).completeBaseName();
    record.savedAt = QDateTime::currentDateTime().addSecs(-240);
    record.render = run.project.render;
    record.edits = run.project.edits;
    floating(new RecoveryBanner(record, QDateTime::currentDateTime()), "recovery-banner", run);
}

} // namespace tavrin::TourComponents
