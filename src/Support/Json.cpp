/*
 * Turns JSON text into typed values and back, refusing what does not fit with an error that tells
 * the place. parse() gives the root reader; required(), optional(), oneOf() and element() step
 * down from it through child(), which records the step, and the accessors check the type before
 * they convert. The recorded steps are joined into a path when an error needs it or when they no
 * longer fit. In the other direction the json functions build the shapes the accessors read, and
 * the two byte writers check the whole tree before printing it.
 */
#include "Support/Json.h"

#include "Support/FileNames.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {

namespace {

QString describePath(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("the top level") : path;
}

const QDateTime& referenceDate()
{
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

} // namespace

// The path is copied into m_prefix before it is moved into m_path; this relies on m_prefix being
// declared first in the class. With no steps yet the given path is already complete, so
// m_pathBuilt keeps its default of true.
JsonReader::JsonReader(QJsonValue value, QString path)
    : m_value(std::move(value))
    , m_prefix(path)
    , m_path(std::move(path))
{
}

// Joins the prefix and the steps once and caches the result. An empty prefix with the steps
// "clips", 3 and "name" gives "clips[3].name": an index follows directly, and a key takes a dot
// unless it comes first.
const QString& JsonReader::path() const
{
    if (!m_pathBuilt) {
        QString path = m_prefix;
        for (int i = 0; i < m_stepCount; ++i) {
            const Step& step = m_steps[size_t(i)];
            if (step.keyLength == 0) {
                path += QLatin1Char('[') + QString::number(step.index) + QLatin1Char(']');
                continue;
            }
            if (!path.isEmpty())
                path += QLatin1Char('.');
            path += QLatin1String(step.key.data(), step.keyLength);
        }
        m_path = path;
        m_pathBuilt = true;
    }
    return m_path;
}

JsonReader JsonReader::parse(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonError(QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                            .arg(error.errorString(), QString::number(error.offset)));
    }
    if (document.isArray())
        return JsonReader(document.array());
    return JsonReader(document.object());
}

void JsonReader::fail(const QString& problem) const
{
    // At the root the sentence says "the top level", while the detail stays an empty path.
    throw JsonError(QStringLiteral("%1 at %2.").arg(problem, describePath(path())), path());
}

void JsonReader::wrongType(const char* expected) const
{
    if (isNull())
        fail(QStringLiteral("Expected %1 but found null").arg(QLatin1String(expected)));
    fail(QStringLiteral("Expected %1").arg(QLatin1String(expected)));
}

// Copies the parent's steps and adds one. When all four places are taken, the parent's path is
// spelled out as the new prefix and counting starts again: a fifth step "d" below "a.b[2].c" gives
// the prefix "a.b[2].c" and the single step "d".
JsonReader JsonReader::child(QJsonValue value, Step step) const
{
    JsonReader reader(std::move(value));
    if (m_stepCount < int(m_steps.size())) {
        reader.m_prefix = m_prefix;
        reader.m_steps = m_steps;
        reader.m_stepCount = m_stepCount;
    } else {
        reader.m_prefix = path();
    }
    reader.m_steps[size_t(reader.m_stepCount++)] = step;
    // The constructor marked the path as built while it was empty; without this reset path() would
    // return that empty text.
    reader.m_pathBuilt = false;
    return reader;
}

JsonReader JsonReader::child(QLatin1String key, QJsonValue value) const
{
    Step step;
    // An empty key would look like an array index, since both have keyLength 0, and a key of more
    // than 23 characters does not fit a step. For these the path is spelled out at once and
    // becomes the prefix of a reader without steps.
    if (key.size() == 0 || key.size() > qsizetype(step.key.size())) {
        const QString parent = path();
        return JsonReader(std::move(value), parent.isEmpty() ? QString(key) : parent + QLatin1Char('.') + key);
    }
    std::copy(key.begin(), key.end(), step.key.begin());
    step.keyLength = quint8(key.size());
    return child(std::move(value), step);
}

bool JsonReader::toBool() const
{
    if (!m_value.isBool())
        wrongType("true or false");
    return m_value.toBool();
}

double JsonReader::toDouble() const
{
    if (!m_value.isDouble())
        wrongType("a number");
    return m_value.toDouble();
}

// Accepts 3.0 but not 3.5. The lower bound -2^63 itself fits, so it is compared with "<", while
// the upper bound is compared with ">=".
qint64 JsonReader::toInt64() const
{
    const double number = toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
        fail(QStringLiteral("Expected a whole number"));
    // The checks must come first: casting a double outside the range of qint64 is undefined
    // behaviour.
    return static_cast<qint64>(number);
}

