/*
 * Gives the same JSON texts to the scanner and to Qt's parser and compares what they accept and
 * which values they produce. The scanner is driven step by step: enter the container, advance,
 * consume the value, and call finish last to learn whether the whole text was good. It may refuse
 * a text that Qt accepts, but the reverse is a failure. Tables cover the known boundaries, and
 * generated numbers, byte sequences and damaged documents cover the ground between them. The
 * random generators have fixed seeds, so a run can be repeated.
 */
#include "Support/JsonScanner.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

using namespace tavrin;

// The scanner promises that whatever it reads, QJsonDocument reads too, with the same numbers and strings;
// these tests hold it to that by running both over the same texts.

namespace {

// Only the error code counts; the parsed document is dropped.
bool qtReads(const QByteArray& text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError;
}

// Reads a whole document with the scanner, skipping every value under the top-level object or array.
bool scannerReads(const QByteArray& text)
{
    JsonScanner object(text);
    if (object.enterObject()) {
        JsonScanner::Text key;
        // nextKey ends the loop at the closing brace and also when the text is bad, and the result
        // of skipValue is not looked at. It is finish that tells the cases apart: for {"a":1,} the
        // loop ends, and finish has to return false.
        while (object.nextKey(key))
            object.skipValue();
        return object.finish();
    }
    // A second scanner starts again from the first byte, so nothing depends on the state a failed
    // enterObject leaves behind.
    JsonScanner array(text);
    if (!array.enterArray())
        return false;
    while (array.nextElement())
        array.skipValue();
    return array.finish();
}

// The one number in "[number]", as each reads it.
std::optional<double> scannerNumber(const QByteArray& number)
{
    // Held in a variable so that the bytes outlive the scanner, whether or not it copies them.
    const QByteArray text = "[" + number + "]";
    JsonScanner in(text);
    double value = 0;
    // The second nextElement must return false, which shows that the array held one number and no
    // more. The chain stops at the first step that fails, so value is returned only after the
    // whole text has passed.
    if (in.enterArray() && in.nextElement() && in.readNumber(value) && !in.nextElement() && in.finish())
        return value;
    return std::nullopt;
}

std::optional<double> qtNumber(const QByteArray& number)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + number + "]", &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.array().at(0).toDouble();
}

// Comparing doubles with == treats 0.0 and -0.0 as equal and would hide a lost minus sign; their
// bit patterns differ.
std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// A depth of 2 gives [[]].
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Takes ints so that values from 0x80 up can be listed without casts. Bytes are appended one at a
// time, so a zero among them is kept.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

// With reads both parsers accept the text, with leftToQt only Qt does, and with invalid both
// refuse. There is no value for a text that only the scanner accepts, since that must not happen.
enum class Verdict { reads, leftToQt, invalid };

} // namespace

