#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <type_traits>

namespace tavrin {

// The raw strings of an enumeration whose cases are numbered from 0 in declaration order, in that order.
// One table per enumeration gives its toString/fromString (the JSON form, see Support/Json.h) and the list
// of its cases, so the three can never disagree.
template <class E, std::size_t N>
struct RawValues {
    std::array<const char*, N> names;

    QString toString(E value) const { return QString::fromLatin1(names[static_cast<std::size_t>(value)]); }

    // Exact, case-sensitive match; leaves `value` untouched and returns false for any other text.
    bool fromString(const QString& raw, E& value) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (raw == QLatin1String(names[i])) {
                value = static_cast<E>(i);
                return true;
            }
        }
        return false;
    }

    constexpr std::array<E, N> cases() const
    {
        std::array<E, N> out{};
        for (std::size_t i = 0; i < N; ++i)
            out[i] = static_cast<E>(i);
        return out;
    }
};

// An enumeration takes part by declaring, beside it, `constexpr const auto& rawValues(E)` that returns its
// table; toString and fromString below are then found for it by argument-dependent lookup.
template <class E>
concept WithRawValues = std::is_enum_v<E> && requires(E value) { rawValues(value).names; };

template <WithRawValues E>
QString toString(E value)
{
    return rawValues(value).toString(value);
}

template <WithRawValues E>
bool fromString(const QString& raw, E& value)
{
    return rawValues(value).fromString(raw, value);
}

} // namespace tavrin
