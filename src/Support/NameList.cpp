/*
 * Turns names into a phrase: named() settles how many are spelled out, of() quotes and joins them,
 * and ofFiles() reduces paths to file names first.
 */
#include "Support/NameList.h"

#include <QFileInfo>

#include <algorithm>

namespace tavrin {

qsizetype NameList::named(qsizetype count, int shown)
{
    const qsizetype most = std::max(shown, 1);
    // With shown at 3, four names are all given, but five give three and "2 more".
    return count <= most + 1 ? count : most;
}

QString NameList::of(const QStringList& names, int shown)
{
    const qsizetype named = NameList::named(names.size(), shown);
    QStringList quoted;
    for (qsizetype i = 0; i < named; ++i)
        quoted << QStringLiteral("\u201c%1\u201d").arg(names[i]);
    if (named < names.size())
        return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - named);
    // Empty lists return here, before takeLast(), which needs an element.
    if (quoted.size() < 2)
        return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString NameList::ofFiles(const QStringList& paths, int shown)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return of(names, shown);
}

} // namespace tavrin
