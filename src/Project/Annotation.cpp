/*
 * Builds new overlays, converts freehand strokes and reads and writes overlays as JSON. A stroke
 * is kept in two parts, a box in from and to and points relative to that box; setStroke splits it
 * and stroke joins it again, so the two must stay exact inverses. Both new and loaded overlays
 * start from a default-built struct and overwrite only what they know, which makes the member
 * initializers the fallback for the rest.
 */
#include "Project/Annotation.h"

#include "Project/RecordLimits.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Shared by the swatch table and by new shapes, so a fresh shape's colour equals the Red swatch
// exactly. It has to be defined before the table that copies it.
const OrvelColor red{1, 59 / 255.0, 48 / 255.0, 1};

// An axis of a stroke box thinner than this is widened so that the box never has zero size.
constexpr double minimumStrokeExtent = 0.002;
// Added on both sides, so a single dot at 0.5 gets a box from 0.499 to 0.501.
constexpr double strokeWidening = 0.001;

} // namespace

const std::array<Annotation::ColorChoice, 6> Annotation::colorChoices{{
    {"White", {1, 1, 1, 1}},
    {"Black", {0, 0, 0, 1}},
    {"Yellow", {1, 213 / 255.0, 74 / 255.0, 1}},
    {"Red", red},
    {"Green", {61 / 255.0, 220 / 255.0, 132 / 255.0, 1}},
    {"Blue", {90 / 255.0, 169 / 255.0, 1, 1}},
}};

// The first entry holds no colour, the same state as an annotation without a backdrop. Dark
// repeats the struct's default backdrop, so change both together to keep new text on a swatch.
const std::array<Annotation::BackdropChoice, 4> Annotation::backdropChoices{{
    {"None", std::nullopt},
    {"Dark", OrvelColor{0, 0, 0, 0.62}},
    {"Light", OrvelColor{1, 1, 1, 0.82}},
    {"Accent", OrvelColor{46 / 255.0, 107 / 255.0, 230 / 255.0, 0.9}},
}};

Annotation::Appearance Annotation::appearance() const
{
    // The values are matched by position, so they must follow the declaration order of Appearance.
    // Swapping neighbours of one type, such as from and to, would still compile.
    return {kind, text, color, backdrop, size, anchor, placedFreely, from, to, filled, points, anchoredToContent,
            imageAsset};
}

Annotation Annotation::placed(AnnotationKind kind, double playhead, double timelineDuration)
{
    // A zero, negative or NaN duration counts as 0, and then start and end both come out as 0.
    const double duration = timelineDuration > 0 ? timelineDuration : 0;
    // With a playhead at 5 of 60 this gives 4, and the overlay runs from 4 to 7. At 9.5 of 10 it
    // gives 8.5, the end is capped at 10 and the start moves back to 7. An output of 2 seconds is
    // covered whole, from 0 to 2.
    const double s0 = std::max(std::min(playhead, duration) - 1, 0.0);
    Annotation annotation;
    annotation.kind = kind;
    annotation.end = std::min(duration, s0 + 3);
    // Needs the capped end from the line before; the outer max keeps the start at 0 when the
    // output is shorter than three seconds.
    annotation.start = std::max(std::min(annotation.end - 3, s0), 0.0);
    switch (kind) {
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
        annotation.color = red;
        annotation.size = 0.007;
        break;
    case AnnotationKind::arrow:
        annotation.color = red;
        annotation.size = 0.03;
        break;
    case AnnotationKind::freehand:
        annotation.color = red;
        annotation.size = 0.009;
        break;
    // These keep the struct's own colour and size.
    case AnnotationKind::text:
    case AnnotationKind::image:
        break;
    }
    return annotation;
}

