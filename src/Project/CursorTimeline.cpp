/*
 * Reads and writes pointer timelines and their single records as JSON, and turns recorder times
 * into recording times. Reading tries a scanner first; text it gives up on is read again from the
 * beginning by the strict fromJson() path. The scanner may therefore refuse valid text, but must
 * not accept text or produce values that the strict path would not. Whole files and single records
 * are written by the same writeRecord() functions, which keeps their text alike.
 */
#include "Project/CursorTimeline.h"

#include "Support/JsonScanner.h"
#include "Support/JsonTextWriter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavrin {

namespace {

// The names in enum order, so that an index here is the enum's value: readKind() casts from the
// index and writeRecord() casts to it.
constexpr auto kindNames = [] {
    std::array<std::string_view, cursorEventKindValues.names.size()> names{};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = cursorEventKindValues.names[i];
    return names;
}();

// The fast reader of cursor.json. Each function returns false as soon as the text is anything it does not
// read itself; the strict coder then decides. That includes a key met twice: QJsonDocument keeps the last
// one, even where an earlier one would fail.

bool readKind(JsonScanner& in, CursorEventKind& kind)
{
    JsonScanner::Text text;
    if (!in.readString(text))
        return false;
    for (size_t i = 0; i < kindNames.size(); ++i) {
        if (text.is(kindNames[i])) {
            kind = static_cast<CursorEventKind>(i);
            return true;
        }
    }
    return false;
}

// An object with all of the keys `names`, each handed to read(its index) for reading its value; other keys are
// skipped. Listing the names in the order they are written makes the first guess right.
template <size_t N, class Read>
bool readRecord(JsonScanner& in, const std::array<std::string_view, N>& names, Read read)
{
    if (!in.enterObject())
        return false;
    // Bit i is set once the value of names[i] has been read. N must stay below the width of
    // unsigned for the shifts to be valid.
    unsigned seen = 0;
    // The place in names where the next key is expected, one past the last match. Keys in the
    // listed order each match at the first comparison. If an event starts with "x", the search
    // finds index 2, and a following "y" matches at once at 3.
    size_t guess = 0;
    JsonScanner::Text key;
    while (in.nextKey(key)) {
        size_t index = guess;
        if (index >= N || !key.is(names[index])) {
            index = 0;
            while (index < N && !key.is(names[index]))
                ++index;
        }
        // After an unknown key this becomes N + 1; the index >= N test above then starts the next
        // search from 0 instead of reading past names.
        guess = index + 1;
        if (index == N) {
            if (!in.skipValue())
                return false;
            continue;
        }
        if ((seen & (1u << index)) != 0 || !read(index))
            return false;
        seen |= 1u << index;
    }
    // nextKey() ending the loop does not by itself mean a proper closing brace, hence failed().
    // All N bits must be set: for the four keys of an event, seen must be 15.
    return !in.failed() && seen == (1u << N) - 1;
}

bool readEvent(JsonScanner& in, CursorEvent& event)
{
    static constexpr std::array<std::string_view, 4> keys{"kind", "t", "x", "y"};
    // The case numbers are positions in keys, so reordering one means reordering the other.
    return readRecord(in, keys, [&](size_t key) {
        switch (key) {
        case 0:
            return readKind(in, event.kind);
        case 1:
            return in.readNumber(event.t);
        case 2:
            return in.readNumber(event.x);
        default:
            return in.readNumber(event.y);
        }
    });
}

// [a, b] and nothing else.
bool readPair(JsonScanner& in, double& a, double& b)
{
    // The third nextElement() has to find the end of the array, so [1, 2, 3] is refused; failed()
    // tells that end from broken text.
    return in.enterArray() && in.nextElement() && in.readNumber(a) && in.nextElement() && in.readNumber(b)
        && !in.nextElement() && !in.failed();
}

bool readSample(JsonScanner& in, CaptureOriginSample& sample)
{
    static constexpr std::array<std::string_view, 2> keys{"rect", "t"};
    return readRecord(in, keys, [&](size_t key) {
        if (key == 1)
            return in.readNumber(sample.t);
        double x = 0, y = 0, width = 0, height = 0;
        const bool read = in.enterArray() && in.nextElement() && readPair(in, x, y) && in.nextElement()
            && readPair(in, width, height) && !in.nextElement() && !in.failed();
        // Set even when reading failed; the false result tells the caller to drop the sample.
        sample.rect = QRectF(x, y, width, height);
        return read;
    });
}

template <class T, class ReadOne>
bool readList(JsonScanner& in, std::vector<T>& list, ReadOne readOne)
{
    if (!in.enterArray())
        return false;
    while (in.nextElement()) {
        // The element is built in place, so a failure leaves a half-read one at the end of the
        // list. The caller has to discard the list, as fromFileBytesFast() does with its whole
        // timeline.
        if (!readOne(in, list.emplace_back()))
            return false;
    }
    return !in.failed();
}

// One record and nothing else: what the fast reader does not read itself goes to the strict coder, which
// decides.
template <class T, class ReadOne>
bool readOne(QByteArrayView text, T& record, ReadOne readOne)
{
    JsonScanner in(text);
    // finish() refuses text that goes on after the record. When the result is false, record may
    // hold values from a partial read and must not be used.
    if (readOne(in, record) && in.finish())
        return true;
    try {
        record = json::decode<T>(text.toByteArray());
        return true;
    } catch (const Error&) {
        return false;
    }
}

// JSON has no form for infinities and not-a-number (QJsonDocument writes null, which no reader takes back).
[[noreturn]] void failNotFinite(const char* list, size_t index, const char* key)
{
    // Gives a path such as events[3].x.
    const QString path = QStringLiteral("%1[%2].%3").arg(QLatin1String(list)).arg(index).arg(QLatin1String(key));
    throw JsonError(QStringLiteral("Expected a finite number at %1.").arg(path), path);
}

} // namespace

