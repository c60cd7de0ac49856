/*
 * Builds export errors through static factories, each pairing a Kind with its sentence, while the
 * private constructor hands message and detail to Error and keeps the kind.
 */
#include "Composition/ExportFailure.h"

#include <QDir>
#include <QFileInfo>

namespace tavrin {

ExportFailure::ExportFailure(Kind kind, QString message, QString detail)
    : Error(std::move(message), std::move(detail))
    , m_kind(kind)
{
}

ExportFailure ExportFailure::writerSetup(const QString& text, QString detail)
{
    // unwritableFolder uses this kind too, so kind() alone does not tell the two apart.
    return ExportFailure(Kind::WriterSetup, QStringLiteral("Could not start the export: ") + text, std::move(detail));
}

ExportFailure ExportFailure::unwritableFolder(const QString& destination, const QString& reason)
{
    // Drops the file name: /out/a.mp4 gives /out.
    const QString folder = QDir::toNativeSeparators(QFileInfo(destination).absolutePath());
    // The two-argument arg fills both places in one pass, so a %2 within the folder's name stays
    // as it is.
    return ExportFailure(
        Kind::WriterSetup, QStringLiteral("Could not start the export in “%1”: %2").arg(folder, reason), destination);
}

ExportFailure ExportFailure::noPixelBufferPool(QString detail)
{
    return ExportFailure(
        Kind::NoPixelBufferPool, QStringLiteral("Could not allocate frames for the export."), std::move(detail));
}

ExportFailure ExportFailure::renderFailed(QString detail)
{
    return ExportFailure(
        Kind::RenderFailed, QStringLiteral("Rendering failed part-way through the export."), std::move(detail));
}

ExportFailure ExportFailure::writeFailed(const QString& text, QString detail)
{
    return ExportFailure(Kind::WriteFailed, QStringLiteral("Could not finish the export: ") + text, std::move(detail));
}

} // namespace tavrin
