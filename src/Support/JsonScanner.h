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
    bool enterObject();
    bool nextKey(Text& key);

    // '[' ... ']': after nextElement() gave true, read or skip exactly one value.
    bool enterArray();
    bool nextElement();

    // A number, as QJsonDocument reads it (minus zero reads as zero). Fails for anything else, null included.
    bool readNumber(double& value);
    bool readString(Text& text);
    // Any one value, checked as thoroughly as QJsonDocument checks it.
    bool skipValue();

    // True when the value read was the whole text (only whitespace follows) and nothing failed.
    bool finish();

private:
    bool fail();
    void skipSpace();
    bool expect(char c);
    bool enter(char opening);
    // Past the separator before the next member of the container, or past its closing bracket (false).
    bool next(char closing);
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
