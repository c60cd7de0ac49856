/*
 * Builds picture files for import tests: real ones through Qt, libheif and GifEncoder, and
 * hand-assembled ones whose headers can claim more than they hold. The noise is seeded, so its
 * pixels repeat from run to run. writeRefusedPictures() and writeCutPictures() combine these
 * steps: they encode noisy pictures, shorten the bytes and store them through writeInto().
 * check(), encodedPicture() and writeInto() throw std::runtime_error, so a file that could not be
 * made stops the test that asked for it.
 */
#include "TestSupport/StillFiles.h"

#include <libheif/heif.h>

#include "Export/GifEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace tavrin::test {

namespace {

void check(const heif_error& error, const char* step)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("HEIC ") + step + ": " + error.message);
}

// A GIF of noise, one frame for each seed, 240 × 160, in a palette of 256 colours.
QByteArray noisyGif(const std::vector<quint32>& seeds)
{
    const QSize size(240, 160);
    ColorPalette palette;
    palette.lookup.assign(ColorPalette::kLookupSize, 0);
    // All 256 entries are filled, so any index byte made below names a colour that exists.
    for (int i = 0; i < 256; ++i)
        palette.colors.push_back({ quint8(i), quint8(255 - i), quint8(i * 7) });
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    GifEncoder encoder(&buffer, size, palette);
    for (quint32 seed : seeds) {
        std::vector<quint8> indices(size_t(size.width()) * size.height());
        for (quint8& index : indices) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // runs: bit 0 simply alternates.
            index = quint8(seed >> 24);
        }
        encoder.append(indices, 10);
    }
    // Has to come before bytes is returned, since the encoder writes into it through the buffer.
    encoder.finish();
    return bytes;
}

QByteArray littleEndian(quint32 value, int bytes)
{
    // Lowest byte first, with higher bytes of the value dropped: littleEndian(239, 3) gives EF 00
    // 00.
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

// A RIFF chunk: its type, its length, its data padded to an even length.
QByteArray riffChunk(const char* type, const QByteArray& data)
{
    // The length field leaves out the padding byte: 5 bytes of data give a length of 5 but a chunk
    // of 14 bytes.
    QByteArray chunk = QByteArray(type, 4) + littleEndian(quint32(data.size()), 4) + data;
    if (data.size() % 2)
        chunk.append('\0');
    return chunk;
}

// The picture chunk ("VP8 " or "VP8L", whole) of a still WebP file as Qt's writer writes it.
QByteArray webpPictureChunk(const QByteArray& file)
{
    // Starts past the 12 bytes of "RIFF", file length and "WEBP". Each step is 8 header bytes plus
    // the data rounded up to even, so a length of 5 moves on by 14; chunks of other types are
    // stepped over.
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const quint32 length = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const QByteArray type = file.mid(at, 4);
        const qsizetype padded = 8 + qsizetype(length + (length & 1));
        if (type == "VP8 " || type == "VP8L")
            return file.mid(at, padded);
        at += padded;
    }
    throw std::runtime_error("no picture in the WebP file");
}

// An animated WebP file, one frame of each picture (all of one size), each shown a tenth of a second.
QByteArray animatedWebp(const std::vector<QImage>& frames)
{
    const QSize size = frames.front().size();
    // WebP stores these sizes less one: 240 × 160 becomes 239 and 159, three bytes each. The same
    // six bytes serve VP8X and each ANMF chunk, which is why all frames must share the first one's
    // size. There must be at least one frame.
    const QByteArray canvas = littleEndian(quint32(size.width() - 1), 3) + littleEndian(quint32(size.height() - 1), 3);
    QByteArray body = QByteArray("WEBP") + riffChunk("VP8X", QByteArray("\x02\0\0\0", 4) + canvas)
        + riffChunk("ANIM", QByteArray("\0\0\0\0\0\0", 6));
    for (const QImage& frame : frames) {
        const QByteArray picture = webpPictureChunk(encodedPicture(frame, "webp"));
        // Six zero bytes place the frame at the top left corner; then come its size, 100 ms and a
        // flags byte. The picture keeps its own chunk header, nested inside ANMF.
        body += riffChunk("ANMF", QByteArray(6, '\0') + canvas + littleEndian(100, 3) + QByteArray(1, '\0') + picture);
    }
    // The RIFF length counts from "WEBP" on, without the eight bytes before it.
    return QByteArray("RIFF") + littleEndian(quint32(body.size()), 4) + body;
}

// Writes the bytes as the file name in folder; its path.
QString writeInto(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

} // namespace

