#pragma once

#include <QByteArray>

#include <cstring>
#include <string_view>

namespace tavrin {

// Builds JSON text piece by piece, for the few large files that must save faster than building a QJsonDocument
// allows. The caller writes the structure (braces, keys in the order the format fixes, separators) as raw
// text; the writer adds numbers in their shortest round-trip form and manages the buffer.
class JsonTextWriter {
public:
    // expectedSize is a hint that saves growing the buffer.
    explicit JsonTextWriter(qsizetype expectedSize = 0);

    // Appended as it is: the caller answers for it being valid JSON.
    void raw(std::string_view text)
    {
        if (qsizetype(text.size()) > m_end - m_pos)
            grow(qsizetype(text.size()));
        std::memcpy(m_pos, text.data(), text.size());
        m_pos += text.size();
    }

    // The shortest text that reads back to the same double ("0.1", "1e-07", "-2.5e+300"); whole numbers
    // below 2^53 are written as integers ("960"). JSON has no form for infinities and not-a-number: those
    // write nothing and return false.
    bool number(double value);

    // The text written so far; the writer is empty afterwards.
    QByteArray take();

private:
    void grow(qsizetype count);

    QByteArray m_bytes;
    char* m_begin = nullptr;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

} // namespace tavrin
