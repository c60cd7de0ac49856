#pragma once

// Helpers for the tests of the look records (render settings and their parts): decoding through real bytes,
// editing a JSON value at a dotted key path, and the two key rules (every key required, every key defaulted).

#include "Support/Json.h"
#include "TestSupport/Printers.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Failure messages show JSON values as text. The printer lives in the namespace of the Qt types, where
// argument-dependent lookup finds it.
static inline void PrintTo(const QJsonValue& value, std::ostream* out)
{
    // A scalar is shown inside an array, the smallest document that holds it.
    const QJsonValue shown = value.isObject() || value.isArray() ? value : QJsonValue(QJsonArray{value});
    *out << tavrin::json::toCompactBytes(shown).toStdString();
}

namespace tavrin::test {

inline QJsonObject objectOf(const QJsonValue& value)
{
    return value.toObject();
}

// The value at a dotted path ("camera.mirrored"); undefined when a step is missing.
inline QJsonValue valueAt(const QJsonValue& root, const QString& path)
{
    QJsonValue value = root;
    for (const QString& key : path.split(QLatin1Char('.')))
        value = value.toObject().value(key);
    return value;
}

// A copy of root with the key at path set to value, or removed when value is nothing.
inline QJsonValue withValue(const QJsonValue& root, const QString& path, const std::optional<QJsonValue>& value)
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    QJsonObject object = root.toObject();
    if (dot >= 0) {
        const QString key = path.left(dot);
        object.insert(key, withValue(object.value(key), path.mid(dot + 1), value));
    } else if (value) {
        object.insert(path, *value);
    } else {
        object.remove(path);
    }
    return object;
}

// Decodes from the written bytes, as a file is read.
template <class T>
T decoded(const QJsonValue& value)
{
    return json::decode<T>(json::toBytes(value));
}

template <class T>
T decoded(const char* text)
{
    return json::decode<T>(QByteArray(text));
}

template <class T>
T roundTrip(const T& value)
{
    return decoded<T>(value.toJson());
}

// The reader's sentence when the value does not decode, nothing when it does.
template <class T>
std::optional<QString> decodeTextError(const QByteArray& bytes)
{
    try {
        json::decode<T>(bytes);
    } catch (const JsonError& error) {
        return error.message();
    }
    return std::nullopt;
}

template <class T>
std::optional<QString> decodeError(const QJsonValue& value)
{
    return decodeTextError<T>(json::toBytes(value));
}

inline QString quoted(const QString& key)
{
    return QStringLiteral("\u201c%1\u201d").arg(key);
}

// Leaf paths at which two values differ; a key present on one side only counts as one path.
inline QSet<QString> differingPaths(const QJsonValue& a, const QJsonValue& b, const QString& path = {})
{
    QSet<QString> out;
    if (a.isObject() && b.isObject()) {
        QStringList keys = a.toObject().keys() + b.toObject().keys();
        keys.removeDuplicates();
        for (const QString& key : keys)
            out += differingPaths(a.toObject().value(key), b.toObject().value(key),
                                  path.isEmpty() ? key : path + QLatin1Char('.') + key);
    } else if (a != b) {
        out.insert(path);
    }
    return out;
}

// Every key of full's JSON is required: leaving it out or making it null fails the read, naming the key.
template <class T>
void expectEveryKeyRequired(const T& full)
{
    const QJsonObject object = full.toJson().toObject();
    ASSERT_FALSE(object.isEmpty());
    for (const QString& key : object.keys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(decodeError<T>(withValue(object, key, std::nullopt)),
                  QStringLiteral("The key %1 is missing at the top level.").arg(quoted(key)));
        EXPECT_EQ(decodeError<T>(withValue(object, key, QJsonValue())),
                  QStringLiteral("Expected a value but found null at %1.").arg(key));
    }
}

// Every key of full's JSON may be left out or null: the read then takes that key's value from defaults, or
// leaves it out where defaults has none (an optional field), and keeps every other key as written.
template <class T>
void expectEveryKeyDefaulted(const T& full, const QJsonObject& defaults)
{
    const QJsonObject object = full.toJson().toObject();
    ASSERT_FALSE(object.isEmpty());
    for (const QString& key : object.keys()) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_NE(object.value(key), defaults.value(key)) << "full must differ from the default in every key";
        const std::optional<QJsonValue> fallback =
            defaults.contains(key) ? std::optional<QJsonValue>(defaults.value(key)) : std::nullopt;
        const QJsonValue expected = withValue(object, key, fallback);
        EXPECT_EQ(decoded<T>(withValue(object, key, std::nullopt)).toJson(), expected);
        EXPECT_EQ(decoded<T>(withValue(object, key, QJsonValue())).toJson(), expected);
    }
}

} // namespace tavrin::test