int JsonReader::toInt() const
{
    const qint64 number = toInt64();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(QStringLiteral("The number %1 is out of range").arg(number));
    return static_cast<int>(number);
}

quint32 JsonReader::toUInt32() const
{
    const qint64 number = toInt64();
    // Takes 0 to 4294967295. The number comes through toInt64(), which holds that whole range, so
    // the comparison happens before anything is narrowed.
    if (number < 0 || number > std::numeric_limits<quint32>::max())
        fail(QStringLiteral("The number %1 is out of range").arg(number));
    return static_cast<quint32>(number);
}

QString JsonReader::toString() const
{
    if (!m_value.isString())
        wrongType("a string");
    return m_value.toString();
}

QString JsonReader::toFileName() const
{
    const QString name = toString();
    if (!FileNames::isPlain(name))
        fail(QStringLiteral("\u201c%1\u201d is not a plain file name").arg(name));
    return name;
}

QUuid JsonReader::toUuid() const
{
    const QString text = toString();
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // QUuid::fromString() reports bad text by returning a null UUID, not by an error, so the form
    // is checked here first.
    if (!form.match(text).hasMatch())
        fail(QStringLiteral("\u201c%1\u201d is not a UUID").arg(text));
    return QUuid::fromString(text);
}

QDateTime JsonReader::toIsoDate() const
{
    const QString text = toString();
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    // Starts invalid, so text of the wrong form and an impossible date such as 30 February end in
    // the same failure below. The pattern demands a zone, which makes the conversion to UTC
    // definite: "2025-03-01T14:05:09+02:00" becomes 12:05:09 UTC.
    QDateTime date;
    if (form.match(text).hasMatch())
        date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        fail(QStringLiteral("\u201c%1\u201d is not an ISO-8601 date").arg(text));
    return date.toUTC();
}

double JsonReader::toReferenceSeconds() const
{
    return toDouble();
}

std::vector<JsonReader> JsonReader::elements() const
{
    const qsizetype count = elementCount();
    std::vector<JsonReader> out;
    out.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        out.push_back(element(i));
    return out;
}

qsizetype JsonReader::elementCount() const
{
    if (!m_value.isArray())
        wrongType("an array");
    return m_value.toArray().size();
}

// An index outside the array gives an undefined value, which isNull() counts as null, so the
// failure comes from the accessor used on the returned reader and names that index.
JsonReader JsonReader::element(qsizetype index) const
{
    if (!m_value.isArray())
        wrongType("an array");
    Step step;
    step.index = index;
    return child(m_value.toArray().at(index), step);
}

QJsonObject JsonReader::object() const
{
    if (!m_value.isObject())
        wrongType("an object");
    return m_value.toObject();
}

// A missing key is reported at the object's own path, a null one at the key's path: "The key
// “opacity” is missing at render." against "Expected a value but found null at render.opacity."
JsonReader JsonReader::required(const char* key) const
{
    const QJsonObject object = this->object();
    const QLatin1String name(key);
    const auto it = object.constFind(name);
    if (it == object.constEnd())
        fail(QStringLiteral("The key \u201c%1\u201d is missing").arg(name));
    JsonReader value = child(name, it.value());
    if (value.isNull())
        value.fail(QStringLiteral("Expected a value but found null"));
    return value;
}

// Only absence and null give nothing. A value of the wrong type is still returned and fails in the
// accessor used on it, and calling this on something other than an object throws.
std::optional<JsonReader> JsonReader::optional(const char* key) const
{
    const QJsonObject object = this->object();
    const QLatin1String name(key);
    const auto it = object.constFind(name);
    if (it == object.constEnd() || it.value().isNull())
        return std::nullopt;
    return child(name, it.value());
}

bool JsonReader::has(const char* key) const
{
    return optional(key).has_value();
}

// Goes through all the names instead of stopping at the first match, so that an object holding two
// of them is refused. With the names "color" and "image", the object {"image": {}} gives index 1.
// A null payload counts as a present key and is handed on for the caller to deal with.
std::pair<int, JsonReader> JsonReader::oneOf(std::initializer_list<const char*> caseNames) const
{
    const QJsonObject object = this->object();
    int found = -1;
    int index = 0;
    int count = 0;
    for (const char* name : caseNames) {
        if (object.contains(QLatin1String(name))) {
            found = index;
            ++count;
        }
        ++index;
    }
    if (count != 1)
        throw JsonError(QStringLiteral("Invalid number of keys found, expected one."), describePath(path()));
    const QLatin1String name(*(caseNames.begin() + found));
    return {found, child(name, object.value(name))};
}

