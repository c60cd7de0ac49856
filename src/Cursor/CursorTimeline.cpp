/*
 * Turns a recorded cursor timeline, with its events and its capture origin samples, into JSON and
 * back. The timeline's two functions hand whole lists to the json helpers, and the event and
 * sample functions handle one element each. Both directions spell the keys out separately, so a
 * key renamed in one must be renamed in the other. Event kinds are written as words by toString
 * and looked up again by fromString.
 */
#include "Cursor/CursorTimeline.h"

namespace tavrin {

namespace {

// The candidates fromString can return. A new kind needs an entry here, a larger array size and a
// case in toString.
constexpr std::array<CursorEventKind, 8> allKinds{
    CursorEventKind::move,      CursorEventKind::drag,    CursorEventKind::leftDown, CursorEventKind::leftUp,
    CursorEventKind::rightDown, CursorEventKind::rightUp, CursorEventKind::scroll,   CursorEventKind::key,
};

} // namespace

QString toString(CursorEventKind kind)
{
    switch (kind) {
    case CursorEventKind::move:
        return QStringLiteral("move");
    case CursorEventKind::drag:
        return QStringLiteral("drag");
    case CursorEventKind::leftDown:
        return QStringLiteral("leftDown");
    case CursorEventKind::leftUp:
        return QStringLiteral("leftUp");
    case CursorEventKind::rightDown:
        return QStringLiteral("rightDown");
    case CursorEventKind::rightUp:
        return QStringLiteral("rightUp");
    case CursorEventKind::scroll:
        return QStringLiteral("scroll");
    case CursorEventKind::key:
        return QStringLiteral("key");
    }
    // A value without a case above ends here and gives a null string.
    return {};
}

bool fromString(const QString& raw, CursorEventKind& kind)
{
    return json::fromRawValue(raw, allKinds, kind);
}

CursorEvent CursorEvent::fromJson(const JsonReader& reader)
{
    return {reader.get<double>("t"), reader.get<double>("x"), reader.get<double>("y"),
            reader.get<CursorEventKind>("kind")};
}

QJsonValue CursorEvent::toJson() const
{
    // An hour holds some 430,000 events: filling in a copy of a finished object takes half the time of
    // inserting four keys into a new one.
    static const QJsonObject prototype{{"t", 0.0}, {"x", 0.0}, {"y", 0.0}, {"kind", QString()}};
    // QJsonObject shares its data between copies until one is written to. The first assignment
    // below therefore detaches this copy, and the prototype keeps its placeholder values for the
    // next event.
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
    return QJsonObject{{"events", json::encode(events)}, {"originSamples", json::encode(originSamples)}};
}

} // namespace tavrin
