/*
 * Reads HEIF stills from memory with libheif, for their size alone or as pixels. pixelSize() and
 * decode() both start from primaryPicture(), which checks the file's brand, parses its boxes
 * without copying the bytes and returns the context and handle as owners. Steps that fail end in
 * an empty result rather than an exception, and failed() logs libheif's message where there is
 * one.
 */
#include "Platform/Image/HeifImage.h"

#include "Support/Log.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <utility>

namespace tavrin::HeifImage {

namespace {

struct ContextDeleter {
    void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};
using ContextOwner = std::unique_ptr<heif_context, ContextDeleter>;
using HandleOwner = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImageOwner = std::unique_ptr<heif_image, ImageDeleter>;

bool failed(const heif_error& error, const char* step)
{
    if (error.code == heif_error_Ok)
        return false;
    qCDebug(log::media) << "HEIF picture:" << step << "failed:" << error.message;
    return true;
}

} // namespace

bool isHeif(const QByteArray& head)
{
    // Bytes 0 to 3 hold the box size, 4 to 7 its type and 8 to 11 the major brand. Only the major
    // brand counts: "heic" passes, while "avif" fails whatever compatible brands follow.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static const char* const brands[] = { "heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1" };
    const QByteArray major = head.mid(8, 4);
    for (const char* brand : brands) {
        if (major == brand)
            return true;
    }
    return false;
}

namespace {

// The primary picture's handle of a HEIF file in memory, with the context that owns it (the bytes must outlive
// both); null handle when the bytes do not read.
std::pair<ContextOwner, HandleOwner> primaryPicture(const QByteArray& bytes)
{
    // Checked before the first libheif call, so bytes of another kind do not cause the library to
    // be loaded.
    if (!isHeif(bytes.left(12)))
        return {};
    ContextOwner context(heif_context_alloc());
    if (!context)
        return {};
    if (failed(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr),
            "reading"))
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (failed(heif_context_get_primary_image_handle(context.get(), &rawHandle), "finding the picture"))
        return {};
    // A pair destroys its second member first, so the handle is released before its context.
    return { std::move(context), HandleOwner(rawHandle) };
}

} // namespace

QSize pixelSize(const QByteArray& bytes)
{
    const auto [context, handle] = primaryPicture(bytes);
    if (!handle)
        return {};
    return QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
}

QImage decode(const QByteArray& bytes, qint64 maxPixels)
{
    const auto [context, handle] = primaryPicture(bytes);
    if (!handle)
        return {};
    const qint64 width = heif_image_handle_get_width(handle.get());
    const qint64 height = heif_image_handle_get_height(handle.get());
    // The sides are widened to 64 bits before multiplying: 50000 x 50000 is 2,500,000,000, which
    // would overflow an int and could slip under the limit.
    if (width <= 0 || height <= 0 || width * height > maxPixels) {
        qCDebug(log::media) << "HEIF picture of" << width << "x" << height << "pixels refused";
        return {};
    }

    // Decoding options left at their defaults apply the stored rotation and mirroring.
    heif_image* rawImage = nullptr;
    if (failed(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr),
            "decoding"))
        return {};
    const ImageOwner image(rawImage);
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || decodedWidth <= 0 || decodedHeight <= 0)
        return {};

    // This format has the R, G, B, A byte order asked of libheif, so rows copy unchanged; the
    // conversion at the end reorders and premultiplies them.
    QImage result(decodedWidth, decodedHeight, QImage::Format_RGBA8888);
    if (result.isNull())
        return {};
    // Rows are copied one at a time because either side may pad them: a width of 101 needs 404
    // bytes, but the stride may be larger.
    for (int y = 0; y < decodedHeight; ++y)
        std::memcpy(result.scanLine(y), pixels + qint64(y) * stride, size_t(decodedWidth) * 4);
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace tavrin::HeifImage