CursorEvent CursorEvent::fromJson(const JsonReader& reader)
{
    // Braces evaluate from left to right, so when several keys are bad the error is about the
    // first of t, x, y and kind.
    return {reader.get<double>("t"), reader.get<double>("x"), reader.get<double>("y"),
            reader.get<CursorEventKind>("kind")};
}

QJsonValue CursorEvent::toJson() const
{
    // An hour holds some 430,000 events: filling in a copy of a finished object takes half the time of
    // inserting four keys into a new one.
    static const QJsonObject prototype{{"t", 0.0}, {"x", 0.0}, {"y", 0.0}, {"kind", QString()}};
    // The copy shares its data with prototype until the first assignment detaches it, so prototype
    // itself stays unchanged.
    QJsonObject object = prototype;
    object[QLatin1String("t")] = t;
    object[QLatin1String("x")] = x;
    object[QLatin1String("y")] = y;
    object[QLatin1String("kind")] = toString(kind);
    return object;
}

CaptureOriginSample CaptureOriginSample::fromJson(const JsonReader& reader)
{
    return {reader.get<double>("t"), reader.get<QRectF>("rect")};
}

QJsonValue CaptureOriginSample::toJson() const
{
    return QJsonObject{{"t", t}, {"rect", json::fromRect(rect)}};
}

CursorTimeline CursorTimeline::fromJson(const JsonReader& reader)
{
    return {reader.get<std::vector<CursorEvent>>("events"),
            reader.get<std::vector<CaptureOriginSample>>("originSamples")};
}

QJsonValue CursorTimeline::toJson() const
{
    return QJsonObject{{"events", json::encode(events.vector())}, {"originSamples", json::encode(originSamples)}};
}

CursorTimeline CursorTimeline::fromFileBytes(const QByteArray& bytes)
{
    // The scanner gives no reason for refusing; reading again with the strict coder yields either
    // the timeline or the error to report.
    if (std::optional<CursorTimeline> timeline = fromFileBytesFast(bytes))
        return std::move(*timeline);
    return json::decode<CursorTimeline>(bytes);
}

std::optional<CursorTimeline> CursorTimeline::fromFileBytesFast(QByteArrayView bytes)
{
    JsonScanner in(bytes);
    CursorTimeline timeline;
    // A compact event takes some 50 bytes; pages of the reserve that are never filled cost no memory.
    timeline.events.reserve(size_t(bytes.size() / 48));
    // These make a second list of the same name a refusal instead of an addition to the first, and
    // show at the end whether a list was missing.
    bool haveEvents = false;
    bool haveSamples = false;
    if (!in.enterObject())
        return std::nullopt;
    JsonScanner::Text key;
    while (in.nextKey(key)) {
        bool read = false;
        if (key.is("events")) {
            read = !haveEvents && readList(in, timeline.events.edit(), readEvent);
            haveEvents = true;
        } else if (key.is("originSamples")) {
            read = !haveSamples && readList(in, timeline.originSamples, readSample);
            haveSamples = true;
        } else {
            read = in.skipValue();
        }
        if (!read)
            return std::nullopt;
    }
    if (!in.finish() || !haveEvents || !haveSamples)
        return std::nullopt;
    return timeline;
}

