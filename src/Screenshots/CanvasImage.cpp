/*
 * Keeps a picture's place on the canvas in step with the part of it that is shown, and carries the
 * picture to and from JSON. Cropping first works out where the whole picture would lie, then
 * derives the new frame from that, so repeated crops can also widen the visible part again.
 * Reading applies number ranges to the geometry, and the limits check tests the same ranges on a
 * picture in memory.
 */
#include "Screenshots/CanvasImage.h"

#include "Screenshots/CanvasGeometryLimits.h"

#include <algorithm>

namespace tavrin {

bool exactlyEqual(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool exactlyEqual(const QSizeF& a, const QSizeF& b)
{
    return a.width() == b.width() && a.height() == b.height();
}

QRectF CanvasImage::uncroppedFrame() const
{
    // The floor keeps an empty crop or size from dividing by zero. A frame 400 wide showing half
    // of a 1600 pixel wide picture gives 400 / 800 = 0.5, so the whole picture is 800 wide.
    const double scale = frame.width() / std::max(pixelSize.width() * crop.width(), 0.0001);
    const double width = pixelSize.width() * scale;
    const double height = pixelSize.height() * scale;
    return { frame.left() - width * crop.left(), frame.top() - height * crop.top(), width, height };
}

void CanvasImage::setCrop(const QRectF& r)
{
    // Must be taken before crop and frame change, because it is computed from both.
    const QRectF uncropped = uncroppedFrame();
    const QRectF wanted = r.normalized();
    const double left = std::max(wanted.left(), 0.0);
    const double top = std::max(wanted.top(), 0.0);
    const double right = std::min(wanted.right(), 1.0);
    const double bottom = std::min(wanted.bottom(), 1.0);
    // Written as negated comparisons so that a side that is not a number is refused too. A part
    // from 0.995 to 1.2 is clamped to 0.005 wide and changes nothing.
    if (!(right - left > 0.01) || !(bottom - top > 0.01))
        return;
    crop = QRectF(left, top, right - left, bottom - top);
    frame = QRectF(uncropped.left() + crop.left() * uncropped.width(), uncropped.top() + crop.top() * uncropped.height(),
        crop.width() * uncropped.width(), crop.height() * uncropped.height());
}

bool CanvasImage::operator==(const CanvasImage& other) const
{
    return id == other.id && name == other.name && asset == other.asset && exactlyEqual(pixelSize, other.pixelSize)
        && source == other.source && libraryItem == other.libraryItem && exactlyEqual(frame, other.frame)
        && exactlyEqual(crop, other.crop) && isHidden == other.isHidden;
}

bool CanvasImage::isWithinLimits() const
{
    const auto within = [](double value, NumberRange range) {
        // A value that is not a number fails both comparisons and so counts as outside.
        return value >= range.lowest && value <= range.highest;
    };
    const auto rectWithin = [&](const QRectF& r, NumberRange range) {
        return within(r.x(), range) && within(r.y(), range) && within(r.width(), range) && within(r.height(), range);
    };
    return within(pixelSize.width(), CanvasGeometryLimits::pixelSide)
        && within(pixelSize.height(), CanvasGeometryLimits::pixelSide)
        && rectWithin(frame, CanvasGeometryLimits::coordinate) && rectWithin(crop, CanvasGeometryLimits::unit);
}

CanvasImage CanvasImage::fromJson(const JsonReader& reader)
{
    CanvasImage image;
    image.id = reader.get<QUuid>("id");
    image.name = reader.get<QString>("name");
    image.asset = reader.required("asset").toFileName();
    image.pixelSize = reader.required("pixelSize").toSize(CanvasGeometryLimits::pixelSide);
    image.source = reader.get<ImageSource>("source");
    image.libraryItem = reader.getOptional<QUuid>("libraryItem");
    image.frame = reader.required("frame").toRect(CanvasGeometryLimits::coordinate);
    image.crop = reader.required("crop").toRect(CanvasGeometryLimits::unit);
    image.isHidden = reader.get<bool>("isHidden");
    return image;
}

QJsonValue CanvasImage::toJson() const
{
    QJsonObject object {
        { "id", json::fromUuid(id) },
        { "name", name },
        { "asset", asset },
        { "pixelSize", json::fromSize(pixelSize) },
        { "source", toString(source) },
        { "frame", json::fromRect(frame) },
        { "crop", json::fromRect(crop) },
        { "isHidden", isHidden },
    };
    json::setOptional(object, "libraryItem", libraryItem);
    return object;
}

} // namespace tavrin
