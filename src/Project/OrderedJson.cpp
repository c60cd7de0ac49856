#include "Project/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tavrin {

namespace {

// A value's compact text: written as the one element of an array, whose brackets are then dropped, since
// QJsonDocument writes only arrays and objects.
QByteArray compact(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray OrderedJson::object(std::initializer_list<std::pair<const char*, QJsonValue>> members)
{
    QByteArray out("{");
    for (const auto& [key, value] : members) {
        if (out.size() > 1)
            out += ',';
        out += compact(QJsonValue(QLatin1String(key)));
        out += ':';
        out += compact(value);
    }
    out += '}';
    return out;
}

} // namespace tavrin