QByteArray CursorTimeline::toFileBytes() const
{
    // About 60 bytes an event, so the buffer rarely grows.
    JsonTextWriter out(qsizetype(events.size()) * 64 + qsizetype(originSamples.size()) * 96 + 64);
    out.raw("{\"events\":[");
    for (size_t i = 0; i < events.size(); ++i) {
        // The separator goes before each record rather than after it, so no comma trails the last
        // one, which JSON would not allow.
        out.raw(i == 0 ? "\n" : ",\n");
        writeRecord(out, events[i], i);
    }
    // An empty list closes right after its bracket; otherwise the last record's line is ended
    // first.
    out.raw(events.empty() ? "],\"originSamples\":[" : "\n],\"originSamples\":[");
    for (size_t i = 0; i < originSamples.size(); ++i) {
        out.raw(i == 0 ? "\n" : ",\n");
        writeRecord(out, originSamples[i], i);
    }
    out.raw(originSamples.empty() ? "]}\n" : "\n]}\n");
    return out.take();
}

void CursorTimeline::writeRecord(JsonTextWriter& out, const CursorEvent& event, size_t index)
{
    out.raw("{\"kind\":\"");
    // The kind is used directly as an index, so it must be one of the declared enumerators.
    out.raw(kindNames[static_cast<size_t>(event.kind)]);
    out.raw("\",\"t\":");
    // When a number is refused, out already holds part of the record, so the caller must drop the
    // buffer. Both toFileBytes() and the journal do, as the exception leaves the function that
    // owns it.
    if (!out.number(event.t))
        failNotFinite("events", index, "t");
    out.raw(",\"x\":");
    if (!out.number(event.x))
        failNotFinite("events", index, "x");
    out.raw(",\"y\":");
    if (!out.number(event.y))
        failNotFinite("events", index, "y");
    out.raw("}");
}

void CursorTimeline::writeRecord(JsonTextWriter& out, const CaptureOriginSample& sample, size_t index)
{
    out.raw("{\"rect\":[[");
    // Each number is followed by the text in after at the same index: an area at (0, 0) of 1920 by
    // 1080 becomes [[0,0],[1920,1080]] and then the "t" key.
    const double parts[] = {sample.rect.x(), sample.rect.y(), sample.rect.width(), sample.rect.height()};
    const char* const keys[] = {"rect[0][0]", "rect[0][1]", "rect[1][0]", "rect[1][1]"};
    const char* const after[] = {",", "],[", ",", "]],\"t\":"};
    for (int p = 0; p < 4; ++p) {
        if (!out.number(parts[p]))
            failNotFinite("originSamples", index, keys[p]);
        out.raw(after[p]);
    }
    if (!out.number(sample.t))
        failNotFinite("originSamples", index, "t");
    out.raw("}");
}

bool CursorTimeline::readRecord(QByteArrayView text, CursorEvent& event)
{
    return readOne(text, event, readEvent);
}

bool CursorTimeline::readRecord(QByteArrayView text, CaptureOriginSample& sample)
{
    return readOne(text, sample, readSample);
}

CursorTimeline CursorTimeline::capturedFrom(std::optional<double> startTime, double duration) const
{
    const double start = startTime.value_or(0);
    CursorTimeline timeline;
    std::vector<CursorEvent>& kept = timeline.events.edit();
    kept.reserve(events.size());
    for (const CursorEvent& event : events) {
        // With start 8123.45 and duration 10, an event at 8123.42 is kept with the time -0.03,
        // while one at 8123.35 comes to -0.1 and is dropped. Kept times are not clamped, so they
        // can be slightly negative or past the duration.
        const double t = event.t - start;
        if (t >= -capturedMargin && t <= duration + capturedMargin)
            kept.push_back({t, event.x, event.y, event.kind});
    }
    // Stable, so that a press and a release with equal times stay in the order they arrived.
    std::stable_sort(kept.begin(), kept.end(), [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });
    // No sample is dropped, since one taken before the first frame can still describe the area at
    // time 0. Samples at -5, -1 and 2 become 0, 0 and 2, and the stable sort keeps the one from -1
    // after the one from -5.
    for (const CaptureOriginSample& sample : originSamples)
        timeline.originSamples.push_back({std::max(0.0, sample.t - start), sample.rect});
    std::stable_sort(timeline.originSamples.begin(), timeline.originSamples.end(),
                     [](const CaptureOriginSample& a, const CaptureOriginSample& b) { return a.t < b.t; });
    return timeline;
}

} // namespace tavrin
