#pragma once

#include "Support/Json.h"
#include "Support/SharedVector.h"

#include <QByteArrayView>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

class JsonTextWriter;

// What a pointer event records.
enum class CursorEventKind { move, drag, leftDown, leftUp, rightDown, rightUp, scroll, key };

// The raw values are the case names; any other text is no kind.
inline constexpr RawValues<CursorEventKind, 8> cursorEventKindValues{
    {"move", "drag", "leftDown", "leftUp", "rightDown", "rightUp", "scroll", "key"}};
constexpr const auto& rawValues(CursorEventKind) { return cursorEventKindValues; }

// A pointer position sample or input event at a capture time, in global screen points (top-left origin).
struct CursorEvent {
    double t = 0;
    double x = 0;
    double y = 0;
    CursorEventKind kind = CursorEventKind::move;

    bool operator==(const CursorEvent&) const = default;

    static CursorEvent fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The captured area's rectangle in global screen points from capture time t on.
struct CaptureOriginSample {
    double t = 0;
    QRectF rect;

    bool operator==(const CaptureOriginSample&) const = default;

    static CaptureOriginSample fromJson(const JsonReader& reader);
    QJsonValue toJson() const;
};

// The pointer timeline of one recording, stored as cursor.json and never changed after the recording. Both
// lists are kept in the order they were recorded (ascending time); reading does not sort them. Without
// origin samples the origin is (0, 0).
struct CursorTimeline {
    // Shared between copies of a project until one changes them (see SharedVector).
    SharedVector<CursorEvent> events;
    std::vector<CaptureOriginSample> originSamples;

    bool operator==(const CursorTimeline&) const = default;

    // Every key is required; an unknown event kind fails the whole timeline.
    static CursorTimeline fromJson(const JsonReader& reader);
    QJsonValue toJson() const;

    // The text of cursor.json. An hour of pointer samples is some 430,000 events, so the file is read and
    // written directly rather than through a QJsonDocument, which takes ten times as long.
    //
    // fromFileBytes() accepts exactly the texts that the strict coder (fromJson() over JsonReader::parse())
    // accepts, with the same values, and throws the same JsonError otherwise: the fast reader handles what
    // it can, and leaves everything else, invalid files above all, to the strict coder.
    static CursorTimeline fromFileBytes(const QByteArray& bytes);
    // The fast reader alone: nothing where it leaves the text to the strict coder.
    static std::optional<CursorTimeline> fromFileBytesFast(QByteArrayView bytes);
    // Keys sorted, one record a line, numbers in their shortest round-trip form. JSON has no form for
    // infinities and not-a-number: such a value throws JsonError naming its key path, so that a file that
    // could not be read back is never written.
    QByteArray toFileBytes() const;

    // Single records, for files that keep them a line each (the journal of a recording in progress): an event
    // or an origin sample exactly as toFileBytes() writes it inside its list. A number that is not finite
    // throws JsonError naming events[index] or originSamples[index]. Reading takes one such record with nothing
    // but whitespace around it, as the strict coder would, and gives false for anything else (a torn line).
    static void writeRecord(JsonTextWriter& out, const CursorEvent& event, size_t index);
    static void writeRecord(JsonTextWriter& out, const CaptureOriginSample& sample, size_t index);
    static bool readRecord(QByteArrayView text, CursorEvent& event);
    static bool readRecord(QByteArrayView text, CaptureOriginSample& sample);

    // How far before the first frame and after the end an event of a recording is still kept.
    static constexpr double capturedMargin = 0.05;

    // This timeline holds times as the pointer recorder takes them (monotonic seconds, lists in arrival order);
    // the result is the recording's: times relative to startTime (the first video frame; 0 when absent),
    // events from -capturedMargin to duration + capturedMargin sorted by time (ties keep their order), origin
    // samples sorted by time with earlier ones at 0.
    CursorTimeline capturedFrom(std::optional<double> startTime, double duration) const;
};

} // namespace tavrin
