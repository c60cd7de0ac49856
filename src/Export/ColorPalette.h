#pragma once

#include <QtGlobal>
#include <vector>

namespace tavrin {

// One 8-bit-per-channel colour, red first: a colour sample of the quantizer and an entry of a palette.
struct RgbColor {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;

    bool operator==(const RgbColor&) const = default;
};

// The palette of one GIF export: at most 255 colours (index 255 stays free for transparency) and a table that
// maps any 24-bit colour to a palette index in one read. Built by ColorQuantizer; GifEncoder writes `colors`
// as the file's colour table.
struct ColorPalette {
    static constexpr int kLookupSize = 32768;

    // The position in the list is the palette index.
    std::vector<RgbColor> colors;
    // kLookupSize entries; entry lookupCell(r, g, b) holds the index chosen for every colour whose top five bits
    // of red, green and blue are those of (r, g, b).
    std::vector<quint8> lookup;

    static constexpr int lookupCell(int red, int green, int blue)
    {
        return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
    }
    quint8 indexOf(int red, int green, int blue) const { return lookup[lookupCell(red, green, blue)]; }

    bool operator==(const ColorPalette&) const = default;
};

} // namespace tavrin