TEST(JsonScanner, AgreesWithQtOnWholeDocuments)
{
    struct Case {
        const char* name;
        // A byte array rather than a C string, because two cases contain a zero byte. They pass
        // their length, 7 and 3; without it the text would end at the zero.
        QByteArray text;
        Verdict verdict;
    };
    // Several cases come in pairs around a limit: 512 and 513 levels for the scanner, 1024 and
    // 1025 for Qt. A zero with a huge exponent is read, while 1e-400 is refused because a nonzero
    // number would become zero. In the last cases the literal is split after \x0B and \x0C, since
    // the digit 1 would otherwise be taken as part of the hex escape.
    const Case cases[] = {
        {"empty object", "{}", Verdict::reads},
        {"empty array", "[]", Verdict::reads},
        {"whitespace everywhere", " \t\r\n{ \"a\" \n:\t[ 1 , 2 ] , \"b\" : { } }\r\n", Verdict::reads},
        {"byte order mark", "\xEF\xBB\xBF{}", Verdict::reads},
        {"every kind of value", R"({"a":1,"b":[true,false,null],"c":{"d":"e"},"f":-2.5e-3,"g":[[[]]]})",
         Verdict::reads},
        {"every escape", R"(["\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00\ud800"])", Verdict::reads},
        {"escaped letter taken as itself", R"(["\q\'"])", Verdict::reads},
        {"raw control characters in a string", "[\"a\tb\x01\"]", Verdict::reads},
        {"raw zero byte in a string", QByteArray("[\"a\0b\"]", 7), Verdict::reads},
        {"UTF-8 text", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBE\xF4\x8F\xBF\xBF\"]", Verdict::reads},
        {"duplicate keys", R"({"a":1,"a":[2]})", Verdict::reads},
        {"zero with a huge exponent", "[0e400,-0.0E-999]", Verdict::reads},
        {"extreme numbers", "[5e-324,1.7976931348623157e308,-2.2250738585072014e-308]", Verdict::reads},
        {"512 levels", nested(512), Verdict::reads},

        {"point without digits", "[1.]", Verdict::leftToQt},
        {"fraction without integer", "[.5,-.5]", Verdict::leftToQt},
        {"number longer than 64 characters", "[1" + QByteArray(70, '0') + "]", Verdict::leftToQt},
        {"backslash before a lone lead byte", "[\"\\\xC3\"]", Verdict::leftToQt},
        {"513 levels", nested(513), Verdict::leftToQt},
        {"1024 levels", nested(1024), Verdict::leftToQt},

        {"nothing", "", Verdict::invalid},
        {"only whitespace", " \n", Verdict::invalid},
        {"only a byte order mark", "\xEF\xBB\xBF", Verdict::invalid},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", Verdict::invalid},
        {"a number at the top", "1", Verdict::invalid},
        {"a string at the top", "\"a\"", Verdict::invalid},
        {"null at the top", "null", Verdict::invalid},
        {"unclosed object", "{", Verdict::invalid},
        {"unclosed array", "[1,2", Verdict::invalid},
        {"closing only", "}", Verdict::invalid},
        {"key without value", R"({"a"})", Verdict::invalid},
        {"colon without value", R"({"a":})", Verdict::invalid},
        {"trailing comma in object", R"({"a":1,})", Verdict::invalid},
        {"trailing comma in array", "[1,]", Verdict::invalid},
        {"leading comma", "[,1]", Verdict::invalid},
        {"missing comma", "[1 2]", Verdict::invalid},
        {"missing colon", R"({"a" 1})", Verdict::invalid},
        {"number as key", "{1:2}", Verdict::invalid},
        {"single quotes", "{'a':1}", Verdict::invalid},
        {"leading zero", "[01]", Verdict::invalid},
        {"lone minus", "[-]", Verdict::invalid},
        {"plus sign", "[+1]", Verdict::invalid},
        {"exponent without digits", "[1e]", Verdict::invalid},
        {"signed exponent without digits", "[1e+]", Verdict::invalid},
        {"hexadecimal", "[0x10]", Verdict::invalid},
        {"not a number", "[NaN]", Verdict::invalid},
        {"infinity", "[Infinity]", Verdict::invalid},
        {"overflow", "[1e400]", Verdict::invalid},
        {"negative overflow", "[-1.8e308]", Verdict::invalid},
        {"underflow to zero", "[1e-400]", Verdict::invalid},
        {"cut literal", "[tru]", Verdict::invalid},
        {"capitalised literal", "[True]", Verdict::invalid},
        {"unterminated string", R"(["abc])", Verdict::invalid},
        {"short unicode escape", R"(["\u12"])", Verdict::invalid},
        {"bad hex digit", R"(["\u12G4"])", Verdict::invalid},
        {"backslash at the end", "[\"\\", Verdict::invalid},
        {"backslash before a two-byte character", "[\"\\\xC3\xA9\"]", Verdict::invalid},
        {"overlong encoding", "[\"\xC0\x80\"]", Verdict::invalid},
        {"encoded surrogate", "[\"\xED\xA0\x80\"]", Verdict::invalid},
        {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", Verdict::invalid},
        {"lone continuation byte", "[\"\x80\"]", Verdict::invalid},
        {"cut sequence", "[\"\xE2\x82\"]", Verdict::invalid},
        {"garbage after the document", "{}x", Verdict::invalid},
        {"two documents", "{} {}", Verdict::invalid},
        {"zero byte after the document", QByteArray("{}\0", 3), Verdict::invalid},
        {"extra closing bracket", "[]]", Verdict::invalid},
        {"vertical tab as space", "[\x0B" "1]", Verdict::invalid},
        {"form feed as space", "[\x0C" "1]", Verdict::invalid},
        {"1025 levels", nested(1025), Verdict::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scannerReads(c.text), c.verdict == Verdict::reads);
        EXPECT_EQ(qtReads(c.text), c.verdict != Verdict::invalid);
    }
}

TEST(JsonScanner, NumbersReadAsQtReadsThem)
{
    // Boundaries of the exact shortcut (2^53, 10^22), of the double range, ties, and minus zero.
    const char* table[] = {
        "0", "-0", "-0.0", "-0e5", "1", "-1", "9007199254740991", "9007199254740992", "9007199254740993",
        "18446744073709551616", "99999999999999999999", "1.0", "1.000", "0.1", "0.30000000000000004",
        "1e22", "1e23", "1.5e22", "4.35e-21", "123456789e-22", "1234567890123456789e-5", "8.33e-3",
        "1E+2", "2.2250738585072011e-308", "2.4703282292062328e-324", "2.4703282292062327e-324",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "0.000000000000000000000000000001", "123456789012345678901234567890e-10",
    };
    // 9007199254740993 lies halfway between two doubles and goes to the even one,
    // 9007199254740992. 1.7976931348623158e308 still rounds down to the largest double, while the
    // same number ending in 9 overflows. 2.4703282292062328e-324 is just over half the smallest
    // double and rounds up to it; ending in 7 it is just under half and falls to zero.
    for (const char* number : table) {
        SCOPED_TRACE(number);
        const std::optional<double> ours = scannerNumber(number);
        const std::optional<double> qt = qtNumber(number);
        // Must stop the test on a mismatch, because the comparison below dereferences qt after
        // testing only ours.
        ASSERT_EQ(ours.has_value(), qt.has_value());
        if (ours) {
            EXPECT_EQ(bits(*ours), bits(*qt)) << *ours << " " << *qt;
        }
    }

    // Random numbers in the JSON grammar: up to 64 characters the scanner reads exactly those Qt reads,
    // bit for bit.
    std::mt19937_64 random(20240611);
    const auto digits = [&](int count, bool leadingZeroAllowed) {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            char digit = char('0' + random() % 10);
            // JSON allows no leading zero in an integer part, so a first 0 becomes 1: drawing 0,
            // 4, 2 gives 142. Fractions and exponents may start with zero and pass true.
            if (i == 0 && !leadingZeroAllowed && digit == '0')
                digit = '1';
            text += digit;
        }
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        QByteArray number = random() % 2 ? "-" : "";
        // One number in six has a plain 0 here. Otherwise three quarters have at most 17 digits
        // and the rest up to 30, more than a 64-bit integer holds.
        number += random() % 6 == 0 ? QByteArray("0") : digits(1 + int(random() % (random() % 4 ? 17 : 30)), false);
        if (random() % 2)
            number += "." + digits(1 + int(random() % (random() % 4 ? 18 : 30)), true);
        if (random() % 2) {
            number += random() % 2 ? "e" : "E";
            number += random() % 3 == 0 ? "-" : random() % 2 ? "+" : "";
            // Mostly one to three digits, so up to 999, which crosses both ends of the double
            // range; one time in eight up to six digits. Where a number is out of range, both
            // parsers have to refuse it.
            number += digits(1 + int(random() % (random() % 8 ? 3 : 6)), true);
        }
        // The longest possible number has 70 characters: a sign, 30 digits, a point, 30 digits,
        // then e, a sign and 6 digits. The few above 64 are left out because the scanner leaves
        // those to Qt.
        if (number.size() > 64)
            continue;
        SCOPED_TRACE(number.constData());
        const std::optional<double> ours = scannerNumber(number);
        const std::optional<double> qt = qtNumber(number);
        ASSERT_EQ(ours.has_value(), qt.has_value());
        if (ours) {
            ASSERT_EQ(bits(*ours), bits(*qt)) << *ours << " " << *qt;
        }
    }
}

