/*
 * Checks how a cursor timeline is read from and written to JSON text, starting from one small
 * sample, kTimeline, which the cases edit. Most tests hand a text to expectSameAsStrict(), which
 * runs three readers over it and compares their values bit for bit, or their error sentences. Its
 * return value tells whether the fast reader took the text itself, so a test can require that,
 * forbid it or count it. The texts come from hand-written edits, cuts, edits along every path of
 * the parsed sample, and seeded random byte edits. The last three tests turn to the writer: its
 * layout, the exact round trip of numbers and the numbers it refuses. The tests share only the
 * constant text, so they run in any order.
 */
#include "Project/CursorTimeline.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <variant>

using namespace tavrin;

// cursor.json is read by a fast reader of the text, with the strict coder (JsonReader over QJsonDocument) as
// the reference: for every text, fromFileBytes() must give what the strict coder gives, the same timeline or
// the same error sentence, and the fast reader alone must never read a text the strict coder rejects.

namespace {

// Out of time order on purpose: reading keeps the order as stored.
const char* kTimeline =
    R"({"events":[{"kind":"leftDown","t":0.5,"x":100,"y":200.5},{"kind":"move","t":0.25,"x":-40,"y":12.125},)"
    R"({"kind":"key","t":-0.02,"x":1,"y":2}],"originSamples":[{"rect":[[100,50],[1280,800]],"t":0},)"
    R"({"rect":[[140,60],[1200,700]],"t":3.5}]})";

// What one read came to: either a timeline, or no timeline and the sentence of the error.
struct Outcome {
    std::optional<CursorTimeline> timeline;
    QString message;
};

template <class Read>
Outcome outcomeOf(Read read)
{
    // Only JsonError counts as a rejected text. Any other exception passes through and fails the
    // running test, so a crash-like error in a reader cannot be taken for a matching rejection.
    try {
        return {read(), {}};
    } catch (const JsonError& error) {
        return {std::nullopt, error.message()};
    }
}

// Compares the 64 bits of two doubles: -0.0 == 0.0 is true, yet their bits are 0x8000000000000000
// and 0, so this tells them apart. A NaN equals itself here if its bits are the same.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Equal to the bit: operator== would take minus zero for zero.
bool sameBits(const CursorTimeline& a, const CursorTimeline& b)
{
    // The sizes must be compared first, since the loops below index b with the positions of a.
    if (a.events.size() != b.events.size() || a.originSamples.size() != b.originSamples.size())
        return false;
    for (size_t i = 0; i < a.events.size(); ++i) {
        const CursorEvent& e = a.events[i];
        const CursorEvent& f = b.events[i];
        if (!sameBits(e.t, f.t) || !sameBits(e.x, f.x) || !sameBits(e.y, f.y) || e.kind != f.kind)
            return false;
    }
    for (size_t i = 0; i < a.originSamples.size(); ++i) {
        const CaptureOriginSample& s = a.originSamples[i];
        const CaptureOriginSample& u = b.originSamples[i];
        if (!sameBits(s.t, u.t) || !sameBits(s.rect.x(), u.rect.x()) || !sameBits(s.rect.y(), u.rect.y())
            || !sameBits(s.rect.width(), u.rect.width()) || !sameBits(s.rect.height(), u.rect.height()))
            return false;
    }
    return true;
}

// Runs the file reader, the fast reader and the strict coder over one text and checks that they agree.
// Returns whether the fast reader read the text itself.
bool expectSameAsStrict(const QByteArray& text)
{
    // The text goes to the strict coder first, because its outcome is the yardstick for both other
    // readers.
    const Outcome strict = outcomeOf([&] { return json::decode<CursorTimeline>(text); });
    const Outcome file = outcomeOf([&] { return CursorTimeline::fromFileBytes(text); });
    EXPECT_EQ(file.message.toStdString(), strict.message.toStdString());
    EXPECT_EQ(file.timeline.has_value(), strict.timeline.has_value());
    // The checks are EXPECT, as ASSERT cannot be used in a function that returns a value. They
    // don't stop the function, so each timeline is tested for presence before it is dereferenced.
    if (file.timeline && strict.timeline) {
        EXPECT_TRUE(sameBits(*file.timeline, *strict.timeline));
    }

    // No result from the fast reader is no failure here: it may decline a valid text, which then
    // goes to the strict coder. Callers that care check the returned value.
    const std::optional<CursorTimeline> fast = CursorTimeline::fromFileBytesFast(text);
    if (fast) {
        EXPECT_TRUE(strict.timeline.has_value()) << "the fast reader read what the strict coder rejects: "
                                                 << qPrintable(strict.message);
        if (strict.timeline) {
            EXPECT_TRUE(sameBits(*fast, *strict.timeline));
        }
    }
    return fast.has_value();
}

// Edits the sample by replacing every occurrence of from, so from should be long enough to match
// one place only: "t":0.5, occurs once, while "t": occurs five times. Both arguments are C
// strings, so neither can hold a zero byte.
QByteArray withReplaced(const char* from, const char* to)
{
    const QByteArray text(kTimeline);
    // Without this check, a pattern that no longer occurs in the sample would leave the text as it
    // was, and the case would test the unedited sample.
    EXPECT_TRUE(text.contains(from)) << from;
    return QByteArray(text).replace(from, to);
}

// A position in a JSON value: keys and indexes from the top.
using Path = std::vector<std::variant<QString, qsizetype>>;

// Appends the path of every value below the top, each container before its contents. The path
// argument is a working stack: each push is undone after the recursive call, so the caller gets it
// back unchanged.
void collectPaths(const QJsonValue& value, Path& path, std::vector<Path>& paths)
{
    // The top value has an empty path and is left out, because replaced() needs at least one step
    // to follow.
    if (!path.empty())
        paths.push_back(path);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            path.emplace_back(it.key());
            collectPaths(it.value(), path, paths);
            path.pop_back();
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            path.emplace_back(i);
            collectPaths(array.at(i), path, paths);
            path.pop_back();
        }
    }
}

