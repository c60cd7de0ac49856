#pragma once

#include "Support/Json.h"

#include <QDateTime>

#include <compare>

namespace tavrin {

// An instant as the screenshot files store it: seconds since 2001-01-01 00:00 UTC, fraction included. The number
// is kept exactly as read, so a file written back holds the same number, and two dates compare exactly.
struct ReferenceDate {
    double seconds = 0;

    static ReferenceDate now();
    static ReferenceDate fromDateTime(const QDateTime& date);
    QDateTime toDateTime() const; // to the millisecond, UTC

    auto operator<=>(const ReferenceDate&) const = default;
};

// The dates a file may hold: a few thousand years either side of 2001, far beyond any real one, so that every
// stored date converts to a calendar date.
inline constexpr NumberRange kReferenceDateRange { -1e11, 1e11 };

template <> struct JsonCoding<ReferenceDate> {
    static ReferenceDate decode(const JsonReader& r) { return { r.toDouble(kReferenceDateRange) }; }
    static QJsonValue encode(const ReferenceDate& v) { return v.seconds; }
};

} // namespace tavrin