void Annotation::setStroke(const std::vector<QPointF>& stroke)
{
    // Without points the searches below would return end iterators, which must not be
    // dereferenced.
    if (stroke.empty())
        return;
    const auto [minX, maxX] = std::minmax_element(stroke.begin(), stroke.end(),
                                                  [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const auto [minY, maxY] = std::minmax_element(stroke.begin(), stroke.end(),
                                                  [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    // Guarantees a non-zero extent, because the extent is the divisor when the points are made
    // relative. A level line at y 0.4 gets the box 0.399 to 0.401, and each of its points lands at
    // 0.5.
    const auto bounds = [](double lo, double hi) {
        if (hi - lo < minimumStrokeExtent)
            return std::pair{lo - strokeWidening, hi + strokeWidening};
        return std::pair{lo, hi};
    };
    const auto [loX, hiX] = bounds(minX->x(), maxX->x());
    const auto [loY, hiY] = bounds(minY->y(), maxY->y());
    from = {loX, loY};
    to = {hiX, hiY};
    // The old points go before the new ones are read, so the argument must not be this
    // annotation's own points vector.
    points.clear();
    points.reserve(stroke.size());
    // In a box from 0.2 to 0.6, an x of 0.3 is stored as 0.25.
    for (const QPointF& q : stroke)
        points.emplace_back((q.x() - loX) / (hiX - loX), (q.y() - loY) / (hiY - loY));
}

std::vector<QPointF> Annotation::stroke() const
{
    // The corners may have changed sides since the stroke was stored, so the box is normalised
    // first and the stroke is not mirrored. With from.x 0.6 and to.x 0.2, left is 0.2 and width
    // 0.4, and a stored 0.25 gives 0.3.
    const double left = std::min(from.x(), to.x());
    const double top = std::min(from.y(), to.y());
    const double width = std::abs(to.x() - from.x());
    const double height = std::abs(to.y() - from.y());
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.emplace_back(left + p.x() * width, top + p.y() * height);
    return out;
}

Annotation Annotation::fromJson(const JsonReader& reader)
{
    Annotation a;
    // Without a stored id the freshly created one stays, so such an annotation gets a different id
    // at each load.
    if (auto id = reader.getOptional<QUuid>("id"))
        a.id = *id;
    a.kind = reader.get("kind", a.kind);
    a.start = reader.number("start", RecordLimits::outputTime);
    a.end = reader.number("end", RecordLimits::outputTime);
    a.color = reader.get("color", a.color);
    a.text = reader.get("text", a.text);
    // A stored annotation without a backdrop has none; the dark box is only the default of new ones.
    a.backdrop = reader.getOptional<OrvelColor>("backdrop");
    a.anchor = reader.get("anchor", a.anchor);
    a.placedFreely = reader.get("placedFreely", a.placedFreely);
    a.isSubtitle = reader.get("isSubtitle", a.isSubtitle);
    a.size = reader.number("size", a.size, RecordLimits::factor);
    if (auto from = reader.optional("from"))
        a.from = from->toPoint(RecordLimits::factor);
    if (auto to = reader.optional("to"))
        a.to = to->toPoint(RecordLimits::factor);
    a.filled = reader.get("filled", a.filled);
    if (auto points = reader.optional("points")) {
        const qsizetype count = points->elementCount();
        a.points.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            a.points.push_back(points->element(i).toPoint(RecordLimits::factor));
    }
    if (auto asset = reader.optional("imageAsset"))
        a.imageAsset = asset->toFileName();
    a.imageAspect = reader.number("imageAspect", a.imageAspect, RecordLimits::factor);
    a.anchoredToContent = reader.get("anchoredToContent", a.anchoredToContent);
    return a;
}

QJsonValue Annotation::toJson() const
{
    QJsonObject object{
        {"id", json::fromUuid(id)},
        {"kind", json::encode(kind)},
        {"start", start},
        {"end", end},
        {"color", color.toJson()},
        {"text", text},
        {"anchor", json::encode(anchor)},
        {"placedFreely", placedFreely},
        {"isSubtitle", isSubtitle},
        {"size", size},
        {"from", json::fromPoint(from)},
        {"to", json::fromPoint(to)},
        {"filled", filled},
        {"points", json::encode(points)},
        {"imageAspect", imageAspect},
        {"anchoredToContent", anchoredToContent},
    };
    // These two may hold no value, so they are written apart from the fixed keys. On loading, a
    // missing backdrop means none, not the dark default.
    json::setOptional(object, "backdrop", backdrop);
    json::setOptional(object, "imageAsset", imageAsset);
    return object;
}

} // namespace tavrin
