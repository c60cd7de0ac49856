/*
 * Compresses palette indices into GIF image data, with m_prefix holding the code of the longest
 * string matched so far. When the table has no entry for that string plus the next index, its code
 * goes out and the longer string takes the next number. Codes are packed lowest bit first and
 * gathered into length-prefixed blocks. A frame needs begin() before anything else, and finish()
 * lets go of the output.
 */
#include "Export/GifLzwEncoder.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {

GifLzwEncoder::GifLzwEncoder()
    : m_table(size_t(1) << kTableBits, 0)
{
}

void GifLzwEncoder::begin(QByteArray* out)
{
    if (!out)
        throw std::invalid_argument("GifLzwEncoder::begin: no output");
    m_out = out;
    m_out->append(char(kMinimumCodeSize));
    m_prefix = -1;
    m_bits = 0;
    m_bitCount = 0;
    m_blockSize = 0;
    resetTable();
    writeCode(kClearCode);
}

void GifLzwEncoder::resetTable()
{
    std::fill(m_table.begin(), m_table.end(), 0);
    m_nextCode = kFirstFreeCode;
    m_width = kMinimumCodeSize + 1;
}

void GifLzwEncoder::add(std::span<const quint8> indices)
{
    if (!m_out)
        throw std::logic_error("GifLzwEncoder::add before begin");
    constexpr quint32 mask = (1u << kTableBits) - 1;
    quint32* table = m_table.data();
    auto it = indices.begin();
    // Only a frame's first index starts out as its own prefix. The prefix then carries over
    // between calls, so the way the indices are split does not change the output.
    if (m_prefix < 0 && it != indices.end())
        m_prefix = *it++;
    for (; it != indices.end(); ++it) {
        const quint8 byte = *it;
        const quint32 key = quint32(m_prefix) << 8 | byte;
        quint32 slot = (key * 0x9E3779B1u) >> (32 - kTableBits);
        bool found = false;
        while (table[slot] != 0) {
            // For indices 7, 7, 7 the second finds no entry, writes 7 and stores the pair as 258;
            // the third matches it and the prefix becomes 258.
            if (table[slot] >> 12 == key) {
                m_prefix = int(table[slot] & 0xFFF);
                found = true;
                break;
            }
            slot = (slot + 1) & mask;
        }
        if (found)
            continue;
        writeCode(m_prefix);
        if (m_nextCode > kMaxCode) {
            // The table is full: tell the decoder to start over, at the width the codes have now.
            writeCode(kClearCode);
            resetTable();
        } else {
            // The probe ended on the empty slot where this key belongs. Assigning 512 is what
            // first widens the codes, from 9 bits to 10.
            table[slot] = key << 12 | quint32(m_nextCode);
            // The decoder widens one code later than it assigns, so the width grows once the code just
            // assigned no longer fits, not when the next one would not.
            if (m_nextCode >= (1 << m_width) && m_width < kMaxWidth)
                ++m_width;
            ++m_nextCode;
        }
        m_prefix = byte;
    }
}

void GifLzwEncoder::finish()
{
    if (!m_out)
        throw std::logic_error("GifLzwEncoder::finish before begin");
    if (m_prefix >= 0)
        writeCode(m_prefix);
    writeCode(kEndCode);
    if (m_bitCount > 0)
        writeByte(quint8(m_bits));
    if (m_blockSize > 0) {
        m_block[0] = char(m_blockSize);
        m_out->append(m_block.data(), m_blockSize + 1);
    }
    m_out->append('\0');
    m_out = nullptr;
}

void GifLzwEncoder::writeCode(int code)
{
    // At most 7 bits are left over from earlier codes, so adding 12 makes 19 and cannot overflow.
    m_bits |= quint32(code) << m_bitCount;
    m_bitCount += m_width;
    while (m_bitCount >= 8) {
        writeByte(quint8(m_bits));
        m_bits >>= 8;
        m_bitCount -= 8;
    }
}

void GifLzwEncoder::writeByte(quint8 byte)
{
    m_block[1 + m_blockSize++] = char(byte);
    if (m_blockSize == 255) {
        m_block[0] = char(255);
        m_out->append(m_block.data(), 256);
        m_blockSize = 0;
    }
}

} // namespace tavrin
