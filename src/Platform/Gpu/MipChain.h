#pragma once

#include <QSize>

#include <cstddef>
#include <vector>

namespace tavrin {

// The levels below level 0 of a texture's mip chain, made on the CPU. Level n is max(1, side >> n) on each side,
// as GL sizes them, and each of its texels is the mean of the part of the level above that it covers (a box
// filter: the 2 × 2 texels beneath it where both sides above are even, parts of up to three texels a side where
// one is odd), rounded to the nearest byte. The bytes are averaged as they are stored, so premultiplied pixels
// stay premultiplied.
//
// GL could generate the levels itself, but Mesa's software renderer builds a blit pipeline for that the first
// time it is asked, about a tenth of a second of the render thread (the first cursor picture of a launch paid it
// before the editor's first frame), and the filter a driver uses is its own: made here, the levels are the same
// on every driver and cost only the averaging.
class MipChain {
public:
    // `levels` counts level 0, as Texture::fullMipLevelCount does; null `bytes` stand for zeros. Rows of level 0
    // are `bytesPerRow` apart (at least width × channels).
    MipChain(int channels, QSize size, const void* bytes, std::ptrdiff_t bytesPerRow, int levels);

    // The levels made, level 1 first; level(n) is level n + 1, its rows packed (width × channels bytes each).
    int count() const { return int(m_levels.size()); }
    QSize size(int index) const { return m_sizes[std::size_t(index)]; }
    const unsigned char* bytes(int index) const { return m_levels[std::size_t(index)].data(); }

private:
    std::vector<std::vector<unsigned char>> m_levels;
    std::vector<QSize> m_sizes;
};

} // namespace tavrin
