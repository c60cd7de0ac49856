#pragma once

#include "Project/AnnotationKind.h"
#include "Project/OrvelColor.h"
#include "Project/TextAnchor.h"
#include "Support/Json.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace tavrin {

// One timed overlay of the output: text (captions included), rectangle, ellipse, arrow, freehand stroke or
// image. Times are output seconds. Positions are unit coordinates, (0, 0) top-left and (1, 1) bottom-right,
// of the recorded picture when anchoredToContent, else of the output frame. The member initializers are the
// defaults of a new annotation.
struct Annotation {
    QUuid id = QUuid::createUuid();
    AnnotationKind kind = AnnotationKind::text;
    double start = 0;
    double end = 0;
    OrvelColor color{1, 1, 1, 1}; // text colour, or line and fill colour
    QString text = QStringLiteral("Text");
    // Text only: the rounded box behind the text; absent draws the text with a soft shadow instead.
    std::optional<OrvelColor> backdrop = OrvelColor{0, 0, 0, 0.62};
    TextAnchor anchor = TextAnchor::top;
    bool placedFreely = false; // text centred on `from` instead of placed at `anchor`
    bool isSubtitle = false;   // a caption made by the subtitle generator
    double size = 0.055;       // font size or line width, as a fraction of the output height
    QPointF from{0.3, 0.34};   // one corner, the arrow's tail, a freehand box's top-left, a free text's centre
    QPointF to{0.62, 0.6};     // the opposite corner, the arrow's head, a freehand box's bottom-right
    bool filled = false;       // rectangle and ellipse
    std::vector<QPointF> points; // freehand: the stroke in unit coordinates of the box from..to
    std::optional<QString> imageAsset; // image: file name in the bundle's assets folder
    double imageAspect = 1;            // image: width / height
    bool anchoredToContent = true;

    bool operator==(const Annotation&) const = default;

    // What decides the picture of an annotation: everything but id, start, end, isSubtitle and imageAspect.
    struct Appearance {
        AnnotationKind kind = AnnotationKind::text;
        QString text;
        OrvelColor color;
        std::optional<OrvelColor> backdrop;
        double size = 0;
        TextAnchor anchor = TextAnchor::top;
        bool placedFreely = false;
        QPointF from;
        QPointF to;
        bool filled = false;
        std::vector<QPointF> points;
        bool anchoredToContent = true;
        std::optional<QString> imageAsset;

        bool operator==(const Appearance&) const = default;
    };
    Appearance appearance() const;

    // A new annotation of that kind for the tools that add one at the playhead: three seconds from one second
    // before the playhead, moved earlier near the end so that it still ends at the output's end, and never
    // before 0. Shapes and strokes are red with thin lines.
    static Annotation placed(AnnotationKind kind, double playhead, double timelineDuration);

    // Stores a stroke given in unit coordinates: its bounding box goes to from/to (an axis thinner than
    // 0.002 widened by 0.001 each side) and the points, relative to that box, to points. An empty stroke
    // changes nothing.
    void setStroke(const std::vector<QPointF>& stroke);
    // The stored stroke in unit coordinates, read through the normalised box between from and to, so moving
    // or resizing the box moves and stretches the stroke.
    std::vector<QPointF> stroke() const;

    struct ColorChoice {
        const char* name;
        OrvelColor color;
    };
    struct BackdropChoice {
        const char* name;
        std::optional<OrvelColor> color;
    };
    // The swatches the inspector offers, in order.
    static const std::array<ColorChoice, 6> colorChoices;
    static const std::array<BackdropChoice, 4> backdropChoices;

    // "start" and "end" are required; every other key takes the default of a new annotation when missing,
    // except "backdrop", which is then absent. "imageAsset" must be a plain file name.
    static Annotation fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

} // namespace tavrin
