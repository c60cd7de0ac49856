#pragma once

#include "Support/Error.h"
#include "Support/RawValues.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <array>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

namespace tavrin {

// A file or value that does not decode. message() names the key path ("render.shadow.opacity") except for
// the one-key enumeration case, whose sentence is fixed; detail() then holds the path.
class JsonError : public Error {
public:
    using Error::Error;
};

class JsonReader;

// The numbers a value may take, both ends included.
struct NumberRange {
    double lowest;
    double highest;
};

// How a type is read from and written to JSON. Records provide `static T fromJson(const JsonReader&)` and
// `QJsonValue toJson() const`; enumerations with raw values declare their table (Support/RawValues.h), whose
// `toString(E)` and `fromString(const QString&, E&)` are found by argument-dependent lookup.
template <class T, class = void>
struct JsonCoding {
    static T decode(const JsonReader& reader) { return T::fromJson(reader); }
    static QJsonValue encode(const T& value) { return value.toJson(); }
};

// A view of one JSON value together with the key path that led to it. Every accessor throws JsonError
// naming that path when the value is missing, null where a value is needed, or of the wrong type.
class JsonReader {
public:
    explicit JsonReader(QJsonValue value, QString path = {});

    // Parses a whole document; malformed JSON throws JsonError.
    static JsonReader parse(const QByteArray& bytes);

    const QJsonValue& value() const { return m_value; }
    const QString& path() const;
    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }
    bool isObject() const { return m_value.isObject(); }

    // Scalars.
    bool toBool() const;
    double toDouble() const;
    qint64 toInt64() const; // must be integral and fit
    int toInt() const;
    quint32 toUInt32() const;
    QString toString() const;
    QString toFileName() const;           // a plain file name inside its folder (FileNames::isPlain)
    QUuid toUuid() const;                 // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    QDateTime toIsoDate() const;          // "2025-03-01T14:05:09Z", no fractional seconds
    double toReferenceSeconds() const;    // seconds since 2001-01-01 00:00 UTC, as stored
    QPointF toPoint() const;              // [x, y]
    QSizeF toSize() const;                // [width, height]
    QRectF toRect() const;                // [[x, y], [width, height]]

    // Numbers within a range: anything outside fails with "The number … is out of range at <path>.". For the
    // points and sizes every coordinate must lie within.
    double toDouble(NumberRange range) const;
    QPointF toPoint(NumberRange range) const;
    QSizeF toSize(NumberRange range) const;
    QRectF toRect(NumberRange range) const;
    // The number of a required key, or of an optional one (missing or null: the fallback), within the range.
    double number(const char* key, NumberRange range) const;
    double number(const char* key, double fallback, NumberRange range) const;

    // Containers. elementCount() and element() read an array without making a reader for every element first.
    std::vector<JsonReader> elements() const;
    qsizetype elementCount() const;
    JsonReader element(qsizetype index) const;
    QJsonObject object() const;

    // Keys of an object. required() throws when the key is missing or null; optional() gives nothing for a
    // missing or null key; has() is true only for a present, non-null key.
    JsonReader required(const char* key) const;
    std::optional<JsonReader> optional(const char* key) const;
    bool has(const char* key) const;

    // The one-key form of an enumeration with payloads: exactly one of caseNames must be a key (other keys
    // are ignored). Returns the index of the case and the reader of its payload.
    std::pair<int, JsonReader> oneOf(std::initializer_list<const char*> caseNames) const;

    template <class T>
    T as() const { return JsonCoding<T>::decode(*this); }

    template <class T>
    T get(const char* key) const { return required(key).as<T>(); }

    template <class T>
    std::optional<T> getOptional(const char* key) const
    {
        if (auto reader = optional(key))
            return reader->as<T>();
        return std::nullopt;
    }

    // A missing or null key takes the default.
    template <class T>
    T get(const char* key, T fallback) const
    {
        if (auto reader = optional(key))
            return reader->as<T>();
        return fallback;
    }

    [[noreturn]] void fail(const QString& problem) const;

private:
    // One step below a parent: a key (copied, so that the caller's text need not outlive the reader) or, when
    // keyLength is 0, an array index.
    struct Step {
        std::array<char, 23> key{};
        quint8 keyLength = 0;
        qsizetype index = 0;
    };

    // The path is kept as a spelled-out prefix plus up to four steps and spelled out in full only when asked
    // for (an error message), since building a string for every value read would cost more than the reading.
    // The spelled-out path is cached, so a reader belongs to one thread.
    JsonReader child(QJsonValue value, Step step) const;
    JsonReader child(QLatin1String key, QJsonValue value) const;
    [[noreturn]] void wrongType(const char* expected) const;
    void requireWithin(std::initializer_list<double> numbers, NumberRange range) const;

