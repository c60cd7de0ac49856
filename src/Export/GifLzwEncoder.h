#pragma once

#include <QByteArray>
#include <array>
#include <span>
#include <vector>

namespace tavrin {

// The image data of one GIF frame: the variable-length-code LZW of GIF89a over 8-bit palette indices, cut into
// data sub-blocks. begin() appends the minimum code size (always 8) to `out`, add() may be called any number of
// times with the next indices, finish() appends the last codes, the final sub-block and the zero-length
// terminator. The stream starts with a clear code; once codes up to 4095 are assigned, the next new string
// writes a clear code and numbering starts again at 258. One encoder may be reused for any number of frames;
// it is not thread-safe.
class GifLzwEncoder {
public:
    static constexpr int kMinimumCodeSize = 8;

    GifLzwEncoder();

    void begin(QByteArray* out);
    void add(std::span<const quint8> indices);
    void finish();

private:
    static constexpr int kClearCode = 1 << kMinimumCodeSize;
    static constexpr int kEndCode = kClearCode + 1;
    static constexpr int kFirstFreeCode = kClearCode + 2;
    static constexpr int kMaxCode = 4095;
    static constexpr int kMaxWidth = 12;
    static constexpr int kTableBits = 13;

    void resetTable();
    void writeCode(int code);
    void writeByte(quint8 byte);

    QByteArray* m_out = nullptr;
    // Open addressing from (prefix << 8 | byte) to code: each slot holds key << 12 | code, 0 when empty (a
    // stored code is never below 258). Twice the 3838 entries a table can hold, so probes stay short.
    std::vector<quint32> m_table;
    int m_prefix = -1;
    int m_nextCode = kFirstFreeCode;
    int m_width = kMinimumCodeSize + 1;
    quint32 m_bits = 0;
    int m_bitCount = 0;
    // The sub-block being filled: a length byte followed by up to 255 data bytes.
    std::array<char, 256> m_block {};
    int m_blockSize = 0;
};

} // namespace tavrin