void writeHeic(const QImage& picture, const QString& path)
{
    // Three bytes a pixel without alpha, matching the interleaved RGB plane below, so that rows
    // can be copied whole.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // Declared first and so destroyed last, after the encoder and the image below.
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder), "encoder");
    // Owned as soon as the check has passed, so that a later throw still releases the encoder; the
    // image is handled the same way.
    const std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossless(encoder.get(), 1);

    heif_image* rawImage = nullptr;
    check(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage),
        "image");
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    check(heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8), "plane");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Copied row by row because either side may pad its rows: 240 pixels are 720 bytes, while
    // stride may be larger.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    check(heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr), "encoding");
    check(heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()), "writing");
}

QByteArray animatedGif(QSize size, const std::vector<QColor>& frames, int delayCentiseconds)
{
    ColorPalette palette;
    palette.lookup.assign(ColorPalette::kLookupSize, 0);
    // Palette entry i is the colour of frame i, so each frame below is one index repeated. An
    // index is a single byte, which limits this to 256 frames.
    for (const QColor& colour : frames)
        palette.colors.push_back({ quint8(colour.red()), quint8(colour.green()), quint8(colour.blue()) });
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    GifEncoder encoder(&buffer, size, palette);
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<quint8> indices(size_t(size.width()) * size.height(), quint8(i));
        encoder.append(indices, delayCentiseconds);
    }
    encoder.finish();
    return bytes;
}

QByteArray gifBomb(QSize screen, int frames)
{
    QByteArray bytes("GIF89a");
    // GIF sizes are 16 bits, low byte first: 5600 is written as E0 15. A side can therefore be
    // 65535 at most.
    const auto word = [&](int value) {
        bytes.append(char(value & 0xff));
        bytes.append(char((value >> 8) & 0xff));
    };
    word(screen.width());
    word(screen.height());
    bytes.append("\x80\x00\x00", 3); // a global table of two colours
    bytes.append("\x00\x00\x00\xff\xff\xff", 6);
    bytes.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loops for ever
    for (int i = 0; i < frames; ++i) {
        // 8 + 10 + 5 bytes make up one frame. With 38 bytes before the frames and one after them,
        // 40 frames come to 38 + 920 + 1 = 959 bytes.
        bytes.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // a tenth of a second
        bytes.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // one pixel at the corner
        // Read from the lowest bit in codes of three bits, 44 01 gives 4 (clear), 0 (the pixel)
        // and 5 (end).
        bytes.append("\x02\x02\x44\x01\x00", 5); // its code stream: clear, index 0, end
    }
    bytes.append(char(0x3b));
    return bytes;
}

QByteArray encodedPicture(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format))
        throw std::runtime_error(std::string("cannot encode a test picture as ") + format);
    return bytes;
}