    QJsonValue m_value;
    QString m_prefix;
    std::array<Step, 4> m_steps{};
    int m_stepCount = 0;
    mutable QString m_path;
    mutable bool m_pathBuilt = true;
};

// Writing.
namespace json {
QJsonValue fromUuid(const QUuid& uuid);
QJsonValue fromIsoDate(const QDateTime& date);
QJsonValue fromPoint(const QPointF& point);
QJsonValue fromSize(const QSizeF& size);
QJsonValue fromRect(const QRectF& rect);
// The one-key form: {"caseName": payload}; a case without payload has an empty object.
QJsonObject oneKey(const char* caseName, const QJsonValue& payload = QJsonObject());

template <class T>
QJsonValue encode(const T& value) { return JsonCoding<T>::encode(value); }

// Sets key only when the value is present: optional keys are left out, never written as null.
template <class T>
void setOptional(QJsonObject& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object.insert(QLatin1String(key), encode(*value));
}

// Pretty-printed, keys sorted at every level, shortest round-trip numbers.
QByteArray toBytes(const QJsonValue& value);
QByteArray toCompactBytes(const QJsonValue& value);

// Decoding a whole document into a type.
template <class T>
T decode(const QByteArray& bytes) { return JsonReader::parse(bytes).as<T>(); }

// Seconds since 2001-01-01 00:00 UTC, the epoch of the formats that store dates as numbers.
QDateTime fromReferenceSeconds(double seconds);
double toReferenceSeconds(const QDateTime& date);
} // namespace json

// Codings of the plain types.
template <> struct JsonCoding<bool> {
    static bool decode(const JsonReader& r) { return r.toBool(); }
    static QJsonValue encode(bool v) { return v; }
};
template <> struct JsonCoding<double> {
    static double decode(const JsonReader& r) { return r.toDouble(); }
    static QJsonValue encode(double v) { return v; }
};
template <> struct JsonCoding<int> {
    static int decode(const JsonReader& r) { return r.toInt(); }
    static QJsonValue encode(int v) { return v; }
};
template <> struct JsonCoding<qint64> {
    static qint64 decode(const JsonReader& r) { return r.toInt64(); }
    static QJsonValue encode(qint64 v) { return v; }
};
template <> struct JsonCoding<quint32> {
    static quint32 decode(const JsonReader& r) { return r.toUInt32(); }
    static QJsonValue encode(quint32 v) { return qint64(v); }
};
template <> struct JsonCoding<QString> {
    static QString decode(const JsonReader& r) { return r.toString(); }
    static QJsonValue encode(const QString& v) { return v; }
};
template <> struct JsonCoding<QUuid> {
    static QUuid decode(const JsonReader& r) { return r.toUuid(); }
    static QJsonValue encode(const QUuid& v) { return json::fromUuid(v); }
};
template <> struct JsonCoding<QDateTime> {
    static QDateTime decode(const JsonReader& r) { return r.toIsoDate(); }
    static QJsonValue encode(const QDateTime& v) { return json::fromIsoDate(v); }
};
template <> struct JsonCoding<QPointF> {
    static QPointF decode(const JsonReader& r) { return r.toPoint(); }
    static QJsonValue encode(const QPointF& v) { return json::fromPoint(v); }
};
template <> struct JsonCoding<QSizeF> {
    static QSizeF decode(const JsonReader& r) { return r.toSize(); }
    static QJsonValue encode(const QSizeF& v) { return json::fromSize(v); }
};
template <> struct JsonCoding<QRectF> {
    static QRectF decode(const JsonReader& r) { return r.toRect(); }
    static QJsonValue encode(const QRectF& v) { return json::fromRect(v); }
};
template <class T>
struct JsonCoding<std::vector<T>> {
    static std::vector<T> decode(const JsonReader& r)
    {
        std::vector<T> out;
        const qsizetype count = r.elementCount();
        out.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            out.push_back(r.element(i).as<T>());
        return out;
    }
    static QJsonValue encode(const std::vector<T>& values)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(JsonCoding<T>::encode(value));
        return array;
    }
};

// Enumerations with raw values: a string that must name one of the cases.
template <class E>
struct JsonCoding<E, std::enable_if_t<std::is_enum_v<E>>> {
    static E decode(const JsonReader& r)
    {
        const QString raw = r.toString();
        E value{};
        if (!fromString(raw, value))
            r.fail(QStringLiteral("Unknown value \u201c%1\u201d").arg(raw));
        return value;
    }
    static QJsonValue encode(E value) { return toString(value); }
};

} // namespace tavrin