// A copy of node with the value at path[at...] replaced, or removed when there is no replacement.
QJsonValue replaced(const QJsonValue& node, const Path& path, size_t at, const std::optional<QJsonValue>& replacement)
{
    // Needs at < path.size(). For the path events, 1, t and the replacement 2.5, the first call
    // copies the top object, the second the list, the third the event, where t is set; each copy
    // is then stored in the one above on the way back. The node passed in stays as it was.
    const bool last = at + 1 == path.size();
    if (const auto* key = std::get_if<QString>(&path[at])) {
        QJsonObject object = node.toObject();
        if (last && !replacement)
            object.remove(*key);
        else
            object[*key] = last ? *replacement : replaced(object.value(*key), path, at + 1, replacement);
        return object;
    }
    // A step that is no key must be an index, as Path has just these two alternatives.
    const qsizetype index = std::get<qsizetype>(path[at]);
    QJsonArray array = node.toArray();
    if (last && !replacement)
        array.removeAt(index);
    else
        array[index] = last ? *replacement : replaced(array.at(index), path, at + 1, replacement);
    return array;
}

// Draws three numbers for each event and five for each of three samples. The kind is a cast of 0
// to 7, so the eight kinds must have these values.
CursorTimeline randomTimeline(std::mt19937_64& random, int eventCount)
{
    // Any finite double but zero (which reads back as +0 whatever its sign), of every exponent.
    const auto anyNumber = [&] {
        // One draw in four is a whole number, shifted right by 0 to 63 bits so that small ones
        // turn up too: a shift by 60 leaves -8 to 7. The others are 64 random bits taken as a
        // double. Infinities, NaNs and zeros are thrown away and drawn again.
        for (;;) {
            const double value = random() % 4 == 0 ? double(std::int64_t(random()) >> (random() % 64))
                                                   : std::bit_cast<double>(random());
            if (std::isfinite(value) && value != 0)
                return value;
        }
    };
    CursorTimeline timeline;
    for (int i = 0; i < eventCount; ++i)
        timeline.events.push_back({anyNumber(), anyNumber(), anyNumber(), CursorEventKind(random() % 8)});
    for (int i = 0; i < 3; ++i)
        timeline.originSamples.push_back({anyNumber(), QRectF(anyNumber(), anyNumber(), anyNumber(), anyNumber())});
    return timeline;
}

} // namespace

