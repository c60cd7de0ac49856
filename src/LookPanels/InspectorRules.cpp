/*
 * Pure functions that decide what the inspector shows and compute the values its buttons write.
 * They take the project's data as arguments and return new values, touching neither widgets nor
 * the document, so the caller has to store each result. The decisions are recomputed from scratch
 * on each call and depend on no earlier one.
 */
#include "LookPanels/InspectorRules.h"

#include <algorithm>

namespace tavrin::InspectorRules {

// The count is tested first, so two or more selected give multiple whatever the flag says. One
// selected without the flag gives none.
AnnotationSlot annotationSlot(int selectedCount, bool hasSelectedAnnotation)
{
    if (selectedCount >= 2)
        return AnnotationSlot::multiple;
    return hasSelectedAnnotation ? AnnotationSlot::single : AnnotationSlot::none;
}

CaptionsSlot captionsSlot(bool canMakeCaptions, int captionCount)
{
    if (canMakeCaptions)
        return CaptionsSlot::section;
    return captionCount >= 1 ? CaptionsSlot::restyle : CaptionsSlot::none;
}

Rows Rows::of(const RenderSettings& render, const CaptureMetadata& metadata, size_t removedZoomCount)
{
    const bool imported = metadata.importedFrom.has_value();
    // An import overrides the stored setting: zoom.enabled may still be true, yet no zoom row is
    // shown.
    const bool zoomOn = !imported && render.zoom.enabled;
    Rows rows;
    rows.titleBarPicker = render.titleBar != TitleBarStyle::none;
    rows.pointer = !imported;
    rows.cursorControls = rows.pointer && render.cursor.enabled;
    rows.importedZoomNotice = imported;
    rows.zoomControls = zoomOn;
    rows.removedZoomsRow = zoomOn && removedZoomCount > 0;
    rows.noClicksNotice = zoomOn && !metadata.hasClickEvents;
    rows.camera = metadata.hasCamera;
    rows.cameraControls = rows.camera && render.camera.enabled;
    return rows;
}

double originalRatio(const QSizeF& pixelSize)
{
    // A size with a zero or negative side falls back to 16:9, which also avoids dividing by zero;
    // 1920 x 1080 gives about 1.78.
    if (pixelSize.width() > 0 && pixelSize.height() > 0)
        return pixelSize.width() / pixelSize.height();
    return 16.0 / 9.0;
}

int captionCount(const std::vector<Annotation>& annotations)
{
    return int(std::count_if(annotations.begin(), annotations.end(), [](const Annotation& a) { return a.isSubtitle; }));
}

QString removedZoomsText(size_t count)
{
    return QStringLiteral("%1 zoom%2 removed").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString subtitleCountText(int count)
{
    return QStringLiteral("%1 subtitle%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString zoomStyleDescription(ZoomStyle style)
{
    switch (style) {
    case ZoomStyle::subtle:
        return QStringLiteral("Barely there. Good for dense UI.");
    case ZoomStyle::standard:
        return QStringLiteral("The one you want.");
    case ZoomStyle::dramatic:
        return QStringLiteral("Punches in hard. Good for demos.");
    }
    // Reached only for a value outside the three enumerators, which yields an empty text.
    return {};
}

QString sizeText(double scale)
{
    // %g drops trailing zeros, so 2.0 becomes "2×" and 1.5 stays "1.5×".
    return QString::asprintf("%g×", scale);
}

int backdropChoiceIndex(const std::optional<OrvelColor>& backdrop)
{
    const auto& choices = Annotation::backdropChoices;
    // An exact match comes first. A colour that is not among the choices falls back to the choice
    // without a colour, and -1 remains only if there is none.
    auto found = std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.color == backdrop; });
    if (found == choices.end())
        found = std::find_if(choices.begin(), choices.end(), [](const auto& c) { return !c.color; });
    return found == choices.end() ? -1 : int(found - choices.begin());
}

RenderSettings withTitleBar(RenderSettings render, bool on)
{
    render.titleBar = on ? TitleBarStyle::light : TitleBarStyle::none;
    return render;
}

RenderSettings withoutBackgroundOrPadding(RenderSettings render)
{
    // The shadow's radius and offset are cleared along with its opacity, so raising the Shadow
    // slider afterwards changes the opacity alone.
    render.background = BackgroundStyle::None {};
    render.padding = 0;
    render.cornerRadius = 0;
    render.shadow.opacity = 0;
    render.shadow.radius = 0;
    render.shadow.offsetY = 0;
    render.titleBar = TitleBarStyle::none;
    return render;
}

std::vector<Annotation> withoutCaptions(const std::vector<Annotation>& annotations)
{
    std::vector<Annotation> kept;
    std::copy_if(annotations.begin(), annotations.end(), std::back_inserter(kept),
        [](const Annotation& a) { return !a.isSubtitle; });
    // The result is ordered by start time, and the stable sort keeps annotations with equal starts
    // in their previous order.
    std::stable_sort(
        kept.begin(), kept.end(), [](const Annotation& a, const Annotation& b) { return a.start < b.start; });
    return kept;
}

} // namespace tavrin::InspectorRules
