#pragma once

#include <QString>

#include <array>
#include <cstddef>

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

} // namespace tavrin
