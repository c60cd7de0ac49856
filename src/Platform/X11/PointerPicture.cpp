#include "Platform/X11/PointerPicture.h"

#include "Platform/X11/X11Connection.h"

#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace tavrin {

std::optional<PointerPicture> PointerPicture::current()
{
    const std::unique_ptr<X11Connection> x = X11Connection::open();
    xcb_connection_t* c = x->get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return std::nullopt;
    // XFixes answers nothing before its version is asked; cursor images came with version 1.
    XcbPtr<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (!version || version->major_version < 1)
        return std::nullopt;
    XcbPtr<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0
        || xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) < int(cursor->width) * int(cursor->height))
        return std::nullopt;

    PointerPicture picture;
    // One 32-bit premultiplied A R G B value a pixel, rows top-down: Qt's premultiplied format word for word.
    picture.image = QImage(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    for (int y = 0; y < picture.image.height(); ++y)
        std::memcpy(picture.image.scanLine(y), pixels + size_t(y) * cursor->width, size_t(cursor->width) * 4);
    picture.hotSpot = QPoint(cursor->xhot, cursor->yhot);
    picture.position = QPoint(cursor->x, cursor->y);
    return picture;
}

} // namespace tavrin
