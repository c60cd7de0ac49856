/*
 * Places and measures the pictures of a screenshot canvas and converts the canvas to and from
 * JSON. Adding a picture positions its frame, may set the annotation space, and ends by laying the
 * visible pictures out again as the arrangement asks. Hidden pictures are passed over when
 * measuring and arranging, yet stay in the canvas and in its JSON. Reading drops bad or surplus
 * pictures and annotations and counts them in a CanvasLeftOut, which can put the loss into
 * sentences.
 */
#include "Screenshots/ScreenshotCanvas.h"

#include "Screenshots/CanvasGeometryLimits.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrin {

RenderSettings ScreenshotCanvas::newCanvasRender()
{
    RenderSettings render;
    render.padding = 0.08;
    render.cornerRadius = 0.018;
    render.shadow = ShadowSettings { 0.35, 0.035, 0.012 };
    // CanvasSceneBuilder turns these four off again when it draws, so a canvas that holds other
    // values still comes out without them.
    render.cursor.enabled = false;
    render.camera.enabled = false;
    render.zoom.enabled = false;
    render.titleBar = TitleBarStyle::none;
    return render;
}

// An empty title counts as none, so clearing it brings back the name made from the creation time.
QString ScreenshotCanvas::name() const
{
    if (title && !title->isEmpty())
        return *title;
    // Whole seconds, cut rather than rounded, so a canvas made at 09:26:53.9996 is still named 09.26.53.
    const QDateTime made = ReferenceDate { std::floor(created.seconds) }.toDateTime().toLocalTime();
    // The C locale keeps the wording independent of the user's language; the time is still local,
    // so the name can differ between time zones.
    return QStringLiteral("Screenshot ") + QLocale::c().toString(made, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

// Returns copies in the order of images; changing them does not change the canvas.
std::vector<CanvasImage> ScreenshotCanvas::visibleImages() const
{
    std::vector<CanvasImage> visible;
    std::copy_if(images.begin(), images.end(), std::back_inserter(visible),
        [](const CanvasImage& image) { return !image.isHidden; });
    return visible;
}

QString ScreenshotCanvas::nextImageName() const
{
    const auto taken = [this](const QString& name) {
        return std::any_of(images.begin(), images.end(), [&](const CanvasImage& image) { return image.name == name; });
    };
    // Starts past the number of pictures, hidden ones included, and only counts up. With "Image
    // 1", "Image 2" and "Image 4" it tries 4, finds it taken and gives "Image 5"; the gap at 3 is
    // not filled.
    qsizetype n = qsizetype(images.size()) + 1;
    while (taken(QStringLiteral("Image %1").arg(n)))
        ++n;
    return QStringLiteral("Image %1").arg(n);
}

// The spacing is a fraction of the longest side among the visible pictures: 0.05 with frames of
// 1600×900 and 800×1200 gives 80. With nothing visible, 1000 stands in for that side.
double ScreenshotCanvas::spacingPixels() const
{
    double longest = 0;
    bool anyVisible = false;
    for (const CanvasImage& image : images) {
        if (image.isHidden)
            continue;
        anyVisible = true;
        longest = std::max({ longest, image.frame.width(), image.frame.height() });
    }
    return spacing * (anyVisible ? longest : 1000.0);
}

// Only the size of the incoming frame matters, as its position is replaced in each of the three
// cases: around centre, beside the last visible picture, or at the origin.
void ScreenshotCanvas::add(CanvasImage image, std::optional<QPointF> centre)
{
    const QSizeF size = image.frame.size();
    const CanvasImage* lastVisible = nullptr;
    for (const CanvasImage& existing : images) {
        if (!existing.isHidden)
            lastVisible = &existing;
    }
    if (centre) {
        image.frame.moveTopLeft({ centre->x() - size.width() / 2, centre->y() - size.height() / 2 });
    } else if (lastVisible) {
        const QRectF last = lastVisible->frame;
        // Centred on the last visible picture, then moved right and down by 0.18 of the smaller
        // side, so both stay in sight. A 400×300 picture after one of 1000×600 at the origin lands
        // at 500 - 200 + 72 = 372 and 300 - 150 + 54 = 204.
        image.frame.moveTopLeft({ last.center().x() - size.width() / 2 + 0.18 * std::min(last.width(), size.width()),
            last.center().y() - size.height() / 2 + 0.18 * std::min(last.height(), size.height()) });
    } else {
        image.frame.moveTopLeft({ 0, 0 });
    }

    // Taken before push_back, which may move the elements and leave lastVisible dangling.
    const bool hadVisible = lastVisible != nullptr;
    images.push_back(std::move(image));

    // Annotations are stored in unit coordinates of this space, so it is set only while there are
    // none; otherwise they would move. The space is a square of three times the longer side around
    // the picture: 800×600 at the origin gives a 2400 square from (-800, -900).
    if (!hadVisible && annotations.empty()) {
        if (const std::optional<QRectF> bounds = contentBounds()) {
            const double side = std::max(bounds->width(), bounds->height());
            annotationSpace = QRectF(bounds->center().x() - 1.5 * side, bounds->center().y() - 1.5 * side, 3 * side,
                3 * side);
        }
    }
    // In a row, column or grid this replaces the position set above, though that position still
    // counts towards the top left corner the layout keeps. With a free arrangement it stands.
    applyArrangement();
}

// Unlike QRectF::united, which passes over a null rectangle, this lets one of zero size stretch
// the result to its position. Starting from the first rectangle rather than from zeros keeps the
// origin out of the union.
std::optional<QRectF> unionOf(const std::vector<QRectF>& rects)
{
    if (rects.empty())
        return std::nullopt;
    const QRectF first = rects.front().normalized();
    double left = first.left();
    double top = first.top();
    double right = first.right();
    double bottom = first.bottom();
    for (const QRectF& rect : rects) {
        const QRectF r = rect.normalized();
        left = std::min(left, r.left());
        top = std::min(top, r.top());
        right = std::max(right, r.right());
        bottom = std::max(bottom, r.bottom());
    }
    return QRectF(left, top, right - left, bottom - top);
}

// Rounds the edges outward and takes the size from the rounded edges, so the result covers r. From
// 0.6 with a width of 10 the right edge is 10.6, giving 0 to 11; rounding the width alone would
// cut off the end.
QRectF integral(const QRectF& r)
{
    const QRectF n = r.normalized();
    const double left = std::floor(n.left());
    const double top = std::floor(n.top());
    return { left, top, std::ceil(n.right()) - left, std::ceil(n.bottom()) - top };
}

// Nothing both for a canvas without pictures and for one whose pictures are all hidden.
std::optional<QRectF> ScreenshotCanvas::contentBounds() const
{
    std::vector<QRectF> frames;
    for (const CanvasImage& image : images) {
        if (!image.isHidden)
            frames.push_back(image.frame);
    }
    return unionOf(frames);
}

// Lays the visible pictures out from the origin in the order of images, then moves the whole group
// back to where its top left corner was, so it does not jump. Only positions change, never sizes.
void ScreenshotCanvas::applyArrangement()
{
    // Measured before a frame moves. Getting past this check also means at least one picture is
    // visible, which the grid's division and the second measuring below rely on.
    const std::optional<QRectF> before = contentBounds();
    if (arrangement == CanvasArrangement::free || !before)
        return;
    const double gap = spacingPixels();
    std::vector<CanvasImage*> visible;
    double widest = 0;
    double tallest = 0;
    for (CanvasImage& image : images) {
        if (image.isHidden)
            continue;
        visible.push_back(&image);
        widest = std::max(widest, image.frame.width());
        tallest = std::max(tallest, image.frame.height());
    }

    switch (arrangement) {
    case CanvasArrangement::free:
        return;
    case CanvasArrangement::row: {
        double x = 0;
        for (CanvasImage* image : visible) {
            // Centred on the tallest picture: 400×300 and 200×100 with a gap of 20 go to (0, 0)
            // and (420, 100).
            image->frame.moveTopLeft({ x, (tallest - image->frame.height()) / 2 });
            x += image->frame.width() + gap;
        }
        break;
    }
    case CanvasArrangement::column: {
        double y = 0;
        for (CanvasImage* image : visible) {
            image->frame.moveTopLeft({ (widest - image->frame.width()) / 2, y });
            y += image->frame.height() + gap;
        }
        break;
    }
    case CanvasArrangement::grid: {
        // The smallest column count whose square holds all pictures: five give three columns, and
        // the fifth (index 4) goes to row 1, column 1.
        const auto columns = qsizetype(std::ceil(std::sqrt(double(visible.size()))));
        for (qsizetype i = 0; i < qsizetype(visible.size()); ++i) {
            CanvasImage* image = visible[size_t(i)];
            const qsizetype row = i / columns;
            const qsizetype column = i % columns;
            // Cells are all as large as the widest width and tallest height, with each picture
            // centred in its own. With a widest of 400 and a gap of 20, column 1 starts at 420 and
            // a picture 200 wide sits there at 520.
            image->frame.moveTopLeft({ double(column) * (widest + gap) + (widest - image->frame.width()) / 2,
                double(row) * (tallest + gap) + (tallest - image->frame.height()) / 2 });
        }
        break;
    }
    }

    // Measured again rather than taken as the origin: when the grid's first column holds only
    // pictures narrower than a cell, the group starts right of 0.
    const QRectF after = *contentBounds();
    const QPointF shift = before->topLeft() - after.topLeft();
    for (CanvasImage* image : visible)
        image->frame.translate(shift);
}

bool ScreenshotCanvas::operator==(const ScreenshotCanvas& other) const
{
    // A field added to the canvas has to be added here too, or two canvases differing only in it
    // compare equal. The annotation space goes through exactlyEqual because QRectF's own
    // comparison is approximate.
    return id == other.id && title == other.title && created == other.created && modified == other.modified
        && images == other.images && arrangement == other.arrangement && spacing == other.spacing
        && sizePreset == other.sizePreset && render == other.render && annotations == other.annotations
        && exactlyEqual(annotationSpace, other.annotationSpace) && blurRegions == other.blurRegions
        && steps == other.steps && isEdited == other.isEdited && exportInfo == other.exportInfo;
}

namespace {

std::map<QUuid, int> readSteps(const JsonReader& reader)
{
    std::map<QUuid, int> steps;
    const QJsonObject object = reader.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = reader.path() + QLatin1Char('.') + it.key();
        // The key is wrapped as a JSON value so that it is read as an id like any other, with its
        // path for error messages. Unlike in readElements, nothing is caught here: an exception
        // from one entry ends the whole read.
        const QUuid id = JsonReader(QJsonValue(it.key()), path).toUuid();
        steps[id] = JsonReader(it.value(), path).toInt();
    }
    return steps;
}

QJsonObject writeSteps(const std::map<QUuid, int>& steps)
{
    QJsonObject object;
    for (const auto& [id, number] : steps)
        object.insert(json::fromUuid(id).toString(), number);
    return object;
}

// The elements of the array under key that read, of its first `most`. An element that does not read is left out,
// so one bad picture or annotation costs that element, not the canvas; the elements past `most` are left out unread.
// unreadable and pastBounds count them, and reasons says why each went (the reader's sentence names the element,
// its detail the same place again, so the sentence alone). A missing or null key is no element; anything but an
// array fails the whole read.
template <class T>
std::vector<T> readElements(const JsonReader& reader, const char* key, qsizetype most, int& unreadable,
    int& pastBounds, QStringList& reasons)
{
    std::vector<T> elements;
    const std::optional<JsonReader> array = reader.optional(key);
    if (!array)
        return elements;
    const qsizetype count = array->elementCount();
    if (count > most) {
        // Added to the count, not assigned, so a CanvasLeftOut passed to two reads holds the sum
        // of both.
        pastBounds += int(count - most);
        reasons << QStringLiteral("%1 of the %2 elements of %3 are more than a canvas holds")
                       .arg(count - most)
                       .arg(count)
                       .arg(array->path());
    }
    // Bounded by most, so an overlong array in the file does not decide how much memory is
    // reserved.
    elements.reserve(size_t(std::min(count, most)));
    for (qsizetype i = 0; i < std::min(count, most); ++i) {
        try {
            // The element is decoded before it is appended, so a throw leaves the earlier ones
            // untouched. Exceptions other than Error pass through.
            elements.push_back(array->element(i).as<T>());
        } catch (const Error& error) {
            ++unreadable;
            reasons << (error.message().contains(error.detail()) ? error.message()
                                                                 : error.message() + QLatin1Char(' ') + error.detail());
        }
    }
    return elements;
}

// "1 picture", "3 annotations".
QString counted(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// "2 pictures and 1 annotation", "1 picture", "3 annotations".
QString countedElements(int images, int annotations)
{
    // A count of zero is left out, and two zeros give an empty text, so sentences() checks the sum
    // before asking.
    QStringList parts;
    if (images > 0)
        parts << counted(images, "picture", "pictures");
    if (annotations > 0)
        parts << counted(annotations, "annotation", "annotations");
    return parts.join(QStringLiteral(" and "));
}

} // namespace

// Empty when nothing was left out. Two unreadable pictures and one annotation too many give "2
// pictures could not be read." followed by a sentence beginning "1 annotation was more than a
// canvas holds".
QString CanvasLeftOut::sentences() const
{
    QStringList sentences;
    if (unreadableImages + unreadableAnnotations > 0)
        sentences
            << QStringLiteral("%1 could not be read.").arg(countedElements(unreadableImages, unreadableAnnotations));
    if (imagesPastBounds + annotationsPastBounds > 0) {
        // The verb follows the sum of both kinds: one picture and one annotation together take
        // "were".
        const bool one = imagesPastBounds + annotationsPastBounds == 1;
        sentences << QStringLiteral("%1 %2 more than a canvas holds (%3 and %4).")
                         .arg(countedElements(imagesPastBounds, annotationsPastBounds),
                             one ? QStringLiteral("was") : QStringLiteral("were"),
                             counted(int(ScreenshotCanvas::maxImages), "picture", "pictures"),
                             counted(int(ScreenshotCanvas::maxAnnotations), "annotation", "annotations"));
    }
    return sentences.join(QLatin1Char(' '));
}

ScreenshotCanvas ScreenshotCanvas::fromJson(const JsonReader& reader)
{
    // The counts are dropped here, so a caller that must know whether elements were lost has to
    // use read.
    CanvasLeftOut ignored;
    return read(reader, ignored);
}

ScreenshotCanvas ScreenshotCanvas::read(const JsonReader& reader, CanvasLeftOut& leftOut)
{
    ScreenshotCanvas canvas;
    reader.object(); // anything but an object fails here
    if (auto value = reader.optional("id"))
        canvas.id = value->toUuid();
    canvas.title = reader.getOptional<QString>("title");
    canvas.created = reader.get<ReferenceDate>("created", canvas.created);
    // Falls back on the creation time just read, so created has to be read first.
    canvas.modified = reader.get<ReferenceDate>("modified", canvas.created);
    canvas.images
        = readElements<CanvasImage>(reader, "images", maxImages, leftOut.unreadableImages, leftOut.imagesPastBounds,
            leftOut.reasons);
    canvas.arrangement = reader.get<CanvasArrangement>("arrangement", canvas.arrangement);
    canvas.spacing = reader.number("spacing", canvas.spacing, CanvasGeometryLimits::unit);
    canvas.sizePreset = reader.get<CanvasSizePreset>("sizePreset", canvas.sizePreset);
    canvas.render = reader.get<RenderSettings>("render", canvas.render);
    canvas.annotations = readElements<Annotation>(reader, "annotations", maxAnnotations,
        leftOut.unreadableAnnotations, leftOut.annotationsPastBounds, leftOut.reasons);
    if (auto value = reader.optional("annotationSpace"))
        canvas.annotationSpace = value->toRect(CanvasGeometryLimits::coordinate);
    // Neither these ids nor those of steps are checked against the annotations, so an annotation
    // left out above can leave its id behind in both.
    for (const QUuid& id : reader.get<std::vector<QUuid>>("blurRegions", {}))
        canvas.blurRegions.insert(id);
    if (auto value = reader.optional("steps"))
        canvas.steps = readSteps(*value);
    canvas.isEdited = reader.get<bool>("isEdited", false);
    canvas.exportInfo = reader.getOptional<CanvasExportInfo>("exportInfo");
    return canvas;
}

QJsonValue ScreenshotCanvas::toJson() const
{
    QJsonArray blurred;
    for (const QUuid& region : blurRegions)
        blurred.append(json::fromUuid(region));
    // The keys have to match those in read: one renamed on a single side would no longer be found
    // there, and its value would be lost on the next load.
    QJsonObject object {
        { "id", json::fromUuid(id) },
        { "created", created.seconds },
        { "modified", modified.seconds },
        { "images", json::encode(images) },
        { "arrangement", toString(arrangement) },
        { "spacing", spacing },
        { "sizePreset", toString(sizePreset) },
        { "render", render.toJson() },
        { "annotations", json::encode(annotations) },
        { "annotationSpace", json::fromRect(annotationSpace) },
        { "blurRegions", blurred },
        { "steps", writeSteps(steps) },
        { "isEdited", isEdited },
    };
    json::setOptional(object, "title", title);
    json::setOptional(object, "exportInfo", exportInfo);
    return object;
}

} // namespace tavrin
