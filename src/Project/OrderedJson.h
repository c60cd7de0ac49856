#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <initializer_list>
#include <utility>

namespace tavrin {

// Compact JSON objects whose top-level keys keep the order given, for the small formats that fix their key
// order (QJsonObject always sorts). Nested values come out as the strict coder writes them.
class OrderedJson {
public:
    static QByteArray object(std::initializer_list<std::pair<const char*, QJsonValue>> members);
};

} // namespace tavrin
