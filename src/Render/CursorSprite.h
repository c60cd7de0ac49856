#pragma once

#include "Project/RenderSettings.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <memory>
#include <optional>

namespace tavrin
{

class GpuDevice;
class Texture;

// The pointer arrow the compositor draws: drawn in code (not the system's cursor image) once per style into a
// texture, with a margin around the arrow for its outline and soft shadow.
struct CursorSprite {
    std::shared_ptr<Texture> texture; // premultiplied BGRA, row 0 at the top, mipmapped
    QSizeF size; // the texture's pixel size
    QPointF hotspotUV; // the arrow's tip, in unit coordinates from the texture's top-left
    double arrowHeightFraction = 0; // the arrow's height as a fraction of the texture's height

    // The sprite of a style with the arrow `renderedHeight` texture pixels tall (the compositor uses 220).
    // Absent when the height is not positive or the texture cannot be made. Any thread.
    static std::optional<CursorSprite> make(GpuDevice& device, CursorStyle style, double renderedHeight);
    // The same from the picture draw() gave for that height, so the drawing can happen on another thread.
    static std::optional<CursorSprite> fromPicture(const QImage& picture, GpuDevice& device, double renderedHeight);

    // The sprite's picture (ARGB32 premultiplied): what make() uploads. Null for a height that is not positive.
    static QImage draw(CursorStyle style, double renderedHeight);
};

} // namespace tavrin
