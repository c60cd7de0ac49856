#include "Support/FileNames.h"

#include "Support/Error.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

bool FileNames::isPlain(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

QString FileNames::resolveInside(const QString& folder, const QString& name)
{
    const auto refuse = [&] {
        throw Error(QStringLiteral("\u201c%1\u201d is not a valid file name.").arg(name));
    };
    if (!isPlain(name))
        refuse();
    const QDir dir(folder);
    const QString path = dir.absoluteFilePath(name);
    // A symlink inside the folder may point anywhere; compare the real locations when both exist.
    const QString realFolder = QFileInfo(dir.absolutePath()).canonicalFilePath();
    const QString realPath = QFileInfo(path).canonicalFilePath();
    if (!realPath.isEmpty() && !realFolder.isEmpty()
        && !realPath.startsWith(realFolder + QLatin1Char('/')))
        refuse();
    if (realPath.isEmpty() && QFileInfo(path).isSymLink())
        refuse(); // a dangling link would be followed by a later write
    return path;
}

QString FileNames::fitted(const QString& stem, const QString& tail)
{
    const qsizetype room = maximumBytes - tail.toUtf8().size();
    QString kept = stem;
    while (!kept.isEmpty() && kept.toUtf8().size() > room) {
        kept.chop(1);
        // A pair of surrogates is one character: never half of one.
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
    }
    return kept + tail;
}

} // namespace tavrin
