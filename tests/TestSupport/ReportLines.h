#pragma once

#include <QStringList>

namespace tavrin::test {

// The lines of a report that differ from the expected ones ("/.../" is a pattern the whole line must match), with
// their numbers; empty when the report is as expected.
QStringList reportMismatches(const QStringList& actual, const QStringList& expected);

} // namespace tavrin::test
