#include "Support/JsonScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavrin {

namespace {

// Longer numbers (no writer makes them) are left to QJsonDocument; up to this length the two readers are tested
// to agree.
constexpr std::ptrdiff_t numberLengthLimit = 64;

// Whole numbers up to 2^53 are exact as doubles.
constexpr std::uint64_t exactLimit = std::uint64_t(1) << 53;

constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The bytes that stand for themselves in a string: ASCII but the quote and the backslash.
constexpr auto plainInString = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 0x80; ++c)
        plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 sequence of a non-ASCII character at p, or 0. Overlong forms, UTF-16
// surrogates and code points beyond U+10FFFF are not well-formed; QJsonDocument rejects them too.
int utf8Length(const char* p, const char* end)
{
    const auto byte = [&](std::ptrdiff_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return end - p > i && static_cast<unsigned char>(p[i]) >= low && static_cast<unsigned char>(p[i]) <= high;
    };
    const unsigned lead = static_cast<unsigned char>(p[0]);
    if (lead >= 0xC2 && lead <= 0xDF)
        return byte(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const bool second = lead == 0xE0 ? byte(1, 0xA0) : lead == 0xED ? byte(1, 0x80, 0x9F) : byte(1);
        return second && byte(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0 ? byte(1, 0x90) : lead == 0xF4 ? byte(1, 0x80, 0x8F) : byte(1);
        return second && byte(2) && byte(3) ? 4 : 0;
    }
    return 0;
}

// Eight bytes as one word, the first byte lowest.
std::uint64_t eightBytes(const char* p)
{
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        bytes = __builtin_bswap64(bytes);
    return bytes;
}

constexpr std::uint64_t everyByte(unsigned char c)
{
    return 0x0101010101010101 * c;
}

// Eight ASCII digits at once, as one number, or false when the eight bytes are not all digits.
bool eightDigits(const char* p, std::uint64_t& number)
{
    std::uint64_t bytes = eightBytes(p);
    // Every byte 0x30..0x39: its high nibble is 3, and adding 6 does not carry into it.
    if (((bytes & 0xF0F0F0F0F0F0F0F0) | (((bytes + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4))
        != 0x3333333333333333)
        return false;
    bytes -= 0x3030303030303030;
    bytes = bytes * 10 + (bytes >> 8); // pairs of digits
    constexpr std::uint64_t mask = 0x000000FF000000FF;
    bytes = ((bytes & mask) * (100 + (1000000ULL << 32)) + ((bytes >> 16) & mask) * (1 + (10000ULL << 32))) >> 32;
    number = std::uint32_t(bytes);
    return true;
}

// Appends the digits from p on to number (wrapping around beyond 19 digits) and returns where they end.
// Long runs of digits (fractions) go eight at a time.
template <bool manyDigits>
inline const char* gatherDigits(const char* p, const char* end, std::uint64_t& number)
{
    // A local, since stores through `number` could alias the text and would be redone every digit.
    std::uint64_t gathered = number;
    std::uint64_t eight = 0;
    while (manyDigits && end - p >= 8 && eightDigits(p, eight)) {
        gathered = gathered * 100000000 + eight;
        p += 8;
    }
    for (; p != end && isDigit(*p); ++p)
        gathered = gathered * 10 + std::uint64_t(*p - '0');
    number = gathered;
    return p;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

JsonScanner::JsonScanner(QByteArrayView text)
    : m_pos(text.data())
    , m_end(text.data() + text.size())
{
    // QJsonDocument skips the mark only when something follows it.
    if (text.size() > 3 && text.startsWith("\xEF\xBB\xBF"))
        m_pos += 3;
}

void JsonScanner::skipMoreSpace()
{
    while (m_pos != m_end && isSpace(*m_pos)) {
        ++m_pos;
        // Indentation, eight spaces at a time.
        while (m_end - m_pos >= 8 && eightBytes(m_pos) == everyByte(' '))
            m_pos += 8;
    }
}

bool JsonScanner::readNumber(double& value)
{
    if (m_failed)
        return false;
    skipSpace();
    // Strictly the JSON grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, gathering the digits on the
    // way (they wrap around beyond 19, when they are not used).
    const char* const start = m_pos;
    const char* p = start;
    const bool negative = p != m_end && *p == '-';
    if (negative)
        ++p;
    if (p == m_end || !isDigit(*p))
        return fail();
    std::uint64_t digits = 0;
    std::ptrdiff_t digitCount = 0;
    int exponent = 0;
    if (*p == '0') {
        ++p;
    } else {
        const char* const first = p;
        p = gatherDigits<false>(p, m_end, digits);
        digitCount = p - first;
    }
    if (p != m_end && *p == '.') {
        const char* const first = ++p;
        p = gatherDigits<true>(p, m_end, digits);
        if (p == first)
            return fail();
        digitCount += p - first;
        exponent = -int(std::min<std::ptrdiff_t>(p - first, numberLengthLimit + 1));
    }
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != m_end && *p == '-';
        if (p != m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p == m_end || !isDigit(*p))
            return fail();
        int written = 0;
        for (; p != m_end && isDigit(*p); ++p)
            written = std::min(written * 10 + (*p - '0'), 100000);
        exponent += negativeExponent ? -written : written;
    }
    if (p - start > numberLengthLimit)
        return fail();

    if (digitCount <= 19 && digits <= exactLimit && exponent >= -22 && exponent <= 22) {
        // Both operands are exact doubles (10^22 is the largest exact power of ten), so the one rounding of
        // the product or quotient gives the correctly rounded value.
        value = exponent < 0 ? double(digits) / powersOfTen[-exponent] : double(digits) * powersOfTen[exponent];
        if (negative)
            value = -value;
    } else {
        // Correctly rounded, as Qt's reading is; what overflows or underflows to zero Qt rejects, and so fail.
        const auto [end, error] = std::from_chars(start, p, value);
        if (error != std::errc() || end != p || !std::isfinite(value))
            return fail();
    }
    // QJsonDocument keeps every whole number as an integer, so minus zero comes back as zero.
    if (value == 0)
        value = 0;
    m_pos = p;
    return true;
}

bool JsonScanner::readString(Text& text)
{
    if (m_failed)
        return false;
    skipSpace();
    if (m_pos == m_end || *m_pos != '"')
        return fail();
    const char* const start = m_pos + 1;
    const char* p = start;
    bool ascii = true;
    while (p != m_end) {
        // Control characters are not valid JSON in a string, yet QJsonDocument takes them as they are.
        while (p != m_end && plainInString[static_cast<unsigned char>(*p)])
            ++p;
        if (p == m_end)
            break;
        const char c = *p;
        if (c == '"') {
            text = ascii ? Text{std::string_view(start, size_t(p - start)), true} : Text{{}, false};
            m_pos = p + 1;
            return true;
        }
        if (c == '\\') {
            m_pos = start;
            return readEscapedString(text);
        }
        const int length = utf8Length(p, m_end);
        if (length == 0)
            return fail();
        p += length;
        ascii = false;
    }
    return fail();
}

bool JsonScanner::readEscapedString(Text& text)
{
    m_buffer.clear();
    bool ascii = true;
    while (m_pos != m_end) {
        const char c = *m_pos;
        if (c == '"') {
            text = ascii ? Text{m_buffer, true} : Text{{}, false};
            ++m_pos;
            return true;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            const int length = utf8Length(m_pos, m_end);
            if (length == 0)
                return fail();
            m_pos += length;
            ascii = false;
            continue;
        }
        ++m_pos;
        if (c != '\\') {
            m_buffer += c;
            continue;
        }
        if (m_pos == m_end)
            return fail();
        const char escaped = *m_pos++;
        switch (escaped) {
        case 'b':
            m_buffer += '\b';
            break;
        case 'f':
            m_buffer += '\f';
            break;
        case 'n':
            m_buffer += '\n';
            break;
        case 'r':
            m_buffer += '\r';
            break;
        case 't':
            m_buffer += '\t';
            break;
        case 'u': {
            if (m_end - m_pos < 4)
                return fail();
            int code = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(*m_pos++);
                if (digit < 0)
                    return fail();
                code = code * 16 + digit;
            }
            // Lone surrogates included: QJsonDocument keeps every escaped code unit as it is.
            if (code < 0x80)
                m_buffer += char(code);
            else
                ascii = false;
            break;
        }
        default:
            // Qt takes any other escaped character as itself ("\q" is "q"), which is harmless for ASCII; after
            // a non-ASCII byte its behaviour depends on the bytes that follow, so that is left to it.
            if (static_cast<unsigned char>(escaped) >= 0x80)
                return fail();
            m_buffer += escaped;
            break;
        }
    }
    return fail();
}

bool JsonScanner::skipLiteral(std::string_view word)
{
    if (size_t(m_end - m_pos) < word.size() || std::string_view(m_pos, word.size()) != word)
        return fail();
    m_pos += word.size();
    return true;
}

bool JsonScanner::skipValue()
{
    if (m_failed)
        return false;
    skipSpace();
    if (m_pos == m_end)
        return fail();
    switch (*m_pos) {
    case '{': {
        if (!enterObject())
            return false;
        Text key;
        while (nextKey(key)) {
            if (!skipValue())
                return false;
        }
        return !m_failed;
    }
    case '[':
        if (!enterArray())
            return false;
        while (nextElement()) {
            if (!skipValue())
                return false;
        }
        return !m_failed;
    case '"': {
        Text text;
        return readString(text);
    }
    case 't':
        return skipLiteral("true");
    case 'f':
        return skipLiteral("false");
    case 'n':
        return skipLiteral("null");
    default: {
        double number = 0;
        return readNumber(number);
    }
    }
}

bool JsonScanner::finish()
{
    if (m_failed || m_depth != 0)
        return false;
    skipSpace();
    return m_pos == m_end;
}

} // namespace tavrin
