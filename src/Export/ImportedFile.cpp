/*
 * Identifies files by MIME type and copies them piece by piece through a QSaveFile. The copy
 * appears under the destination's name only at commit(), so an exception or a cancel before that
 * discards the temporary file when the QSaveFile is destroyed.
 */
#include "Export/ImportedFile.h"

#include "Support/Error.h"
#include "Support/InputFile.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include <algorithm>

namespace tavrin::ImportedFile {

QMimeType typeOf(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return type.isDefault() ? QMimeType() : type;
}

bool conformsTo(const QMimeType& type, const QStringList& names)
{
    if (!type.isValid())
        return false;
    QStringList own = type.allAncestors();
    // allAncestors() leaves out the type itself, which a wildcard has to match too.
    own.prepend(type.name());
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String("/*")) ? type.inherits(name)
                                                 : std::any_of(own.begin(), own.end(), [&](const QString& t) {
                                                       return t.startsWith(name.chopped(1));
                                                   }))
            return true;
    }
    return false;
}

bool copy(const QString& source, const QString& destination, const std::function<bool()>& keepGoing)
{
    const std::unique_ptr<QFile> input = InputFile::open(source, InputFile::kMediaBytes);
    QSaveFile output(destination);
    const QString name = QFileInfo(destination).fileName();
    // commit() would replace an existing file, so one found here is refused before anything is
    // written.
    if (QFileInfo::exists(destination) || !output.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Could not create \u201c%1\u201d.").arg(name), output.errorString());
    constexpr qint64 kPiece = 4 * InputFile::kMiB;
    QByteArray piece;
    while (!input->atEnd()) {
        if (keepGoing && !keepGoing()) {
            output.cancelWriting();
            return false;
        }
        piece = input->read(kPiece);
        // An empty piece alone is no failure, since read() also returns one at the end of the
        // file; the error state tells them apart.
        if (piece.isEmpty() && input->error() != QFileDevice::NoError)
            throw FileError(QStringLiteral("Could not read \u201c%1\u201d.").arg(QFileInfo(source).fileName()),
                input->errorString());
        if (output.write(piece) != piece.size())
            throw FileError(QStringLiteral("Could not write \u201c%1\u201d.").arg(name), output.errorString());
    }
    if (!output.commit())
        throw FileError(QStringLiteral("Could not write \u201c%1\u201d.").arg(name), output.errorString());
    return true;
}

} // namespace tavrin::ImportedFile
