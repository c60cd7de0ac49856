#pragma once

// Helpers for the record coding tests: decode from text, edit one value deep inside a valid document, and
// check that decoding fails with the expected sentence.

#include "Support/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tavrin::test {

QJsonValue parseJson(const char* text);

// A copy of root with the value at path ("target.window.title", "segments[1].source") replaced, or removed
// when value is absent.
QJsonValue edited(const QJsonValue& root, const QString& path, const std::optional<QJsonValue>& value);

// The message of the JsonError that decode throws, or "(decoded)" when it does not throw.
QString failureOf(const std::function<void()>& decode);

template <class T>
T decoded(const QJsonValue& value)
{
    return JsonReader(value).as<T>();
}

// Decodes the compact golden text and checks that writing the value gives the same text back: key names,
// number forms and sorted keys at every level.
template <class T>
T expectCanonical(const char* golden)
{
    const T value = decoded<T>(parseJson(golden));
    EXPECT_EQ(json::toCompactBytes(value.toJson()), QByteArray(golden));
    return value;
}

struct BadValue {
    const char* name;
    const char* path;
    std::optional<QJsonValue> value; // absent: the key is removed
    const char* message;
};

// Each row edits one value of the valid document, which must then fail with the row's message.
template <class T>
void expectRejected(const char* valid, std::initializer_list<BadValue> rows)
{
    const QJsonValue root = parseJson(valid);
    for (const BadValue& row : rows) {
        SCOPED_TRACE(row.name);
        const QJsonValue bad = edited(root, QString::fromUtf8(row.path), row.value);
        EXPECT_EQ(failureOf([&] { decoded<T>(bad); }), QString::fromUtf8(row.message));
    }
}

// Removing any one of the keys of the object at objectPath ("" for the top) fails naming that key.
template <class T>
void expectEachRequired(const char* valid, const char* objectPath, std::initializer_list<const char*> keys)
{
    const QJsonValue root = parseJson(valid);
    const QString parent = QString::fromUtf8(objectPath);
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const QString path = parent.isEmpty() ? QString::fromUtf8(key) : parent + QLatin1Char('.') + key;
        const QJsonValue bad = edited(root, path, std::nullopt);
        EXPECT_EQ(failureOf([&] { decoded<T>(bad); }),
                  QStringLiteral("The key \u201c%1\u201d is missing at %2.")
                      .arg(QString::fromUtf8(key), parent.isEmpty() ? QStringLiteral("the top level") : parent));
    }
}

} // namespace tavrin::test
