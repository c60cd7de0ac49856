#pragma once

#include <QColor>
#include <QFont>

class QPainter;
class QPainterPath;
class QWidget;

namespace tavrin {

// The capture look: one dark, translucent kit that the capture bar, the tray panel, the floating panels and
// the toast share, whatever the desktop's own colours. Each colour is sRGB with its opacity as alpha.
namespace CaptureStyle {
QColor tint(); // 20, 20, 26 at 0.74: bodies of the capture bar and the tray panel
QColor inactiveTint(); // 20, 20, 26 at 0.34: unselected tab buttons
QColor glass(); // 20, 20, 26 at 0.92: capsules (the toast, captions)
QColor stroke(); // white at 0.14: 1 px borders of those capsules
QColor primary(); // 245, 245, 247: lit text and symbols
QColor secondary(); // 235, 235, 245 at 0.62: secondary text
QColor tertiary(); // 235, 235, 245 at 0.36: unlit text, chevrons, section headers
QColor chipFill(); // white at 0.06: an idle chip
QColor hoverFill(); // white at 0.12: a hovered chip
QColor green(); // 48, 209, 88: a live signal (level bars, live chips, dots)
QColor red(); // 255, 69, 58: recording
QColor link(); // 100, 170, 255: screenshot accent and links
QColor shadow(); // 0, 0, 30 at 0.45: the capture bar's shadow
QColor white(double opacity); // white at an opacity: fills, strokes and outlines over the tint
QColor black(double opacity); // black at an opacity: badges over pictures
} // namespace CaptureStyle

// The named colours of the windows that follow the desktop (editor, settings, screenshots): a light and a
// dark variant, picked from the application palette's window colour each time current() is asked, so a
// widget that repaints on QEvent::PaletteChange follows a change of the desktop's scheme.
struct Palette {
    QColor accent; // selection, focused controls, the playhead
    QColor orange; // zoom segments, warnings
    QColor red; // recording, destructive actions
    QColor green; // success, live signals
    QColor background; // window background
    QColor surface; // panels and cards on the background
    QColor text; // primary text
    QColor secondaryText; // captions and hints
    QColor separator; // hairlines between sections
    bool dark = false;

    static Palette light();
    static Palette dark_();
    static Palette current();
    // True when the application palette's window colour is dark (lightness below one half).
    static bool desktopIsDark();
};

// Sizes in device-independent pixels that every window uses, so that corners and gaps agree.
namespace Metrics {
inline constexpr double smallRadius = 4; // text fields, small badges
inline constexpr double radius = 8; // cards, popups, list selections
inline constexpr double largeRadius = 12; // panels and the capture bar's body
inline constexpr int tightSpacing = 4; // between an icon and its text
inline constexpr int spacing = 8; // between controls of one group
inline constexpr int looseSpacing = 16; // between groups, window margins
inline constexpr double chipRadiusFactor = 0.31; // a chip's corner radius as a share of its height
} // namespace Metrics

// Glass: a translucent fill where a compositing manager blends windows with what lies behind them, the same
// colour made opaque where none runs (a translucent window would show black there).
namespace Glass {
// Asks the X server once per process whether a compositing manager runs (false without an X display);
// setCompositing overrides the answer (a test, or a manager that started later).
bool compositing();
void setCompositing(bool value);
// The colour to paint: as given when compositing, else its opaque form.
QColor fill(const QColor& color, bool compositing);
QColor fill(const QColor& color);
// Prepares a frameless window for a glass body: a translucent background only where it can show.
void prepareWindow(QWidget* window);
} // namespace Glass

// The application's font (DejaVu Sans in tests, the desktop's otherwise) at a size in device-independent
// pixels, the unit of every size above.
QFont lookFont(double pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace tavrin
