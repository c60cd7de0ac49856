#pragma once

#include "Export/ExportDestination.h"

#include "Export/ColorPalette.h"
#include "Export/GifLzwEncoder.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QFile;
class QIODevice;

namespace tavrin {

// Writes an animated GIF89a file as its frames arrive: one global 256-entry colour table, the NETSCAPE2.0
// looping extension, and per frame a graphic control extension, an image descriptor and LZW data. After the
// first frame only the rectangle that changed is written, with unchanged pixels inside it set to the
// transparent index (disposal "do not dispose", so the previous picture shows through); a frame identical to
// its predecessor adds its delay to the predecessor instead of becoming an image.
//
// Each frame is compressed as soon as it is appended. Because a following identical frame may still lengthen
// it, the last frame's compressed record is held back until the next different frame (or finish()); nothing
// uncompressed is kept but the previous frame's indices, which the change detection needs.
//
// Driven from one thread (the export's): construct once the palette is known, append() every output frame in
// display order, then finish(). To cancel, call cancel() or destroy the encoder without finish(). Write
// failures throw FileError; preconditions (sizes, call order) throw std::invalid_argument or std::logic_error.
class GifEncoder {
public:
    static constexpr int kMinDelayCentiseconds = 2;
    static constexpr int kMaxDelayCentiseconds = 65535;

    // Streams into a partial file beside the destination (PartialFile; created now, FileError when it cannot
    // be). finish() moves it into place (the destination tells where it went); cancel() or destruction without
    // finish() removes only the temporary file, so an existing destination stays untouched.
    GifEncoder(const ExportDestination& destination, QSize size, const ColorPalette& palette,
        quint8 transparentIndex = 255, bool loopForever = true);
    // Streams into `device`, which the caller owns and has opened for writing; finish() writes the trailer and
    // leaves the device open. The header is written now.
    GifEncoder(QIODevice* device, QSize size, const ColorPalette& palette, quint8 transparentIndex = 255,
        bool loopForever = true);
    ~GifEncoder();

    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // `indices`: the whole frame, width * height palette indices row by row from the top-left; they should not
    // use the transparent index. Delays below 2 centiseconds count as 2; a delay is written as at most 65535.
    void append(std::span<const quint8> indices, int delayCentiseconds);
    // Writes the held frame and the trailer, then (for a destination path) renames the file into place.
    void finish();
    // Drops everything; for a destination path the temporary file is removed. Safe to call more than once.
    void cancel();

    QSize size() const { return m_size; }

private:
    // The last frame, already compressed (image descriptor and data), waiting for its final delay.
    struct HeldFrame {
        QByteArray record;
        qint64 delayCentiseconds = 0;
        bool usesTransparency = false;
    };

    void start(const ColorPalette& palette);
    void writeHeldFrame();
    void write(const QByteArray& bytes);
    void writeFailed();
    void ensureWritable() const;
    void removeTemporary();

    std::optional<ExportDestination> m_target; // for a destination path
    QString m_destinationPath;
    QString m_temporaryPath; // the partial file while it exists
    std::unique_ptr<QFile> m_file;
    QIODevice* m_device = nullptr;
    QSize m_size;
    quint8 m_transparentIndex = 255;
    bool m_loopForever = true;
    bool m_closed = false;

    std::vector<quint8> m_previous;
    bool m_hasPrevious = false;
    HeldFrame m_held;
    bool m_hasHeld = false;
    std::vector<quint8> m_row;
    GifLzwEncoder m_lzw;
};

} // namespace tavrin