TEST(JsonScanner, StringsDecodeAsQtDecodesThem)
{
    // Each entry includes its own quotation marks, so putting brackets around it makes a complete
    // document.
    const char* table[] = {
        R"("")",           R"("kind")",           R"("leftDown")",     R"("\u006bind")",
        R"("\"\\\/")",     R"("\b\f\n\r\t")",     R"("\q\ \'")",       R"("a\u0000b")",
        R"("\u007F\u0041")", R"("a string that is longer than eight bytes, with \"escapes\" late")",
        R"("\u00e9")",     "\"caf\xC3\xA9\"",     R"("\ud800")",       R"("\uD83D\uDE00")",
    };
    for (const char* string : table) {
        SCOPED_TRACE(string);
        const QByteArray text = QByteArray("[") + string + "]";
        JsonScanner in(text);
        JsonScanner::Text decoded;
        // decoded is used after nextElement and finish have run, so its characters must stay valid
        // across those calls.
        ASSERT_TRUE(in.enterArray() && in.nextElement() && in.readString(decoded) && !in.nextElement() && in.finish());
        const QString qt = QJsonDocument::fromJson(text).array().at(0).toString();
        bool qtAscii = true;
        for (const QChar c : qt)
            qtAscii = qtAscii && c.unicode() < 0x80;
        EXPECT_EQ(decoded.ascii, qtAscii);
        if (decoded.ascii)
            EXPECT_EQ(QString::fromLatin1(decoded.chars.data(), qsizetype(decoded.chars.size())), qt);
        else
            EXPECT_TRUE(decoded.chars.empty());
    }

    // Raw UTF-8: every byte pair after a lead byte, and the three- and four-byte forms around their limits.
    // Here the scanner reads exactly what Qt reads.
    std::vector<QByteArray> sequences;
    // That is 128 first bytes with 256 second bytes each, 32768 pairs. A second byte of 0x22
    // closes the string early and leaves the first byte without its continuation.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 0; second <= 0xFF; ++second)
            sequences.push_back(bytesOf({lead, second}));
    }
    // Continuation bytes run from 0x80 to 0xBF. After some lead bytes the range is narrower: 0xE0
    // needs at least 0xA0, 0xED at most 0x9F, 0xF0 at least 0x90 and 0xF4 at most 0x8F. The table
    // has the values on both sides of each limit.
    const int edges[] = {0x22, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (int lead = 0xE0; lead <= 0xFF; ++lead) {
        for (int second : edges) {
            for (int third : edges) {
                sequences.push_back(bytesOf({lead, second, third}));
                for (int fourth : {0x22, 0x80, 0xBF, 0xC0})
                    sequences.push_back(bytesOf({lead, second, third, fourth}));
            }
        }
    }
    for (const QByteArray& sequence : sequences) {
        const QByteArray text = "[\"" + sequence + "\"]";
        // Equality works both ways here, so refusing a sequence that Qt reads fails as well. The
        // bytes are shown in hex because many are not printable text.
        ASSERT_EQ(scannerReads(text), qtReads(text)) << sequence.toHex().constData();
    }
}

