#include "Support/AtomicFile.h"

#include "Support/Error.h"
#include "Support/InputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavrin {

void AtomicFile::write(const QString& path, const QByteArray& bytes)
{
    const QString name = QFileInfo(path).fileName();
    QSaveFile file(path);
    // Never fall back to writing the target in place: a half-written file must not replace a good one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Could not save \u201c%1\u201d.").arg(name), file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(QStringLiteral("Could not save \u201c%1\u201d.").arg(name), reason);
    }
    if (!file.commit())
        throw FileError(QStringLiteral("Could not save \u201c%1\u201d.").arg(name), file.errorString());
}

QByteArray AtomicFile::read(const QString& path)
{
    return InputFile::read(path, InputFile::kDocumentBytes);
}

} // namespace tavrin
