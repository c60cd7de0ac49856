#include "Support/Json.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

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

JsonReader::JsonReader(QJsonValue value, QString path)
    : m_value(std::move(value))
    , m_path(std::move(path))
{
}

JsonReader JsonReader::parse(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonError(QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                            .arg(error.errorString())
                            .arg(error.offset));
    }
    if (document.isArray())
        return JsonReader(document.array());
    return JsonReader(document.object());
}

void JsonReader::fail(const QString& problem) const
{
    throw JsonError(QStringLiteral("%1 at %2.").arg(problem, describePath(m_path)), m_path);
}

void JsonReader::wrongType(const char* expected) const
{
    if (isNull())
        fail(QStringLiteral("Expected %1 but found null").arg(QLatin1String(expected)));
    fail(QStringLiteral("Expected %1").arg(QLatin1String(expected)));
}

JsonReader JsonReader::child(const QString& key, QJsonValue value) const
{
    return JsonReader(std::move(value), m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key);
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

qint64 JsonReader::toInt64() const
{
    const double number = toDouble();
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
        fail(QStringLiteral("Expected a whole number"));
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

QUuid JsonReader::toUuid() const
{
    const QString text = toString();
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        fail(QStringLiteral("\u201c%1\u201d is not a UUID").arg(text));
    return QUuid::fromString(text);
}

QDateTime JsonReader::toIsoDate() const
{
    const QString text = toString();
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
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
    if (!m_value.isArray())
        wrongType("an array");
    const QJsonArray array = m_value.toArray();
    std::vector<JsonReader> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        out.emplace_back(array.at(i), QStringLiteral("%1[%2]").arg(m_path).arg(i));
    return out;
}

QJsonObject JsonReader::object() const
{
    if (!m_value.isObject())
        wrongType("an object");
    return m_value.toObject();
}

JsonReader JsonReader::required(const char* key) const
{
    const QJsonObject object = this->object();
    const QString name = QLatin1String(key);
    const auto it = object.constFind(name);
    if (it == object.constEnd())
        fail(QStringLiteral("The key \u201c%1\u201d is missing").arg(name));
    JsonReader value = child(name, it.value());
    if (value.isNull())
        value.fail(QStringLiteral("Expected a value but found null"));
    return value;
}

std::optional<JsonReader> JsonReader::optional(const char* key) const
{
    const QJsonObject object = this->object();
    const QString name = QLatin1String(key);
    const auto it = object.constFind(name);
    if (it == object.constEnd() || it.value().isNull())
        return std::nullopt;
    return child(name, it.value());
}

bool JsonReader::has(const char* key) const
{
    return optional(key).has_value();
}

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
        throw JsonError(QStringLiteral("Invalid number of keys found, expected one."), describePath(m_path));
    const QString name = QLatin1String(*(caseNames.begin() + found));
    return {found, child(name, object.value(name))};
}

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

QRectF JsonReader::toRect() const
{
    const std::vector<JsonReader> parts = elements();
    if (parts.size() != 2)
        fail(QStringLiteral("Expected a rectangle [[x, y], [width, height]]"));
    return {parts[0].toPoint(), parts[1].toSize()};
}

namespace json {

QJsonValue fromUuid(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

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

QByteArray toBytes(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
}

QByteArray toCompactBytes(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QDateTime fromReferenceSeconds(double seconds)
{
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

double toReferenceSeconds(const QDateTime& date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

} // namespace json

} // namespace tavrin
