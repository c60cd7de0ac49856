/*
 * Compares, reads and writes the record kept of one library picture. Reading is strict: a missing
 * key, a wrong type or a negative number throws, so that a caller gets a whole record or none.
 */
#include "Screenshots/ScreenshotItem.h"

#include "Project/OrderedJson.h"
#include "Support/FileNames.h"

#include <limits>

namespace tavrin {

namespace {

// 2147483647, the largest side a QSize can hold.
constexpr NumberRange kPixelRange { 0, double(std::numeric_limits<qint32>::max()) };

} // namespace

bool ScreenshotItem::operator==(const ScreenshotItem& other) const
{
    // QSizeF's own == compares approximately, so the sizes go through exactlyEqual.
    return id == other.id && file == other.file && name == other.name && source == other.source
        && created == other.created && fileType == other.fileType && exactlyEqual(pixelSize, other.pixelSize)
        && byteSize == other.byteSize;
}

ScreenshotItem ScreenshotItem::fromJson(const JsonReader& reader)
{
    reader.object(); // anything but an object fails here
    ScreenshotItem item;
    item.id = reader.get<QUuid>("id");
    item.file = reader.required("file").toFileName();
    item.name = reader.get<QString>("name");
    item.source = reader.get<ImageSource>("source");
    item.created = reader.get<ReferenceDate>("created");
    item.fileType = reader.get<QString>("fileType");
    item.pixelSize = reader.required("pixelSize").toSize(kPixelRange);
    // Kept as a reader so that a negative count fails at this key.
    const JsonReader bytes = reader.required("byteSize");
    item.byteSize = bytes.toInt64();
    if (item.byteSize < 0)
        bytes.fail(QStringLiteral("A byte count below 0"));
    return item;
}

QByteArray ScreenshotItem::toJsonBytes() const
{
    return OrderedJson::object({
        { "id", json::fromUuid(id) },
        { "file", file },
        { "name", name },
        { "source", toString(source) },
        { "created", created.seconds },
        { "fileType", fileType },
        { "pixelSize", json::fromSize(pixelSize) },
        { "byteSize", byteSize },
    });
}

} // namespace tavrin
