/*
 * Converts between QDateTime and seconds since 2001 through the JSON helpers, taking the current
 * time in UTC.
 */
#include "Support/ReferenceDate.h"

namespace tavrin {

ReferenceDate ReferenceDate::now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

ReferenceDate ReferenceDate::fromDateTime(const QDateTime& date)
{
    return { json::toReferenceSeconds(date) };
}

QDateTime ReferenceDate::toDateTime() const
{
    return json::fromReferenceSeconds(seconds);
}

} // namespace tavrin
