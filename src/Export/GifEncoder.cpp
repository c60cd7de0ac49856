/*
 * Turns frames of palette indices into the bytes of an animated GIF, in a partial file or on a
 * caller's device. Both constructors check their arguments and write the header through start().
 * append() compares its frame with m_previous, writes out the record held until then, whose delay
 * is now final, and holds the changed rectangle in its place. finish() writes the last record and
 * the trailer. A failed write runs cancel() before it throws, and m_closed then makes append() and
 * finish() refuse.
 */
#include "Export/GifEncoder.h"

#include "Export/PartialFile.h"
#include "Support/Error.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace tavrin {

namespace {

constexpr int kMaxDimension = 65535;
constexpr int kColorTableSize = 256;

// Low byte first, the order of GIF's 16-bit fields: 300 (0x012C) becomes 0x2C, 0x01.
void appendUint16(QByteArray& bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

// Called before a file is created or a byte is written, so bad arguments leave nothing to undo.
void checkArguments(QSize size, const ColorPalette& palette)
{
    if (size.width() < 0 || size.height() < 0 || size.width() > kMaxDimension || size.height() > kMaxDimension)
        throw std::invalid_argument("GifEncoder: the size must lie within 0..65535");
    if (palette.colors.size() > size_t(kColorTableSize))
        throw std::invalid_argument("GifEncoder: a palette holds at most 256 colours");
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

struct Bounds {
    int left = 0;
    int top = 0;
    int right = 0; // inclusive
    int bottom = 0; // inclusive
};

// The rectangle that encloses every pixel whose index differs, or nothing when the frames are equal.
std::optional<Bounds> changedBounds(const quint8* previous, const quint8* current, int width, int height)
{
    const size_t rowBytes = size_t(width);
    auto rowDiffers = [&](int y) {
        return std::memcmp(previous + y * rowBytes, current + y * rowBytes, rowBytes) != 0;
    };
    int top = 0;
    while (top < height && !rowDiffers(top))
        ++top;
    if (top == height)
        return std::nullopt;
    int bottom = height - 1;
    // Needs no lower limit: row top is known to differ, so the loop stops there at the latest.
    while (!rowDiffers(bottom))
        --bottom;
    // Starts inside out, so the first differing row sets both sides. Later rows scan just the
    // columns still outside: after a row that differs at 3 and 7, the next is searched at 0 to 2
    // and from the last column down to 8.
    Bounds bounds {width, top, -1, bottom};
    for (int y = top; y <= bottom; ++y) {
        const quint8* p = previous + y * rowBytes;
        const quint8* c = current + y * rowBytes;
        for (int x = 0; x < bounds.left; ++x) {
            if (p[x] != c[x]) {
                bounds.left = x;
                break;
            }
        }
        for (int x = width - 1; x > bounds.right; --x) {
            if (p[x] != c[x]) {
                bounds.right = x;
                break;
            }
        }
    }
    return bounds;
}

} // namespace

GifEncoder::GifEncoder(const ExportDestination& destination, QSize size, const ColorPalette& palette,
    quint8 transparentIndex, bool loopForever)
    : m_target(destination)
    , m_destinationPath(QFileInfo(destination.path()).absoluteFilePath())
    , m_size(size)
    , m_transparentIndex(transparentIndex)
    , m_loopForever(loopForever)
{
    checkArguments(size, palette);
    QString detail;
    m_temporaryPath = PartialFile::create(m_destinationPath, &detail);
    if (!m_temporaryPath.isEmpty()) {
        m_file = std::make_unique<QFile>(m_temporaryPath);
        if (!m_file->open(QIODevice::WriteOnly))
            detail = m_file->errorString();
    }
    if (!m_file || !m_file->isOpen()) {
        // The destructor does not run for a constructor that throws, so the partial file is
        // removed here.
        removeTemporary();
        m_closed = true;
        throw FileError(
            QStringLiteral("Could not create the GIF file “%1”.").arg(fileNameOf(destination.path())), detail);
    }
    m_device = m_file.get();
    start(palette);
}

// m_file stays null here, which is how finish() tells the two modes apart, and the empty
// m_destinationPath gives writeFailed() its message without a name.
GifEncoder::GifEncoder(QIODevice* device, QSize size, const ColorPalette& palette, quint8 transparentIndex,
    bool loopForever)
    : m_device(device)
    , m_size(size)
    , m_transparentIndex(transparentIndex)
    , m_loopForever(loopForever)
{
    checkArguments(size, palette);
    if (!device || !device->isWritable())
        throw std::invalid_argument("GifEncoder: the device must be open for writing");
    start(palette);
}

GifEncoder::~GifEncoder()
{
    if (!m_closed)
        cancel();
}

void GifEncoder::start(const ColorPalette& palette)
{
    QByteArray header;
    header.reserve(6 + 7 + 3 * kColorTableSize + 19);
    header.append("GIF89a");
    appendUint16(header, m_size.width());
    appendUint16(header, m_size.height());
    // Global colour table present, colour resolution 8 bits, not sorted, 256 entries.
    header.append(char(0xF7));
    header.append(char(0)); // background colour index
    header.append(char(0)); // pixel aspect ratio
    // The flags announce 256 entries, so a shorter palette is filled up with default colours;
    // otherwise a reader would take the bytes after the table for colours.
    for (int i = 0; i < kColorTableSize; ++i) {
        const RgbColor color = i < int(palette.colors.size()) ? palette.colors[i] : RgbColor {};
        header.append(char(color.red));
        header.append(char(color.green));
        header.append(char(color.blue));
    }
    if (m_loopForever) {
        header.append("\x21\xFF\x0B", 3);
        header.append("NETSCAPE2.0");
        header.append("\x03\x01", 2);
        appendUint16(header, 0); // repeat forever
        header.append(char(0));
    }
    write(header);
}

void GifEncoder::append(std::span<const quint8> indices, int delayCentiseconds)
{
    ensureWritable();
    const int width = m_size.width();
    const int height = m_size.height();
    if (indices.size() != size_t(width) * size_t(height))
        throw std::invalid_argument("GifEncoder::append: the frame must hold width * height indices");
    const int delay = std::max(delayCentiseconds, kMinDelayCentiseconds);

    Bounds bounds {0, 0, width - 1, height - 1};
    if (m_hasPrevious) {
        const std::optional<Bounds> changed = changedBounds(m_previous.data(), indices.data(), width, height);
        if (!changed) {
            // m_held is the predecessor here, since append() leaves its frame held. Equal frames
            // of 7 and 6 centiseconds become one image of 13.
            m_held.delayCentiseconds += delay;
            return;
        }
        bounds = *changed;
    }
    // Comes before m_held is replaced and m_previous changes: a failed write calls cancel(), which
    // empties both, and throws out of here.
    if (m_hasHeld)
        writeHeldFrame();

    const int rectWidth = bounds.right - bounds.left + 1;
    const int rectHeight = bounds.bottom - bounds.top + 1;
    HeldFrame frame;
    frame.delayCentiseconds = delay;
    QByteArray& record = frame.record;
    record.append(char(0x2C));
    appendUint16(record, bounds.left);
    appendUint16(record, bounds.top);
    appendUint16(record, rectWidth);
    appendUint16(record, rectHeight);
    record.append(char(0)); // no local colour table, not interlaced
    m_lzw.begin(&record);
    if (!m_hasPrevious) {
        m_lzw.add(indices);
        m_previous.assign(indices.begin(), indices.end());
        m_hasPrevious = true;
    } else {
        m_row.resize(size_t(std::max(rectWidth, 0)));
        for (int y = bounds.top; y <= bounds.bottom; ++y) {
            const size_t offset = size_t(y) * size_t(width) + size_t(bounds.left);
            const quint8* current = indices.data() + offset;
            quint8* previous = m_previous.data() + offset;
            for (int x = 0; x < rectWidth; ++x) {
                // With 4 4 4 in the previous frame and 6 4 8 in the current one, the row becomes
                // 6, transparent, 8. A rectangle without an unchanged pixel leaves
                // usesTransparency off.
                if (current[x] != previous[x]) {
                    m_row[x] = current[x];
                } else {
                    m_row[x] = m_transparentIndex;
                    frame.usesTransparency = true;
                }
            }
            m_lzw.add(m_row);
            // Outside the rectangle nothing changed, so these rows make the previous frame the new one.
            std::memcpy(previous, current, size_t(rectWidth));
        }
    }
    // Must come before the move below, since the LZW encoder writes to frame.record through the
    // pointer given to begin().
    m_lzw.finish();
    m_held = std::move(frame);
    m_hasHeld = true;
}

void GifEncoder::finish()
{
    ensureWritable();
    if (m_hasHeld)
        writeHeldFrame();
    write(QByteArray(1, char(0x3B)));
    if (m_file) {
        // Closing flushes what is still buffered, so the error is looked at afterwards, and the
        // file is moved only when there is none.
        m_file->close();
        QString detail = m_file->error() == QFileDevice::NoError ? QString() : m_file->errorString();
        QString placed;
        if (detail.isEmpty())
            placed = PartialFile::moveIntoPlace(m_temporaryPath, m_destinationPath, m_target->replaces(), &detail);
        if (!detail.isEmpty()) {
            cancel();
            throw FileError(QStringLiteral("Could not write the GIF file “%1”.").arg(fileNameOf(m_destinationPath)),
                detail);
        }
        PartialFile::release(m_temporaryPath);
        m_temporaryPath.clear();
        m_file.reset();
        m_target->setPlaced(placed);
    } else if (auto* file = qobject_cast<QFileDevice*>(m_device); file && !file->flush()) {
        // Bytes may still sit in the buffer of a caller's file, so a full disk can show up at this
        // flush and not at the write.
        writeFailed();
    }
    m_closed = true;
    m_device = nullptr;
}

// Also the clean-up after a failed write or move. m_device is cleared because it may point to the
// QFile that removeTemporary() has just destroyed.
void GifEncoder::cancel()
{
    removeTemporary();
    m_device = nullptr;
    m_closed = true;
    m_hasHeld = false;
    m_held = {};
    m_previous = {};
    m_hasPrevious = false;
}

void GifEncoder::removeTemporary()
{
    // Destroying the QFile closes it first, as some systems refuse to delete an open file.
    m_file.reset();
    if (m_temporaryPath.isEmpty())
        return;
    QFile::remove(m_temporaryPath);
    PartialFile::release(m_temporaryPath);
    m_temporaryPath.clear();
}

void GifEncoder::writeHeldFrame()
{
    QByteArray control;
    control.append("\x21\xF9\x04", 3);
    // Disposal method 1 (do not dispose), plus the transparency flag when a pixel was left see-through.
    control.append(char(m_held.usesTransparency ? 0x05 : 0x04));
    // The field has 16 bits and the delay may be a sum over many equal frames: 70000 is written as
    // 65535.
    appendUint16(control, int(std::min<qint64>(m_held.delayCentiseconds, kMaxDelayCentiseconds)));
    control.append(char(m_transparentIndex));
    control.append(char(0));
    write(control);
    write(m_held.record);
    m_held = {};
    m_hasHeld = false;
}

void GifEncoder::write(const QByteArray& bytes)
{
    if (m_device->write(bytes) != bytes.size())
        writeFailed();
}

void GifEncoder::writeFailed()
{
    // The reason is read before cancel(), which clears m_device and destroys the file along with
    // its error.
    const QString detail = m_device ? m_device->errorString() : QString();
    const QString name = fileNameOf(m_destinationPath);
    cancel();
    throw FileError(name.isEmpty() ? QStringLiteral("Could not write the GIF file.")
                                   : QStringLiteral("Could not write the GIF file “%1”.").arg(name),
        detail);
}

void GifEncoder::ensureWritable() const
{
    // m_closed is set wherever m_device becomes null, so passing this check means there is a
    // device to write to.
    if (m_closed)
        throw std::logic_error("GifEncoder: already finished, cancelled or failed");
}

} // namespace tavrin
