// What any X client may put on the clipboard or drop on a window: the annotation record under its private type,
// and picture data under the image types a paste and a drop take. The record either decodes or is refused;
// what decodes must encode and decode back to itself and place without breaking. A picture taken from the data
// must be what its header says, and whether it may be decoded is answered from headers alone.

#include "FuzzSupport.h"

#include "Annotations/AnnotationClipboard.h"
#include "Render/ImageFileLimits.h"
#include "Render/ImageImport.h"

#include <QMimeData>

#include <iterator>

using namespace tavrin;

namespace {

void checkRecord(const QByteArray& bytes)
{
    const std::optional<AnnotationClipboard> record = AnnotationClipboard::decode(bytes);
    if (!record)
        return;
    const std::optional<AnnotationClipboard> again = AnnotationClipboard::decode(record->encode());
    if (!again || !(*again == *record))
        fuzz::fail(QStringLiteral("a decoded record does not read back the same after encoding"));
    const AnnotationClipboard::Placement placement = AnnotationClipboard::placed(*record, 1);
    if (placement.annotations.size() > record->annotations.size())
        fuzz::fail(QStringLiteral("placing %1 annotations gave %2")
                       .arg(record->annotations.size())
                       .arg(placement.annotations.size()));
}

void checkPicture(const std::optional<ImportedImage>& image)
{
    if (!image)
        return;
    if (!(image->aspect > 0) || image->fileExtension.isEmpty())
        fuzz::fail(
            QStringLiteral("a picture of aspect %1 as \u201c%2\u201d").arg(image->aspect).arg(image->fileExtension));
    (void)ImageFileLimits::mayDecodeBytes(image->data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRecord(bytes);
    // The first byte picks the type the rest is offered under; a paste and a drop read it each their way.
    static const char* const kTypes[] = { "image/png", "image/jpeg", "image/tiff", "image/gif", "image/webp",
        "image/heic", "image/x-unknown" };
    if (bytes.isEmpty())
        return 0;
    QMimeData offered;
    offered.setData(QString::fromLatin1(kTypes[quint8(bytes[0]) % std::size(kTypes)]), bytes.mid(1));
    checkPicture(ImageImport::fromClipboardData(&offered));
    checkPicture(ImageImport::fromDrop(&offered));
    return 0;
}