TEST(CursorTimelineFile, ValidTextsReadAsTheStrictCoderReadsThem)
{
    struct Case {
        const char* name;
        QByteArray text;
        bool fast; // read by the fast reader itself, not left to the strict coder
    };
    QByteArray spaced = kTimeline;
    // Each token is padded in its own pass. The padding holds no token and the sample's strings
    // hold none either, so no pass disturbs an earlier one or changes a key or a kind.
    for (const char* token : {"{", "}", "[", "]", ":", ","})
        spaced.replace(token, QByteArray(" \t\r\n") + token + "\r\n \t");
    const CursorTimeline timeline = json::decode<CursorTimeline>(kTimeline);

    // The last column is part of what is tested: a true row fails if the fast reader starts to
    // decline it, a false row if it starts to accept it. The 600 nested brackets stay under the
    // 1024 levels that Qt's parser allows, so the strict coder still reads that row.
    const Case cases[] = {
        {"compact", kTimeline, true},
        {"as the program writes it", timeline.toFileBytes(), true},
        {"as the strict coder writes it", json::toBytes(timeline.toJson()), true},
        {"whitespace around every token", spaced, true},
        {"byte order mark", "\xEF\xBB\xBF" + QByteArray(kTimeline), true},
        {"empty lists", R"({"events":[],"originSamples":[]})", true},
        {"keys in another order", R"({"originSamples":[{"t":1,"rect":[[0,0],[1,1]]}],)"
                                  R"("events":[{"y":2,"x":1,"t":0,"kind":"drag"}]})", true},
        {"every kind", R"({"events":[{"kind":"move","t":0,"x":0,"y":0},{"kind":"drag","t":0,"x":0,"y":0},)"
                       R"({"kind":"leftDown","t":0,"x":0,"y":0},{"kind":"leftUp","t":0,"x":0,"y":0},)"
                       R"({"kind":"rightDown","t":0,"x":0,"y":0},{"kind":"rightUp","t":0,"x":0,"y":0},)"
                       R"({"kind":"scroll","t":0,"x":0,"y":0},{"kind":"key","t":0,"x":0,"y":0}],"originSamples":[]})",
         true},
        {"escaped keys and kinds", withReplaced(R"("kind":"leftDown","t")", R"("k\u0069nd":"left\u0044own","\u0074")"),
         true},
        {"escaped list key", withReplaced(R"("originSamples")", R"("origin\u0053amples")"), true},
        {"exponents", withReplaced(R"("t":0.5,"x":100,"y":200.5)", R"("t":5e-1,"x":1E2,"y":2.005e+2)"), true},
        {"whole numbers with fractions", withReplaced(R"("x":100,)", R"("x":100.000,)"), true},
        {"minus zero", withReplaced(R"("t":0.5,"x":100)", R"("t":-0,"x":-0.0e3)"), true},
        {"extreme numbers",
         withReplaced(R"("t":0.5,"x":100,"y":200.5)",
                      R"("t":5e-324,"x":-1.7976931348623157e308,"y":123456789012345678901234567890)"),
         true},
        {"unknown keys holding anything",
         withReplaced(R"("t":0.5,)", "\"pressure\":{\"deep\":[1,{\"a\":null},\"\\u00e9\\n\",true]},\"t\":0.5,"
                                     "\"caf\xC3\xA9\":\"\xF0\x9F\x98\x80\",")
             .replace(R"({"events")", R"({"version":2,"events")")
             .replace(R"("t":3.5})", R"("t":3.5,"display":[],"rect2":{}})"),
         true},
        {"unknown keys twice", withReplaced(R"("t":0.5,)", R"("note":1,"note":"x","t":0.5,)"), true},

        // Valid but rare forms that the fast reader leaves to the strict coder.
        {"number forms outside the grammar", withReplaced(R"("t":0.5,"x":100)", R"("t":.5,"x":100.)"), false},
        {"a key twice: the last one counts", withReplaced(R"("t":0.5,)", R"("t":0.25,"t":0.5,)"), false},
        {"a list twice: the last one counts",
         withReplaced(R"({"events")", R"({"events":[{"kind":"drag","t":9,"x":9,"y":9}],"events")"), false},
        {"deep nesting in an unknown key",
         withReplaced(R"("t":0.5,)", "\"deep\":" + QByteArray(600, '[') + QByteArray(600, ']') + ",\"t\":0.5,"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // expectSameAsStrict() is also content when both readers reject a text with the same
        // sentence, so this line is what proves that the rows left to the strict coder are valid.
        EXPECT_NO_THROW(CursorTimeline::fromFileBytes(c.text));
        EXPECT_EQ(expectSameAsStrict(c.text), c.fast);
    }
}

TEST(CursorTimelineFile, InvalidTextsFailAsTheStrictCoderFails)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* message;
    };
    // Offsets count bytes of the edited text. The number 1e400 starts at 227 and the parser stops
    // behind it, at 232. In the row nested too deep, the first bracket is at 37 with three levels
    // already open; 1021 more reach Qt's limit of 1024, so the 1022nd, at 1058, fails and 1059 is
    // reported. The sample itself is 233 bytes long, hence the offset of the garbage after it. An
    // edit to kTimeline shifts these numbers.
    const Case cases[] = {
        {"nothing", "", "The data is not valid JSON (illegal value at offset 0)."},
        {"only a byte order mark", "\xEF\xBB\xBF", "The data is not valid JSON (illegal value at offset 1)."},
        {"a list at the top", "[]", "Expected an object at the top level."},
        {"no sample list", R"({"events":[]})", "The key \u201coriginSamples\u201d is missing at the top level."},
        {"null list", R"({"events":null,"originSamples":[]})", "Expected a value but found null at events."},
        {"list as object", R"({"events":{},"originSamples":[]})", "Expected an array at events."},
        {"event as number", R"({"events":[1],"originSamples":[]})", "Expected an object at events[0]."},
        {"event as null", R"({"events":[null],"originSamples":[]})", "Expected an object but found null at events[0]."},
        {"kind outside the eight", withReplaced(R"("key")", R"("middleDown")"),
         "Unknown value \u201cmiddleDown\u201d at events[2].kind."},
        {"kind in another case", withReplaced(R"("leftDown")", R"("LeftDown")"),
         "Unknown value \u201cLeftDown\u201d at events[0].kind."},
        {"kind with an escaped trailing space", withReplaced(R"("key")", R"("k\u0065y\u0020")"),
         "Unknown value \u201ckey \u201d at events[2].kind."},
        {"kind as number", withReplaced(R"("key")", "3"), "Expected a string at events[2].kind."},
        {"position as text", withReplaced(R"("x":-40)", R"("x":"-40")"), "Expected a number at events[1].x."},
        {"time as null", withReplaced(R"("t":0.5)", R"("t":null)"), "Expected a value but found null at events[0].t."},
        {"time as true", withReplaced(R"("t":0.5)", R"("t":true)"), "Expected a number at events[0].t."},
        {"missing time", withReplaced(R"("t":0.25,)", ""), "The key \u201ct\u201d is missing at events[1]."},
        {"the last of two keys is wrong", withReplaced(R"("t":0.5,)", R"("t":0.5,"t":"0.5",)"),
         "Expected a number at events[0].t."},
        {"rectangle with three parts", withReplaced("[[100,50],[1280,800]]", "[[100,50],[1280,800],[1,1]]"),
         "Expected a rectangle [[x, y], [width, height]] at originSamples[0].rect."},
        {"flat rectangle", withReplaced("[[100,50],[1280,800]]", "[100,50,1280,800]"),
         "Expected a rectangle [[x, y], [width, height]] at originSamples[0].rect."},
        {"short size", withReplaced("[1280,800]", "[1280]"),
         "Expected a size [width, height] at originSamples[0].rect[1]."},
        {"corner as null", withReplaced("[140,60]", "[140,null]"),
         "Expected a number but found null at originSamples[1].rect[0][1]."},
        {"overflowing number", withReplaced(R"("t":3.5)", R"("t":1e400)"),
         "The data is not valid JSON (illegal number at offset 232)."},
        {"number that underflows to zero", withReplaced(R"("x":1,)", R"("x":1e-400,)"),
         "The data is not valid JSON (illegal number at offset 135)."},
        {"not a number", withReplaced(R"("y":2})", R"("y":NaN})"),
         "The data is not valid JSON (illegal number at offset 135)."},
        {"broken JSON in an unknown key", withReplaced(R"("t":0.5,)", R"("extra":[1,},"t":0.5,)"),
         "The data is not valid JSON (object is missing after a comma at offset 42)."},
        {"too deep in an unknown key",
         withReplaced(R"("t":0.5,)", "\"deep\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + ",\"t\":0.5,"),
         "The data is not valid JSON (too deeply nested document at offset 1059)."},
        {"garbage after the end", QByteArray(kTimeline) + "x",
         "The data is not valid JSON (garbage at the end of the document at offset 233)."},
        {"broken UTF-8 in an unknown key", withReplaced(R"("t":0.5,)", "\"a\":\"\xC0\x80\",\"t\":0.5,"),
         "The data is not valid JSON (invalid UTF8 string at offset 35)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(expectSameAsStrict(c.text));
        // The call above shows only that the readers agree. Comparing with the written sentence
        // also catches a change that alters the message of both alike.
        EXPECT_EQ(outcomeOf([&] { return CursorTimeline::fromFileBytes(c.text); }).message.toStdString(), c.message);
    }
}

TEST(CursorTimelineFile, EveryCutAndEveryWrongValueFailsAsTheStrictCoderFails)
{
    const QByteArray valid = kTimeline;
    // Stops one byte short of the whole text. The last byte closes the top object, so each of
    // these 233 cuts, the empty one included, is invalid.
    for (qsizetype length = 0; length < valid.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(expectSameAsStrict(valid.left(length)));
    }

    // Each value anywhere in the document replaced by a value of each type, or removed.
    const QJsonValue root = QJsonDocument::fromJson(valid).object();
    std::vector<Path> paths;
    Path path;
    collectPaths(root, path, paths);
    // An entry without a value means removal. The sample has 35 paths, which with these ten
    // entries makes 350 texts.
    const std::optional<QJsonValue> replacements[] = {
        std::nullopt, QJsonValue(QJsonValue::Null), QJsonValue(true), QJsonValue("move"), QJsonValue(2.5),
        QJsonValue(-1e300), QJsonArray(), QJsonObject(), QJsonArray{QJsonArray{1, 2}, QJsonArray{3, 4}},
        QJsonObject{{"t", 1}},
    };
    int read = 0;
    for (const Path& at : paths) {
        for (const std::optional<QJsonValue>& replacement : replacements) {
            // Each edit starts from the untouched root, so removing events[0] doesn't shift the
            // indexes of later paths. The top stays an object, as its own path is never in the
            // list. QJsonDocument writes the text indented, so the readers also meet whitespace
            // here.
            const QByteArray text = QJsonDocument(replaced(root, at, 0, replacement).toObject()).toJson();
            SCOPED_TRACE(text.constData());
            read += expectSameAsStrict(text) ? 1 : 0;
        }
    }
    EXPECT_GT(read, 10); // some edits keep the file valid (an event removed, a time changed)
}

TEST(CursorTimelineFile, RandomMutationsReadAsTheStrictCoderReadsThem)
{
    const QByteArray valid = CursorTimeline(json::decode<CursorTimeline>(kTimeline)).toFileBytes();
    // Edits pick single bytes from this set, so the last three, which are no whole characters on
    // their own, bring in broken UTF-8. The others are JSON's punctuation and the letters and
    // digits of keys, kinds, numbers and literals.
    const QByteArray alphabet = "{}[]:,\"\\ \n\t-+.eE0123456789tfnulmovekyrdaxDUL\xC3\xA9\x80";
    // The standard fixes the sequence of this generator for a given seed, and the draws use plain
    // remainders rather than library distributions, so a failing text comes up again on the next
    // run.
    std::mt19937_64 random(1107);
    int read = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray text = valid;
        for (int edits = random() % 4 == 0 ? 2 : 1; edits > 0; --edits) {
            // Adding one lets the position be the end of the text, where an insertion appends. It
            // also avoids a remainder by zero when a first edit has cut the text to nothing. The
            // cases that overwrite a byte must therefore check the position first.
            const qsizetype at = qsizetype(random() % quint64(text.size() + 1));
            const char c = alphabet[qsizetype(random() % quint64(alphabet.size()))];
            switch (random() % 7) {
            case 0:
                text.insert(at, c);
                break;
            case 1:
                // Takes out one to four bytes; a range that runs past the end is cut short there.
                text.remove(at, 1 + qsizetype(random() % 4));
                break;
            case 2:
                if (at < text.size())
                    text[at] = c;
                break;
            case 3: {
                // A piece of the text again somewhere else: whole values and keys move around.
                const qsizetype from = qsizetype(random() % quint64(valid.size()));
                // The piece of 1 to 24 bytes comes from the valid text, not the edited one, so it
                // is never empty, even when the edited text is.
                text.insert(at, valid.mid(from, 1 + qsizetype(random() % 24)));
                break;
            }
            case 4:
                text.insert(at, " \n\t\r"[random() % 4]);
                break;
            case 5:
                // A digit for a digit, mostly keeping the file valid with another number.
                if (at < text.size() && text[at] >= '0' && text[at] <= '9')
                    text[at] = char('0' + random() % 10);
                break;
            default:
                // Cuts the text in about one edit in 28 (1/7 times 1/4). Otherwise this draw
                // leaves the text as it is.
                if (random() % 4 == 0)
                    text.truncate(at);
                break;
            }
        }
        SCOPED_TRACE(text.constData());
        read += expectSameAsStrict(text) ? 1 : 0;
        // A failed EXPECT doesn't end the test, so without this a single fault could be reported
        // for thousands of texts. The trace above has already printed the text that failed.
        if (HasFailure())
            break;
    }
    EXPECT_GT(read, 3000); // many mutations keep the file valid (digits, whitespace, unknown keys)
}

