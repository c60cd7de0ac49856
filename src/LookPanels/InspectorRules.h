#pragma once

#include "Project/RecordingProject.h"

#include <QString>

#include <vector>

namespace tavrin {

// The decisions of the editor's inspector apart from any widget: which sections and rows show for the project
// and the selection, the texts they count with, and the whole-look writes of its buttons.
namespace InspectorRules {

// What the annotation slot at the top holds: the multi-selection section whenever two or more annotations are
// selected (whatever single one is also named), else the single-annotation section when one is, else nothing.
enum class AnnotationSlot { none, single, multiple };
AnnotationSlot annotationSlot(int selectedCount, bool hasSelectedAnnotation);

// What the captions slot holds: the captions section when the editor can make captions (a project, its
// generator and an installed speech model), else the restyle-and-remove section while captions exist, else
// nothing.
enum class CaptionsSlot { none, restyle, section };
CaptionsSlot captionsSlot(bool canMakeCaptions, int captionCount);

// Which rows of the look show for these render settings and this capture.
struct Rows {
    bool titleBarPicker = false; // "Title bar": while a title bar is drawn
    bool pointer = false; // the "Cursor" section: not for an imported video
    bool cursorControls = false; // size, style, smoothing, clicks: while the pointer is shown
    bool importedZoomNotice = false; // "Auto-zoom and cursor" with its notice, in place of the zoom controls
    bool zoomControls = false; // style and its description: while zoom is on
    bool removedZoomsRow = false; // "n zooms removed" and "Restore": while zoom is on and some were removed
    bool noClicksNotice = false; // while zoom is on and the capture has no clicks
    bool camera = false; // the "Camera" section: only for a capture with a camera
    bool cameraControls = false; // while the bubble is shown

    bool operator==(const Rows&) const = default;
    static Rows of(const RenderSettings& render, const CaptureMetadata& metadata, size_t removedZoomCount);
};

// The recording's own width over height, for the aspect picker's first tile; 16 ÷ 9 when either side is 0.
double originalRatio(const QSizeF& pixelSize);

int captionCount(const std::vector<Annotation>& annotations);
// "1 zoom removed", "3 zooms removed".
QString removedZoomsText(size_t count);
// "1 subtitle", "2 subtitles".
QString subtitleCountText(int count);
// The description under the zoom style.
QString zoomStyleDescription(ZoomStyle style);
// "1×", "1.5×": the pointer sizes and the fixed "Default 2×".
QString sizeText(double scale);

// The backdrop choice shown for a backdrop (Annotation::backdropChoices): the first equal one, and the choice of
// no backdrop for a colour that matches none.
int backdropChoiceIndex(const std::optional<OrvelColor>& backdrop);

// The "Window title bar" switch: on draws a light bar, off none.
RenderSettings withTitleBar(RenderSettings render, bool on);
// "No background or padding": no background, padding, corners or shadow and no title bar, every other field kept.
RenderSettings withoutBackgroundOrPadding(RenderSettings render);
// The annotations without any caption, ordered by start (equal starts keep their order).
std::vector<Annotation> withoutCaptions(const std::vector<Annotation>& annotations);

} // namespace InspectorRules

} // namespace tavrin
