#include "Project/OrvelColor.h"

#include "Project/RecordLimits.h"

#include <QHashFunctions>

namespace tavrin {

OrvelColor OrvelColor::bytes(int r, int g, int b, int a)
{
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

QColor OrvelColor::toQColor() const
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

OrvelColor OrvelColor::fromJson(const JsonReader& reader)
{
    // Components beyond 0...1 are clamped where colours are drawn; only absurd ones are refused.
    return {reader.number("r", RecordLimits::factor), reader.number("g", RecordLimits::factor),
            reader.number("b", RecordLimits::factor), reader.number("a", RecordLimits::factor)};
}

QJsonValue OrvelColor::toJson() const
{
    return QJsonObject{{"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

size_t qHash(const OrvelColor& color, size_t seed) noexcept
{
    // + 0.0 folds -0 into 0 so that equal colours hash alike.
    return qHashMulti(seed, color.r + 0.0, color.g + 0.0, color.b + 0.0, color.a + 0.0);
}

} // namespace tavrin
