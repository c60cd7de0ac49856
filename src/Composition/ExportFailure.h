#pragma once

#include "Support/Error.h"

namespace tavrin {

// The errors of an export (MP4 and GIF alike) and of rendering a still, each with its sentence for the user.
// A cancelled export is not a failure and never ends with one of these.
class ExportFailure : public Error {
public:
    enum class Kind {
        WriterSetup, // "Could not start the export: " followed by the text, or "Could not start the export in
                     // “folder”: " and the system's reason when the destination's folder takes no new file
        NoPixelBufferPool, // "Could not allocate frames for the export."
        RenderFailed, // "Rendering failed part-way through the export."
        WriteFailed, // "Could not finish the export: " followed by the text (an encoder or the file failed after
                     // the export had started)
    };

    static ExportFailure writerSetup(const QString& text, QString detail = {});
    // The destination's folder takes no new file (missing, read-only, full): the sentence names the folder, so
    // the user knows where the export meant to write.
    static ExportFailure unwritableFolder(const QString& destination, const QString& reason);
    static ExportFailure noPixelBufferPool(QString detail = {});
    static ExportFailure renderFailed(QString detail = {});
    static ExportFailure writeFailed(const QString& text, QString detail = {});

    Kind kind() const noexcept { return m_kind; }

private:
    ExportFailure(Kind kind, QString message, QString detail);

    Kind m_kind;
};

} // namespace tavrin