TEST(JsonScanner, NothingQtRejectsSurvivesMutation)
{
    const QByteArray valid = "{\"a\": [1, -2.5e3, \"x\\u0041\\n\", true, null, {\"b\": {}}], \"c\": \"\xC3\xA9\", "
                             "\"d\": 0.125, \"e\": [[0, 1], [2, 3]]}";
    // If the undamaged text were refused, the mutations would start from a bad document and prove
    // little.
    ASSERT_TRUE(scannerReads(valid));
    // Mostly characters that mean something in JSON, so that edits often land near valid syntax,
    // plus the two bytes of é and two bytes that are not valid UTF-8 alone.
    const QByteArray alphabet = QByteArray("{}[]:,\"\\ \n-+.eE0123456789tfnulxu\xC3\xA9\x80\xFF");
    std::mt19937_64 random(7);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray text = valid;
        for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
            // The position may equal the size, which lets an insertion go at the very end. Adding
            // 1 also keeps the divisor above zero after an earlier edit has emptied the text.
            const qsizetype at = qsizetype(random() % quint64(text.size() + 1));
            const char c = alphabet[qsizetype(random() % quint64(alphabet.size()))];
            switch (random() % 4) {
            case 0:
                text.insert(at, c);
                break;
            case 1:
                text.remove(at, 1);
                break;
            case 2:
                // At the end there is no byte to overwrite, so this edit then changes nothing.
                if (at < text.size())
                    text[at] = c;
                break;
            default:
                text.truncate(at);
                break;
            }
        }
        // Checked in one direction only: a text the scanner refuses is passed over, whatever Qt
        // makes of it.
        if (scannerReads(text)) {
            ++read;
            ASSERT_TRUE(qtReads(text)) << text.constData();
        }
    }
    EXPECT_GT(read, 100); // the mutations must not all break the text
}