TEST(CursorTimelineFile, WritesSortedKeysOneRecordALine)
{
    const CursorTimeline timeline = json::decode<CursorTimeline>(kTimeline);
    const QByteArray text = timeline.toFileBytes();
    // The records come out in their stored order, although their times are not ascending: the
    // writer must not sort them.
    EXPECT_EQ(text, QByteArray(R"({"events":[
{"kind":"leftDown","t":0.5,"x":100,"y":200.5},
{"kind":"move","t":0.25,"x":-40,"y":12.125},
{"kind":"key","t":-0.02,"x":1,"y":2}
],"originSamples":[
{"rect":[[100,50],[1280,800]],"t":0},
{"rect":[[140,60],[1200,700]],"t":3.5}
]}
)"));
    // Key for key and number for number what the strict coder writes, less the line breaks.
    EXPECT_EQ(QByteArray(text).replace("\n", ""), json::toCompactBytes(timeline.toJson()));
    // Empty lists stay on one line, with no break between their brackets; only the final line
    // break remains.
    EXPECT_EQ(CursorTimeline().toFileBytes(), QByteArray("{\"events\":[],\"originSamples\":[]}\n"));
}

TEST(CursorTimelineFile, EveryNumberRoundTripsExactly)
{
    std::mt19937_64 random(3105);
    // 5000 events and 3 samples give 15015 numbers. Many random doubles need 17 significant digits
    // to read back the same, so a writer that rounds to fewer fails here.
    const CursorTimeline timeline = randomTimeline(random, 5000);
    const QByteArray text = timeline.toFileBytes();
    const std::optional<CursorTimeline> fast = CursorTimeline::fromFileBytesFast(text);
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(fast.has_value());
    EXPECT_TRUE(sameBits(*fast, timeline));
    EXPECT_TRUE(sameBits(json::decode<CursorTimeline>(text), timeline));
}

