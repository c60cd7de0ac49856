/*
 * Draws the demo logo and dresses a project held in memory for the tour's pictures. writeLogo()
 * renders logo() and saves it; the path it returns can be given to stage(), which stores it in the
 * look without opening the file. stage() replaces the render settings and the annotations whole
 * but edits the cut list in place.
 */
#include "Tours/TourStaging.h"

#include "Project/GradientPreset.h"
#include "Tours/DemoDashboardScene.h"
#include "Tours/TourError.h"
#include "Tours/TourLog.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <algorithm>

namespace tavrin::TourStaging {

namespace {

constexpr int logoWidth = 360;
constexpr int logoHeight = 104;

// A rectangle given with its origin at the bottom left of the logo, as the logo's drawing is laid out, turned
// into the painter's top-left coordinates.
QRectF fromBottom(double x, double y, double width, double height)
{
    // Flips the y axis: the white dot, 37 above the bottom and 30 high, gets its top at 104 - 37 -
    // 30 = 37.
    return { x, logoHeight - y - height, width, height };
}

const OrvelColor tourRed { 1, 59.0 / 255.0, 48.0 / 255.0, 1 };

// An annotation of the tour's; its text, backdrop, anchor and every flag keep Annotation's defaults ("Text", the
// 62 % black box, top, not free, not a subtitle, not filled, anchored to the content).
Annotation annotation(AnnotationKind kind, double start, double end, QPointF from, QPointF to, double size)
{
    Annotation made;
    made.kind = kind;
    made.start = start;
    made.end = end;
    made.from = from;
    made.to = to;
    made.size = size;
    made.color = kind == AnnotationKind::text ? OrvelColor { 1, 1, 1, 1 } : tourRed;
    return made;
}

} // namespace

QString demoFolder()
{
    // Only builds the path; the folder must exist before writeLogo() writes into it, as writePNG()
    // throws on a missing one.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Tavrin/Demo"));
}

QImage logo()
{
    QImage image(logoWidth, logoHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // 72 dots per inch: the text's point size is its size in pixels.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.92f));
    painter.drawRoundedRect(fromBottom(0, 0, 360, 104), 26, 26);
    painter.setBrush(QColor::fromRgbF(0.36f, 0.30f, 0.95f, 1));
    painter.drawRoundedRect(fromBottom(20, 20, 64, 64), 18, 18);
    painter.setBrush(Qt::white);
    painter.drawEllipse(fromBottom(37, 37, 30, 30));
    painter.setFont(DemoDashboardScene::font(50, DemoDashboardScene::Weight::bold));
    // Text takes its colour from the pen, so the NoPen that kept outlines off the shapes is
    // replaced here.
    painter.setPen(QColor::fromRgbF(0.09f, 0.10f, 0.16f, 1));
    // The baseline starts 34 pixels above the bottom edge.
    painter.drawText(QPointF(104, logoHeight - 34), QStringLiteral("Acme"));
    painter.end();
    return image;
}

QString writeLogo(const QString& path)
{
    const QImage image = logo();
    if (image.isNull())
        throw TourError(QStringLiteral("cannot draw the logo"));
    TourLog::writePNG(image, path);
    return path;
}

Staged stage(RecordingProject& project, const QString& logoPath)
{
    RenderSettings look = RenderSettings::defaultSettings();
    const std::vector<GradientPreset>& presets = GradientPreset::all();
    const auto ember = std::find_if(
        presets.begin(), presets.end(), [](const GradientPreset& preset) { return preset.id == u"ember"; });
    // Without ember the second preset is used, and with fewer than two presets the default
    // background stays.
    if (ember != presets.end())
        look.background = BackgroundStyle::Gradient { *ember };
    else if (presets.size() > 1)
        look.background = BackgroundStyle::Gradient { presets[1] };
    look.branding.logoPath = logoPath;
    look.branding.logo.enabled = true;
    look.branding.logo.anchor = TextAnchor::bottomTrailing;
    look.branding.logo.size = 0.06;
    // Pattern and opacity are set although the watermark is off, because TourLiveWindows::run()
    // later flips only its enabled flag.
    look.branding.watermark.pattern = WatermarkPattern::diagonal;
    look.branding.watermark.opacity = 0.1;
    look.branding.watermark.enabled = false;
    project.render = look;

    // The times fit the moments TourLiveWindows::run() seeks to: 2.6 s falls within the rectangle
    // alone (2.2 to 4.2), 5.0 s within both arrow and caption.
    const Annotation rectangle = annotation(AnnotationKind::rectangle, 2.2, 4.2, { 0.2, 0.105 },
        { 0.3953125, 0.265 }, 0.007);
    const Annotation arrow = annotation(AnnotationKind::arrow, 4.3, 6.4, { 0.6484375, 0.3125 },
        { 0.7734375, 0.1625 }, 0.03);
    Annotation caption = annotation(AnnotationKind::text, 4.4, 6.6, { 0.3, 0.34 }, { 0.62, 0.6 }, 0.055);
    caption.text = QStringLiteral("Export any report in one click");
    caption.anchor = TextAnchor::bottom;
    std::vector<Annotation> annotations { rectangle, arrow, caption };
    std::stable_sort(annotations.begin(), annotations.end(),
        [](const Annotation& a, const Annotation& b) { return a.start < b.start; });
    project.edits.annotations = std::move(annotations);

    // The split at 6.8 comes after the last annotation ends at 6.6. Its result is ignored because
    // the clip count decides: with a single clip, no speed is changed.
    CutList& cuts = project.edits.cuts;
    (void)cuts.split(6.8);
    if (cuts.segments.size() >= 2)
        cuts.segments[1].speed = 2.0;
    return { arrow.id, caption.id };
}

} // namespace tavrin::TourStaging