namespace {

QByteArray bigEndian16(int value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(quint16(value), bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

QByteArray withExifOrientation(QByteArray jpeg, int orientation)
{
    // An APP1 segment right after the start-of-image marker: "Exif", then a big-endian TIFF header whose first
    // directory holds one entry, the orientation (tag 0x0112, a SHORT).
    const QByteArray tiff = QByteArray("MM\0\x2A", 4) + bigEndian32(8) + bigEndian16(1) + bigEndian16(0x0112)
        + bigEndian16(3) + bigEndian32(1) + bigEndian16(orientation) + bigEndian16(0) + bigEndian32(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment's length includes its own two bytes: 26 bytes of TIFF and 6 of "Exif" make a
    // payload of 32, written as 34. Offset 2 is just behind the start-of-image marker, so the
    // bytes passed in must begin with one.
    jpeg.insert(2, QByteArray("\xFF\xE1", 2) + bigEndian16(int(payload.size()) + 2) + payload);
    return jpeg;
}

QByteArray tiffClaiming(QSize size, bool withPixels)
{
    const auto put = [](QByteArray& bytes, quint32 value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    const quint32 width = quint32(size.width());
    const quint32 height = quint32(size.height());
    // 8 bytes of header, 2 for the entry count, nine entries of 12 and 4 for the next directory's
    // offset: the pixels start at 122.
    const quint32 pixelsAt = 8 + 2 + 9 * 12 + 4;
    // (tag, type: 3 short or 4 long, value)
    const quint32 entries[9][3] = { { 256, 4, width }, { 257, 4, height }, { 258, 3, 8 }, { 259, 3, 1 },
        { 262, 3, 1 }, { 273, 4, pixelsAt }, { 277, 3, 1 }, { 278, 4, height }, { 279, 4, width * height } };
    QByteArray bytes("II");
    put(bytes, 42, 2);
    put(bytes, 8, 4);
    put(bytes, 9, 2);
    for (const auto& entry : entries) {
        put(bytes, entry[0], 2);
        put(bytes, entry[1], 2);
        put(bytes, 1, 4);
        // The value field is four bytes wide. A short fills the first two and zeros the rest,
        // which keeps each entry at 12 bytes and pixelsAt correct.
        put(bytes, entry[2], entry[1] == 3 ? 2 : 4);
        if (entry[1] == 3)
            put(bytes, 0, 2);
    }
    put(bytes, 0, 4);
    // The header is the same either way; without pixels the strip it names begins exactly where
    // the data ends.
    if (withPixels)
        bytes.append(QByteArray(qsizetype(width) * height, '\0'));
    return bytes;
}

QByteArray pngClaiming(QSize size)
{
    // CRC-32 as PNG chunks carry it (ISO 3309, the polynomial reflected).
    const auto crc = [](const QByteArray& bytes) {
        quint32 value = 0xffffffffu;
        for (const char byte : bytes) {
            value ^= quint8(byte);
            // The lowest bit picks the mask: 0 - 1 wraps to all ones and applies the polynomial, 0
            // - 0 leaves the shifted value as it is.
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1u)));
        }
        return ~value;
    };
    const auto big = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        // The length covers the data alone, the checksum the type and the data. It has to be
        // right, or a reader could refuse the file for its checksum instead of its size.
        return big(quint32(data.size())) + body + big(crc(body));
    };
    QByteArray header = big(quint32(size.width())) + big(quint32(size.height()));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, not interlaced
    // A zlib stream of one short row of zero bytes: far less than the size claimed.
    const QByteArray row = qCompress(QByteArray(3 * 16 + 1, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", row) + chunk("IEND", {});
}

QImage noisyPicture()
{
    QImage noise(240, 160, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Red and green carry the position, which fits a byte as x stays below 240 and y below
            // 160; the noise is in blue.
            noise.setPixel(x, y, qRgb(x, y, int(seed >> 24)));
        }
    return noise;
}

QStringList writeRefusedPictures(const QString& folder)
{
    const QImage noise = noisyPicture();
    const auto write = [&](const QString& name, const QByteArray& bytes) { return writeInto(folder, name, bytes); };
    const auto half = [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); };
    const QString heic = folder + QStringLiteral("/whole.heic");
    // writeHeic() writes to a path, so the whole file is made on disk, read back and removed; only
    // its first half stays in the folder.
    writeHeic(noise, heic);
    QFile whole(heic);
    if (!whole.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + heic.toStdString());
    const QByteArray heicBytes = whole.readAll();
    whole.remove();
    return { write(QStringLiteral("huge.png"), pngClaiming(QSize(30000, 30000))),
        write(QStringLiteral("half.heic"), half(heicBytes)),
        write(QStringLiteral("cut.png"), half(encodedPicture(noise, "png"))),
        write(QStringLiteral("cut.jpg"), half(encodedPicture(noise, "jpeg"))) };
}

std::vector<CutPicture> writeCutPictures(const QString& folder)
{
    const QImage noise = noisyPicture();
    std::vector<QImage> frames;
    for (const QColor& tint : { QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue) }) {
        QImage frame = noise.copy();
        // Tints the upper 80 of 160 rows, so that the frames differ while the lower half keeps its
        // noise. The painter is a temporary and has ended before the frame is stored.
        QPainter(&frame).fillRect(frame.rect().adjusted(0, 0, 0, -frame.height() / 2), tint);
        frames.push_back(frame);
    }
    const std::pair<const char*, QByteArray> pictures[] = {
        { "still.jpg", encodedPicture(noise, "jpeg") },
        { "still.png", encodedPicture(noise, "png") },
        { "still.webp", encodedPicture(noise, "webp") },
        { "still.gif", noisyGif({ 1 }) },
        { "animation.gif", noisyGif({ 1, 2, 3 }) },
        { "animation.webp", animatedWebp(frames) },
    };
    const auto write = [&](const QString& name, const QByteArray& bytes) { return writeInto(folder, name, bytes); };
    std::vector<CutPicture> cut;
    for (const auto& [name, bytes] : pictures) {
        const QString whole = write(QString::fromLatin1(name), bytes);
        const QString base = QFileInfo(whole).completeBaseName();
        const QString extension = QFileInfo(whole).suffix();
        // A file of 1001 bytes gives copies of 250, 500 and 1000 bytes.
        const std::pair<const char*, qsizetype> lengths[]
            = { { "1of4", bytes.size() / 4 }, { "2of4", bytes.size() / 2 }, { "end", bytes.size() - 1 } };
        for (const auto& [at, length] : lengths)
            cut.push_back({ whole,
                write(QStringLiteral("%1-cut-%2.%3").arg(base, QLatin1String(at), extension), bytes.left(length)) });
    }
    return cut;
}

QStringList wholePictures(const std::vector<CutPicture>& pictures)
{
    QStringList wholes;
    for (const CutPicture& picture : pictures)
        wholes << picture.whole;
    // writeCutPictures() names a whole file once for each of its three copies, so its 18 entries
    // come down to 6 here, in order of first appearance.
    wholes.removeDuplicates();
    return wholes;
}

} // namespace tavrin::test
