#pragma once

#include <QByteArrayView>

#include <string>
#include <string_view>

namespace tavrin {

// A forward-only reader of JSON text, for the few large files that must load faster than building a
// QJsonDocument allows. It never builds a tree and allocates only for strings with escapes.
//
// It reads a subset of what QJsonDocument (and so the strict coder, Support/Json.h) reads: every text it reads
// to the end, QJsonDocument reads too, with the same numbers and the same decoded strings. Besides invalid
// JSON it also fails on a few valid but unusual forms it leaves to the strict coder: numbers outside the JSON
// grammar that Qt tolerates ("1.", ".5") or longer than 64 characters, a backslash before a non-ASCII byte,
// nesting deeper than 512 levels. Failing says nothing about why: callers fall back to the strict coder, which
// decides and names the problem.
//
// Every occurrence of a key that appears twice in an object is handed to the caller, whereas QJsonDocument keeps
// only the last one: a caller that reads a key should fail when it meets that key again.
class JsonScanner {
public:
    // Skips a UTF-8 byte order mark, as QJsonDocument does. The text must outlive the scanner.
    explicit JsonScanner(QByteArrayView text);

    // A decoded string. Strings of ASCII characters only (after decoding escapes) are given as their text;
    // any other string has `ascii` false and no text, so it equals no ASCII name. The text is valid until the
    // next read.
    struct Text {
        std::string_view chars;
        bool ascii = true;

        // Byte by byte: names are short, and a call of memcmp for each would cost more than the comparing.
        bool is(std::string_view name) const
        {
            if (!ascii || chars.size() != name.size())
                return false;
            for (size_t i = 0; i < name.size(); ++i) {
                if (chars[i] != name[i])
                    return false;
            }
            return true;
        }
    };

    // Every read returns false on failure, after which every read fails. nextKey() and nextElement() also
    // return false at the end of their container; failed() tells the two apart.
    bool failed() const { return m_failed; }

    // '{' ... '}': after nextKey() gave a key, read or skip exactly one value.
    bool enterObject() { return enter('{'); }
    bool nextKey(Text& key) { return next('}') && readString(key) && expect(':'); }

    // '[' ... ']': after nextElement() gave true, read or skip exactly one value.
    bool enterArray() { return enter('['); }
    bool nextElement() { return next(']'); }

    // A number, as QJsonDocument reads it (minus zero reads as zero). Fails for anything else, null included.
    bool readNumber(double& value);
    bool readString(Text& text);
    // Any one value, checked as thoroughly as QJsonDocument checks it.
    bool skipValue();

    // True when the value read was the whole text (only whitespace follows) and nothing failed.
    bool finish();

private:
    // The steps between values are here to be inlined: they run some twenty times for each record of a large
    // file, and as calls they took a fifth of the reading.

    // QJsonDocument itself gives up beyond 1024 levels; what lies between is left to it.
    static constexpr int depthLimit = 512;

    // The four whitespace characters of JSON; QJsonDocument treats no other byte as space.
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    bool fail()
    {
        m_failed = true;
        return false;
    }
    void skipSpace()
    {
        if (m_pos != m_end && isSpace(*m_pos))
            skipMoreSpace();
    }
    void skipMoreSpace();
    bool expect(char c)
    {
        skipSpace();
        if (m_pos == m_end || *m_pos != c)
            return fail();
        ++m_pos;
        return true;
    }
    bool enter(char opening)
    {
        if (m_failed || !expect(opening))
            return false;
        if (++m_depth > depthLimit)
            return fail();
        m_first = true;
        return true;
    }
    // Past the separator before the next member of the container, or past its closing bracket (false).
    bool next(char closing)
    {
        if (m_failed)
            return false;
        skipSpace();
        if (m_pos == m_end)
            return fail();
        const bool first = m_first;
        m_first = false;
        if (*m_pos == closing) {
            ++m_pos;
            --m_depth;
            return false;
        }
        // A separator with nothing after it ("[1,]") fails in the reader of what should follow.
        return first || expect(',');
    }
    bool readEscapedString(Text& text); // from just after the opening quote
    bool skipLiteral(std::string_view word);

    const char* m_pos;
    const char* m_end;
    int m_depth = 0;
    // Set when a container was just entered: its first nextKey()/nextElement() expects no separator.
    bool m_first = false;
    bool m_failed = false;
    std::string m_buffer;
};

} // namespace tavrin
