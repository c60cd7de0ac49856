/*
 * Tests the folder the environment names, throwing at the first test that fails, and returns Qt's
 * own path for it only after that.
 */
#include "Support/TemporaryFolder.h"

#include "Support/Error.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

QString TemporaryFolder::usable()
{
    const QString named = qEnvironmentVariable("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    const QString given = named.isEmpty() ? QStringLiteral("/tmp") : named;
    const auto refuse = [&](const QString& why) {
        return FileError(QStringLiteral("The temporary folder \u201c%1\u201d cannot be used: %2.").arg(given, why), given);
    };
    const QFileInfo folder(given);
    // Tested first, because the tests below would resolve a relative path against the working
    // folder.
    if (folder.isRelative())
        throw refuse(QStringLiteral("it is not an absolute path"));
    if (!folder.exists())
        throw refuse(QStringLiteral("it does not exist"));
    if (!folder.isDir())
        throw refuse(QStringLiteral("it is not a folder"));
    if (!folder.isWritable())
        throw refuse(QStringLiteral("it cannot be written to"));
    const QString path = QDir::tempPath();
    if (path.isEmpty() || QDir::isRelativePath(path))
        throw refuse(QStringLiteral("it cannot be resolved"));
    return path;
}

} // namespace tavrin
