#include "Support/JsonTextWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tavrin {

namespace {

// The longest shortest form of a double: "-2.2250738585072014e-308".
constexpr qsizetype longestNumber = 24;

} // namespace

JsonTextWriter::JsonTextWriter(qsizetype expectedSize)
{
    grow(std::max<qsizetype>(expectedSize, 64));
}

void JsonTextWriter::grow(qsizetype count)
{
    const qsizetype size = m_pos - m_begin;
    m_bytes.resize(std::max(m_bytes.size() * 2, size + count));
    m_begin = m_bytes.data();
    m_pos = m_begin + size;
    m_end = m_begin + m_bytes.size();
}

bool JsonTextWriter::number(double value)
{
    if (!std::isfinite(value))
        return false;
    if (longestNumber > m_end - m_pos)
        grow(longestNumber);
    // Pointer positions are mostly whole numbers, which print much faster as integers; below 2^53 that is
    // exact, if not always the fewest characters ("1000000000000000" for 1e+15).
    if (std::abs(value) < 9007199254740992.0 && value == std::trunc(value))
        m_pos = std::to_chars(m_pos, m_end, std::int64_t(value)).ptr;
    else
        m_pos = std::to_chars(m_pos, m_end, value).ptr;
    return true;
}

QByteArray JsonTextWriter::take()
{
    m_bytes.resize(m_pos - m_begin);
    m_begin = m_pos = m_end = nullptr;
    return std::move(m_bytes);
}

} // namespace tavrin
