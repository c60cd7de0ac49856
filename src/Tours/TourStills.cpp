#include "Tours/TourStills.h"

#include "Render/StillRenderer.h"
#include "Tours/ScreenshotTour.h"
#include "Tours/TourError.h"
#include "Tours/TourWaits.h"

namespace tavrin::TourStills {

namespace {

// The frame of `project` at `time`, 1080 pixels high.
QImage frame(const ScreenshotTour::Run& run, const RecordingProject& project, double time, const QString& name)
{
    const StillRenderer::Frame rendered
        = TourWaits::result(StillRenderer::render(project, run.compositor, time, 1080));
    QImage image = rendered.image();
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
    raw.edits.annotations.clear();

    struct Still {
        const char* name;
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

} // namespace tavrin::TourStills
