#pragma once

#include "Project/Annotation.h"
#include "Project/RenderSettings.h"
#include "Screenshots/CanvasExportInfo.h"
#include "Screenshots/CanvasImage.h"
#include "Support/ReferenceDate.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

// How the visible pictures of a canvas are placed: where the user put them, or laid out in a row, a column or a
// grid.
enum class CanvasArrangement { free, row, column, grid };
// The shape of a canvas's picture: the content's own, 16:9, 4:3, 1:1, 9:16, 4:5.
enum class CanvasSizePreset { fit, wide, classic, square, vertical, portrait };

inline constexpr RawValues<CanvasArrangement, 4> canvasArrangementValues { { "free", "row", "column", "grid" } };
inline constexpr RawValues<CanvasSizePreset, 6> canvasSizePresetValues { { "fit", "wide", "classic", "square",
    "vertical", "portrait" } };
constexpr const auto& rawValues(CanvasArrangement) { return canvasArrangementValues; }
constexpr const auto& rawValues(CanvasSizePreset) { return canvasSizePresetValues; }

// What a read of a canvas file left out: the pictures and annotations that did not read, and those past the
// bounds of a canvas (after the first ScreenshotCanvas::maxImages pictures or maxAnnotations annotations).
struct CanvasLeftOut {
    int unreadableImages = 0;
    int unreadableAnnotations = 0;
    int imagesPastBounds = 0;
    int annotationsPastBounds = 0;

    // Why each unreadable one did not read, for the log of whoever opens the canvas (a read only to list it says
    // nothing): "The key “id” is missing at images[1].". Not part of the comparison.
    QStringList reasons;

    bool any() const { return unreadableImages + unreadableAnnotations + imagesPastBounds + annotationsPastBounds > 0; }
    // For the user, one sentence for each kind present: "2 pictures and 1 annotation could not be read." and
    // "20 pictures were more than a canvas holds (100 pictures and 500 annotations)."; empty when nothing was
    // left out.
    QString sentences() const;
    bool operator==(const CanvasLeftOut& other) const
    {
        return unreadableImages == other.unreadableImages && unreadableAnnotations == other.unreadableAnnotations
            && imagesPastBounds == other.imagesPastBounds && annotationsPastBounds == other.annotationsPastBounds;
    }
};

// The screenshot document: pictures laid out on a plane of canvas pixels (x right, y down), the canvas's own
// look, annotations above the pictures, blur regions and numbered steps. A plain value, stored as canvas.json in
// its folder of the screenshot library next to the assets folder that holds the picture files.
//
// Annotations use unit coordinates of `annotationSpace`: the unit point (u, v) lies at (left + u × width,
// top + v × height), and annotation sizes are in units of annotationSpace.width / 5.
struct ScreenshotCanvas {
    // What one canvas holds at most, so that drawing it and saving it stay quick: far more than a real canvas
    // uses. Of a canvas.json with more (earlier versions wrote such), the first ones are read.
    static constexpr qsizetype maxImages = 100;
    static constexpr qsizetype maxAnnotations = 500;

    QUuid id = QUuid::createUuid();
    std::optional<QString> title;
    ReferenceDate created = ReferenceDate::now();
    ReferenceDate modified = ReferenceDate::now();
    std::vector<CanvasImage> images; // stacking order: the last is drawn on top
    CanvasArrangement arrangement = CanvasArrangement::free;
    double spacing = 0.04; // the arrangement's gap, a fraction of the largest visible picture's longer side
    CanvasSizePreset sizePreset = CanvasSizePreset::fit;
    RenderSettings render = newCanvasRender();
    std::vector<Annotation> annotations;
    QRectF annotationSpace = defaultAnnotationSpace();
    std::set<QUuid> blurRegions; // annotations that blur the pictures beneath them instead of being drawn
    std::map<QUuid, int> steps;  // the number each numbered-step annotation shows
    bool isEdited = false;       // changed beyond placing the first picture
    std::optional<CanvasExportInfo> exportInfo;

    // The look of a new canvas: the project default with a smaller padding and corner radius, and without the
    // pointer, camera, zoom and title bar a recording has.
    static RenderSettings newCanvasRender();
    static QRectF defaultAnnotationSpace() { return { -1600, -1000, 4800, 3000 }; }

    // The title, or "Screenshot 2025-03-14 at 09.26.53" from the creation date in local time.
    QString name() const;
    std::vector<CanvasImage> visibleImages() const;
    // "Image n": n from the number of pictures plus one, skipping names already taken.
    QString nextImageName() const;
    // The arrangement's gap in canvas pixels; 40 with the default spacing and no visible picture.
    double spacingPixels() const;

    // Appends the picture and places it: centred on `centre` when given, else 18 % of the last visible picture's
    // extent right of and below it, else at the origin. The first visible picture of a canvas without annotations
    // sets the annotation space to a square of three times its longer side around it. Ends by arranging.
    void add(CanvasImage image, std::optional<QPointF> centre = std::nullopt);

    // The union of the visible pictures' frames (their cropped parts); nothing when none is visible.
    std::optional<QRectF> contentBounds() const;
    // Places the visible pictures again as `arrangement` says, keeping the group's top-left corner; hidden
    // pictures keep their frames. Free arrangement, or no visible picture: nothing changes.
    void applyArrangement();
    // What the canvas must show: the visible pictures (the one named by `showingUncropped`, being cropped, as its
    // whole picture) and what every annotation but a blur region covers, with (0, 0, 1600, 1000) when there are
    // annotations but no visible picture. Nothing without visible pictures and annotations.
    std::optional<QRectF> extent(std::optional<QUuid> showingUncropped = std::nullopt) const;
    // The rectangle an annotation of this canvas covers when drawn, in canvas pixels; text measured in the font
    // and line setting the annotation renderer draws it with (a text too long for it to draw as an empty one).
    QRectF reach(const Annotation& annotation) const;
    // The font size of a text annotation in canvas pixels: its size in units of annotationSpace.width / 5, at
    // least 4.
    double textFontSize(const Annotation& annotation) const;
    // The width a text annotation's lines wrap within, canvas pixels: 0.82 of the visible pictures' width (of
    // 1600 without one), and at least four times its font size. The reach measures with it and the scene draws
    // with it, so a drawn caption never runs past its reach.
    double textWrapWidth(const Annotation& annotation) const;

    bool operator==(const ScreenshotCanvas& other) const;

    // Every key may be missing or null and then takes the new-canvas value ("modified" the "created" read);
    // a present value of the wrong type or an unknown enumeration string fails the whole read. A picture or
    // annotation that does not read is left out (logged), and so is every one past maxImages pictures or
    // maxAnnotations annotations: the rest of the canvas reads. leftOut counts what was left out.
    static ScreenshotCanvas read(const JsonReader& reader, CanvasLeftOut& leftOut);
    // read(), what was left out not counted.
    static ScreenshotCanvas fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The union of the rectangles as the canvas geometry means it: every rectangle counts, even one without area
// (QRectF::united skips those). Nothing for no rectangle.
std::optional<QRectF> unionOf(const std::vector<QRectF>& rects);
// The smallest rectangle with whole-number edges that contains r (left and top down, right and bottom up).
QRectF integral(const QRectF& r);

} // namespace tavrin
