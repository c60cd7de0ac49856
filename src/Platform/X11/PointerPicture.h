#pragma once

#include <QImage>
#include <QPoint>
#include <optional>

namespace tavrin {

// The pointer as the screen shows it now. Grabs of the root window or of one window never hold the pointer
// (the server draws it on top of everything), so a picture that should show it draws this in.
struct PointerPicture {
    QImage image;    // Format_ARGB32_Premultiplied, the cursor's own pixels (its size is the server's)
    QPoint hotSpot;  // the pixel of image that lies at the pointer's place
    QPoint position; // the pointer's place in root pixels

    // The pixel rectangle the picture covers on the root window.
    QRect rootRect() const { return QRect(position - hotSpot, image.size()); }

    // Asks the server (XFixes GetCursorImage) through a connection of its own; any thread. Nothing when the
    // server has no XFixes or gives no cursor image. Throws X11Error(NoDisplay).
    static std::optional<PointerPicture> current();
};

} // namespace tavrin
