/*
 * Supplies the colours, fonts and window attributes that the program's controls paint with.
 * CaptureStyle returns fixed colours, while Palette::current() chooses between two fixed sets by
 * the application palette at each call. Glass keeps one process-wide answer on compositing, which
 * decides whether fills and windows are translucent.
 */
#include "Controls/Look.h"

#include "Platform/X11/ShellHints.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <optional>

namespace tavrin {

namespace {

QColor rgba(int r, int g, int b, double opacity = 1)
{
    QColor color(r, g, b);
    color.setAlphaF(float(opacity));
    return color;
}

std::optional<bool>& compositingOverride()
{
    // Empty means that nobody has asked or set it yet; once filled, the value stays until
    // setCompositing() replaces it.
    static std::optional<bool> value;
    return value;
}

} // namespace

namespace CaptureStyle {
QColor tint()
{
    return rgba(20, 20, 26, 0.74);
}
QColor inactiveTint()
{
    return rgba(20, 20, 26, 0.34);
}
QColor glass()
{
    return rgba(20, 20, 26, 0.92);
}
QColor stroke()
{
    return rgba(255, 255, 255, 0.14);
}
QColor primary()
{
    return rgba(245, 245, 247);
}
QColor secondary()
{
    return rgba(235, 235, 245, 0.62);
}
QColor tertiary()
{
    return rgba(235, 235, 245, 0.36);
}
QColor chipFill()
{
    return rgba(255, 255, 255, 0.06);
}
QColor hoverFill()
{
    return rgba(255, 255, 255, 0.12);
}
QColor green()
{
    return rgba(48, 209, 88);
}
QColor red()
{
    return rgba(255, 69, 58);
}
QColor link()
{
    return rgba(100, 170, 255);
}
QColor shadow()
{
    return rgba(0, 0, 30, 0.45);
}

QColor white(double opacity)
{
    return rgba(255, 255, 255, opacity);
}

QColor black(double opacity)
{
    return rgba(0, 0, 0, opacity);
}
} // namespace CaptureStyle

Palette Palette::light()
{
    // The values follow the order in which Palette declares its members, so a member added or
    // moved there needs the same change here and in dark_().
    return { rgba(0, 122, 255), rgba(255, 149, 0), rgba(255, 59, 48), rgba(52, 199, 89), rgba(246, 246, 246),
        rgba(255, 255, 255), rgba(29, 29, 31), rgba(60, 60, 67, 0.6), rgba(60, 60, 67, 0.29), false };
}

Palette Palette::dark_()
{
    return { rgba(10, 132, 255), rgba(255, 159, 10), rgba(255, 69, 58), rgba(48, 209, 88), rgba(30, 30, 32),
        rgba(44, 44, 46), rgba(245, 245, 247), rgba(235, 235, 245, 0.6), rgba(84, 84, 88, 0.6), true };
}

Palette Palette::current()
{
    return desktopIsDark() ? dark_() : light();
}

bool Palette::desktopIsDark()
{
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

namespace Glass {

bool compositing()
{
    // Only an empty value leads to the query, so a setCompositing() made before the first call
    // avoids it altogether.
    if (!compositingOverride())
        compositingOverride() = compositingManagerRuns();
    return *compositingOverride();
}

void setCompositing(bool value)
{
    compositingOverride() = value;
}

QColor fill(const QColor& color, bool compositing)
{
    if (compositing)
        return color;
    QColor opaque = color;
    // Only the alpha changes: the tint of 20, 20, 26 at 0.74 becomes solid 20, 20, 26.
    opaque.setAlpha(255);
    return opaque;
}

QColor fill(const QColor& color)
{
    return fill(color, compositing());
}

void prepareWindow(QWidget* window)
{
    // Read once per call: a later setCompositing() changes what fill() returns, but not the
    // attributes of a window already prepared.
    const bool translucent = compositing();
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    window->setAttribute(Qt::WA_NoSystemBackground, translucent);
}

} // namespace Glass

QFont lookFont(double pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // QFont needs a pixel size above zero, so 0.3 becomes 1, while 12.6 rounds to 13.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

} // namespace tavrin