TEST(CursorTimelineFile, RefusesToWriteNumbersJsonCannotHold)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CursorTimeline valid = json::decode<CursorTimeline>(kTimeline);
    struct Case {
        // Puts one number that is not finite into a valid timeline.
        std::function<void(CursorTimeline&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {[&](CursorTimeline& t) { t.events.edit()[1].t = nan; }, "Expected a finite number at events[1].t."},
        {[&](CursorTimeline& t) { t.events.edit()[2].y = -infinity; }, "Expected a finite number at events[2].y."},
        {[&](CursorTimeline& t) { t.originSamples[1].rect.setWidth(infinity); },
         "Expected a finite number at originSamples[1].rect[1][0]."},
        {[&](CursorTimeline& t) { t.originSamples[0].t = nan; }, "Expected a finite number at originSamples[0].t."},
    };
    for (const Case& c : cases) {
        // Each case spoils a copy of its own, so the sentence names the one bad number of that
        // case and none from an earlier one.
        CursorTimeline spoilt = valid;
        c.spoil(spoilt);
        // The write runs inside the callable, before the read, so a JsonError from either becomes
        // the message compared. The path in it follows the JSON layout: a width is the first
        // number of the second pair, hence rect[1][0].
        EXPECT_EQ(outcomeOf([&] { return CursorTimeline::fromFileBytes(spoilt.toFileBytes()); }).message.toStdString(),
                  c.message);
    }
}