// Each coordinate is read through its own element reader, so a wrong type is reported at its
// index, such as "origin[1]".
QPointF JsonReader::toPoint() const
{
    const std::vector<JsonReader> parts = elements();
    if (parts.size() != 2)
        fail(QStringLiteral("Expected a point [x, y]"));
    return {parts[0].toDouble(), parts[1].toDouble()};
}

QSizeF JsonReader::toSize() const
{
    const std::vector<JsonReader> parts = elements();
    if (parts.size() != 2)
        fail(QStringLiteral("Expected a size [width, height]"));
    return {parts[0].toDouble(), parts[1].toDouble()};
}

// [[10, 20], [300, 200]] gives x 10, y 20, width 300 and height 200. Negative sizes are kept as
// they stand.
QRectF JsonReader::toRect() const
{
    const std::vector<JsonReader> parts = elements();
    if (parts.size() != 2)
        fail(QStringLiteral("Expected a rectangle [[x, y], [width, height]]"));
    return {parts[0].toPoint(), parts[1].toSize()};
}

// The range holds for the four stored numbers, not for the far edges: within 0 to 100, [[90, 0],
// [50, 10]] passes although its right edge lies at 140.
QRectF JsonReader::toRect(NumberRange range) const
{
    const std::vector<JsonReader> parts = elements();
    if (parts.size() != 2)
        fail(QStringLiteral("Expected a rectangle [[x, y], [width, height]]"));
    return {parts[0].toPoint(range), parts[1].toSize(range)};
}

void JsonReader::requireWithin(std::initializer_list<double> numbers, NumberRange range) const
{
    for (const double number : numbers) {
        // Written as "not inside" because comparisons with NaN are false; this way NaN is refused
        // too.
        if (!(number >= range.lowest && number <= range.highest))
            fail(QStringLiteral("The number %1 is out of range").arg(number));
    }
}

double JsonReader::toDouble(NumberRange range) const
{
    const double number = toDouble();
    requireWithin({ number }, range);
    return number;
}

QPointF JsonReader::toPoint(NumberRange range) const
{
    const QPointF point = toPoint();
    requireWithin({ point.x(), point.y() }, range);
    return point;
}

QSizeF JsonReader::toSize(NumberRange range) const
{
    const QSizeF size = toSize();
    requireWithin({ size.width(), size.height() }, range);
    return size;
}

double JsonReader::number(const char* key, NumberRange range) const
{
    return required(key).toDouble(range);
}

// The fallback is returned without a range check, so it may deliberately lie outside the range.
double JsonReader::number(const char* key, double fallback, NumberRange range) const
{
    if (auto reader = optional(key))
        return reader->toDouble(range);
    return fallback;
}

namespace json {

QJsonValue fromUuid(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// Converted to UTC first, because the Z in the format is fixed text. Fractions of a second are
// dropped, as toIsoDate() does not accept them.
QJsonValue fromIsoDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QJsonValue fromPoint(const QPointF& point)
{
    return QJsonArray{point.x(), point.y()};
}

QJsonValue fromSize(const QSizeF& size)
{
    return QJsonArray{size.width(), size.height()};
}

QJsonValue fromRect(const QRectF& rect)
{
    return QJsonArray{fromPoint(rect.topLeft()), fromSize(rect.size())};
}

QJsonObject oneKey(const char* caseName, const QJsonValue& payload)
{
    return QJsonObject{{QLatin1String(caseName), payload}};
}

namespace {
// JSON has no form for NaN or infinity (Qt would write null, which no reader takes back as a number), so a
// value holding one is refused rather than written into a file that can no longer be read.
void requireFinite(const QJsonValue& value, const QString& path)
{
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw JsonError(QStringLiteral("Expected a finite number at %1.").arg(describePath(path)), path);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Path and index go into one arg() call; with two calls, a "%2" inside a key of the path
        // would be taken for a placeholder.
        for (qsizetype i = 0; i < array.size(); ++i)
            requireFinite(array.at(i), QStringLiteral("%1[%2]").arg(path, QString::number(i)));
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            requireFinite(it.value(), path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key());
    }
}
} // namespace

// Expects an array or an object, since toObject() gives an empty object for anything else. The
// check runs first, so a non-finite number throws before any bytes exist.
QByteArray toBytes(const QJsonValue& value)
{
    requireFinite(value, {});
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

QByteArray toCompactBytes(const QJsonValue& value)
{
    requireFinite(value, {});
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Rounds to the nearest millisecond, since truncating would lose one whenever the product falls
// just below a whole number. 86400.5 gives 2001-01-02 00:00:00.500 UTC.
QDateTime fromReferenceSeconds(double seconds)
{
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

// Dates before 2001 give negative seconds, which fromReferenceSeconds() takes back.
double toReferenceSeconds(const QDateTime& date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

} // namespace json

} // namespace tavrin
