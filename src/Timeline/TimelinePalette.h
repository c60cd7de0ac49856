#pragma once

#include <QColor>

namespace tavrin {

// The named colours the timeline paints with, in one place so that they can later come from the application's
// shared look. The hues are the usual system colours of those names; the label styles are the foreground at the
// opacities of secondary, tertiary and quaternary text.
struct TimelinePalette {
    static QColor accent() { return QColor(0x0a, 0x84, 0xff); }
    static QColor orange() { return QColor(0xff, 0x9f, 0x0a); }
    static QColor red() { return QColor(0xff, 0x45, 0x3a); }
    static QColor green() { return QColor(0x30, 0xd1, 0x58); }
    static QColor purple() { return QColor(0xbf, 0x5a, 0xf2); }
    static QColor teal() { return QColor(0x40, 0xc8, 0xe0); }
    static QColor pink() { return QColor(0xff, 0x37, 0x5f); }
    static QColor mint() { return QColor(0x63, 0xe6, 0xe2); }
    static QColor indigo() { return QColor(0x5e, 0x5c, 0xe6); }

    // The bar material behind the lanes, and the foreground the label styles are made of.
    static QColor bar() { return QColor(0x24, 0x24, 0x26); }
    static QColor foreground() { return QColor(0xff, 0xff, 0xff); }
    static QColor secondary() { return withAlpha(foreground(), 0.55); }
    static QColor tertiary() { return withAlpha(foreground(), 0.3); }
    static QColor quaternary() { return withAlpha(foreground(), 0.18); }

    static QColor withAlpha(QColor colour, double opacity)
    {
        colour.setAlphaF(float(colour.alphaF() * opacity));
        return colour;
    }
};

} // namespace tavrin
