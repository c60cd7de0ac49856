// libheif's functions that Tavrin calls, loaded with the library (and the decoders it brings) when a HEIF picture
// is first read rather than at the program's start.

#include "Platform/Loading/LateLibrary.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <libheif/heif.h>

namespace {

tavrin::LateLibrary& heif()
{
    static tavrin::LateLibrary library(TAVRIN_HEIF_SONAME);
    return library;
}

} // namespace

// Without the library no context is made, and the picture does not read, as a damaged one does not.
extern "C" heif_context* heif_context_alloc(void)
{
    try {
        static auto* const real = heif().function<decltype(heif_context_alloc)>("heif_context_alloc");
        return real();
    } catch (const tavrin::Error& error) {
        qCWarning(tavrin::log::media).noquote() << error.message() << error.detail();
        return nullptr;
    }
}

TAVRIN_LATE_FUNCTION(heif(), void, heif_context_free, (heif_context * context), (context))
TAVRIN_LATE_FUNCTION(heif(), heif_error, heif_context_read_from_memory_without_copy,
    (heif_context * context, const void* bytes, size_t size, const heif_reading_options* options),
    (context, bytes, size, options))
TAVRIN_LATE_FUNCTION(heif(), heif_error, heif_context_get_primary_image_handle,
    (heif_context * context, heif_image_handle** handle), (context, handle))
TAVRIN_LATE_FUNCTION(heif(), void, heif_image_handle_release, (const heif_image_handle* handle), (handle))
TAVRIN_LATE_FUNCTION(heif(), int, heif_image_handle_get_width, (const heif_image_handle* handle), (handle))
TAVRIN_LATE_FUNCTION(heif(), int, heif_image_handle_get_height, (const heif_image_handle* handle), (handle))
TAVRIN_LATE_FUNCTION(heif(), heif_error, heif_decode_image,
    (const heif_image_handle* handle, heif_image** image, heif_colorspace colorspace, heif_chroma chroma,
        const heif_decoding_options* options),
    (handle, image, colorspace, chroma, options))
TAVRIN_LATE_FUNCTION(heif(), int, heif_image_get_width, (const heif_image* image, heif_channel channel), (image, channel))
TAVRIN_LATE_FUNCTION(heif(), int, heif_image_get_height, (const heif_image* image, heif_channel channel),
    (image, channel))
TAVRIN_LATE_FUNCTION(heif(), const uint8_t*, heif_image_get_plane_readonly,
    (const heif_image* image, heif_channel channel, int* stride), (image, channel, stride))
TAVRIN_LATE_FUNCTION(heif(), void, heif_image_release, (const heif_image* image), (image))
