/*
 * Matches Qt's screens with the desktop's displays by name, in both directions, and turns y
 * coordinates over between top-left and bottom-left origins. Both lookups read the display list
 * afresh on each call, so they keep no state that could go stale. The plain primaryHeight()
 * gathers the attached screens and leaves the choice to the overload that takes frames.
 */
#include "Shell/ScreenGeometry.h"

#include "Platform/X11/Desktop.h"

#include <QGuiApplication>
#include <QScreen>

#include <exception>

namespace tavrin {

namespace ScreenGeometry {

namespace {

QList<DisplayInfo> displays()
{
    try {
        return Desktop().displays();
    } catch (const std::exception&) {
        // With an empty list both lookups find no match, instead of passing the exception on to
        // their callers.
        return {};
    }
}

} // namespace

double primaryHeight(const QList<QRectF>& frames, const std::optional<QRectF>& mainFrame)
{
    for (const QRectF& frame : frames)
        if (frame.topLeft() == QPointF(0, 0))
            return frame.height();
    return mainFrame ? mainFrame->height() : 0;
}

double primaryHeight()
{
    QList<QRectF> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.append(QRectF(screen->geometry()));
    const QScreen* main = QGuiApplication::primaryScreen();
    return primaryHeight(frames, main ? std::optional(QRectF(main->geometry())) : std::nullopt);
}

QScreen* screen(uint32_t displayID)
{
    for (const DisplayInfo& display : displays()) {
        if (display.id != displayID)
            continue;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == display.name)
                return screen;
    }
    return nullptr;
}

std::optional<uint32_t> displayID(const QScreen* screen)
{
    if (!screen)
        return std::nullopt;
    for (const DisplayInfo& display : displays())
        if (display.name == screen->name())
            return display.id;
    return std::nullopt;
}

QPointF flipped(const QPointF& point, double primaryHeight)
{
    return { point.x(), primaryHeight - point.y() };
}

QRectF flipped(const QRectF& rect, double primaryHeight)
{
    // The bottom edge gives the new y: with a primary height of 1080, y = 100 and height 200
    // become 780, and 780 becomes 100 again.
    return { rect.x(), primaryHeight - rect.y() - rect.height(), rect.width(), rect.height() };
}

} // namespace ScreenGeometry

} // namespace tavrin
