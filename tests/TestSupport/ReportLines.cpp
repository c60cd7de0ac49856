/*
 * Compares two lists of lines position by position, so one inserted line makes the later ones
 * differ as well.
 */
#include "TestSupport/ReportLines.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavrin::test {

QStringList reportMismatches(const QStringList& actual, const QStringList& expected)
{
    QStringList found;
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const QString line = i < actual.size() ? actual[i] : QStringLiteral("(missing)");
        const QString want = i < expected.size() ? expected[i] : QStringLiteral("(nothing)");
        // The size check keeps a lone "/" literal. "/a+/" becomes the anchored pattern a+, which
        // matches "aaa" but not "aaab".
        const bool pattern = want.size() > 1 && want.startsWith(QLatin1Char('/')) && want.endsWith(QLatin1Char('/'));
        const bool matches = pattern
            ? QRegularExpression(QRegularExpression::anchoredPattern(want.mid(1, want.size() - 2)))
                  .match(line)
                  .hasMatch()
            : line == want;
        // Both texts go into one arg call, so a "%3" inside the line is not replaced.
        if (!matches)
            found << QStringLiteral("line %1: \"%2\", expected \"%3\"").arg(i + 1).arg(line, want);
    }
    return found;
}

} // namespace tavrin::test
