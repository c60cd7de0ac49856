/*
 * Examines GIF files from several sides. Two decoders turn a file into pictures and delays, walk()
 * splits it into blocks, and readCodes() decodes the LZW data that walk() gathered for an image,
 * given its minimumCodeSize. The other functions make palettes, index noise and expected pictures,
 * and compare pictures. Faults of a file come back as an error string beside whatever was read
 * before them, so callers look at error first.
 */
#include "GifInspection.h"

#include <QImageReader>
#include <QProcess>
#include <cmath>
#include <cstring>
#include <random>

namespace tavrin::giftest {

DecodedGif decodeWithQt(const QString& path)
{
    DecodedGif result;
    QImageReader reader(path, "gif");
    if (!reader.canRead()) {
        result.error = QStringLiteral("Qt cannot read it: ") + reader.errorString();
        return result;
    }
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        const QImage image = reader.read();
        if (image.isNull()) {
            result.error = QStringLiteral("Qt failed at image %1: %2").arg(i).arg(reader.errorString());
            return result;
        }
        result.frames.push_back(image.convertToFormat(QImage::Format_ARGB32));
        // After read(), the delay belongs to the image just read.
        result.delaysCentiseconds.push_back(reader.nextImageDelay() / 10);
    }
    return result;
}

// Runs ffprobe for the size and packet durations, then ffmpeg for the pixels. Raw video has no
// frame borders, so it can only be cut up with the size ffprobe gave.
DecodedGif decodeWithFfmpeg(const QString& path)
{
    // The command-line tools, so these tests depend only on FFmpeg's gif demuxer and decoder as shipped.
    DecodedGif result;
    auto run = [&](const QString& program, const QStringList& arguments, QByteArray* output) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            result.error = program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
            return false;
        }
        *output = process.readAllStandardOutput();
        return true;
    };
    QByteArray durations;
    if (!run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("gif"),
                QStringLiteral("-show_entries"), QStringLiteral("packet=duration_time:stream=width,height"),
                QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
            &durations))
        return result;
    int width = 0;
    int height = 0;
    // A packet line has one field, its duration, and the stream line two, width and height; the
    // field count alone tells them apart. The empty piece after the last newline is skipped.
    for (const QByteArray& line : durations.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() == 2) {
            width = fields[0].toInt();
            height = fields[1].toInt();
        } else if (fields.size() == 1 && !fields[0].isEmpty()) {
            // Rounded because a product may land just below the whole number: 0.29 * 100 gives
            // 28.999..., which a plain cast would turn into 28.
            result.delaysCentiseconds.push_back(int(std::lround(fields[0].toDouble() * 100)));
        }
    }
    QByteArray pixels;
    // passthrough keeps one picture per decoded frame; a constant rate could repeat or drop frames
    // and break the pairing with the delays.
    if (!run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-f"),
                QStringLiteral("gif"), QStringLiteral("-i"), path, QStringLiteral("-fps_mode"),
                QStringLiteral("passthrough"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-")},
            &pixels))
        return result;
    // A 64x48 picture takes 12288 bytes. Without a stream line the size stays 0, and the test for
    // <= 0 then keeps the remainder from dividing by zero.
    const qsizetype frameBytes = qsizetype(width) * height * 4;
    if (frameBytes <= 0 || pixels.size() % frameBytes != 0) {
        result.error
            = QStringLiteral("FFmpeg gave %1 bytes for %2x%3 frames").arg(pixels.size()).arg(width).arg(height);
        return result;
    }
    // bgra bytes are QImage's ARGB32 on a little-endian machine.
    for (qsizetype offset = 0; offset < pixels.size(); offset += frameBytes) {
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            memcpy(image.scanLine(y), pixels.constData() + offset + qsizetype(y) * width * 4, size_t(width) * 4);
        result.frames.push_back(image);
    }
    return result;
}

// Moves pos through the file with small lambdas. Faults are thrown as QString and caught at the
// end as gif.error, so callers see no exception. An image that breaks off midway is not added to
// images.
GifStructure walk(const QByteArray& file)
{
    GifStructure gif;
    qsizetype pos = 0;
    auto need = [&](qsizetype n) {
        if (pos + n > file.size())
            throw QStringLiteral("ends early at byte %1").arg(pos);
    };
    auto byte = [&] {
        need(1);
        return int(quint8(file[pos++]));
    };
    auto uint16 = [&] {
        // Read in a statement of its own to fix the order: the low byte comes first, so 0x2C 0x01
        // gives 300.
        const int low = byte();
        return low | byte() << 8;
    };
    // Reads length-prefixed sub-blocks up to the zero length and leaves pos behind it. Either
    // output may be null when the caller only needs to get past them.
    auto subBlocks = [&](std::vector<int>* sizes, QByteArray* data) {
        for (int size = byte(); size != 0; size = byte()) {
            need(size);
            if (sizes)
                sizes->push_back(size);
            if (data)
                data->append(file.mid(pos, size));
            pos += size;
        }
    };
    try {
        need(13);
        gif.signature = file.left(6);
        pos = 6;
        gif.width = uint16();
        gif.height = uint16();
        gif.screenPacked = byte();
        byte();
        byte();
        if (gif.screenPacked & 0x80) {
            // The low three bits are an exponent: 0 means 2 colours (6 bytes), 7 means 256 (768
            // bytes).
            const int size = 3 * (2 << (gif.screenPacked & 7));
            need(size);
            gif.colorTable = file.mid(pos, size);
            pos += size;
        }
        // A graphic control block describes the image after it, so its values wait here until an
        // image descriptor takes them.
        GifImage pending;
        for (;;) {
            const int introducer = byte();
            if (introducer == 0x3B)
                break;
            if (introducer == 0x21) {
                const int label = byte();
                if (label == 0xF9) {
                    if (byte() != 4)
                        throw QStringLiteral("graphic control of the wrong size");
                    pending.hasControl = true;
                    pending.controlPacked = byte();
                    pending.delayCentiseconds = uint16();
                    pending.transparentIndex = byte();
                    if (byte() != 0)
                        throw QStringLiteral("graphic control without terminator");
                } else if (label == 0xFF) {
                    const int size = byte();
                    need(size);
                    const QByteArray application = file.mid(pos, size);
                    pos += size;
                    QByteArray data;
                    subBlocks(nullptr, &data);
                    // The payload is a 1 and then the loop count, low byte first. Without this
                    // block loopCount stays -1, distinct from a stored 0.
                    if (application == "NETSCAPE2.0" && data.size() == 3 && data[0] == 1) {
                        gif.loops = true;
                        gif.loopCount = quint8(data[1]) | quint8(data[2]) << 8;
                    }
                } else {
                    subBlocks(nullptr, nullptr);
                }
            } else if (introducer == 0x2C) {
                GifImage image = pending;
                // Cleared so that a later image without a control block does not inherit these
                // values.
                pending = {};
                image.left = uint16();
                image.top = uint16();
                image.width = uint16();
                image.height = uint16();
                image.imagePacked = byte();
                if (image.imagePacked & 0x80)
                    pos += 3 * (2 << (image.imagePacked & 7));
                image.minimumCodeSize = byte();
                subBlocks(&image.subBlockSizes, &image.data);
                gif.images.push_back(image);
            } else {
                throw QStringLiteral("unknown block 0x%1 at byte %2").arg(introducer, 0, 16).arg(pos - 1);
            }
        }
        if (pos != file.size())
            throw QStringLiteral("%1 bytes after the trailer").arg(file.size() - pos);
    } catch (const QString& error) {
        gif.error = error;
    }
    return gif;
}

// Keeps the string table as links: an entry holds the code of the string before it and one last
// byte. Two codes after the single bytes are reserved, so with a minimum size of 2, clear is 4,
// end is 5, the first free code is 6 and codes start 3 bits wide.
LzwCodes readCodes(const QByteArray& data, int minimumCodeSize)
{
    LzwCodes result;
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    std::vector<int> prefix(4096, -1);
    std::vector<quint8> suffix(4096, 0);
    for (int i = 0; i < clear; ++i)
        suffix[i] = quint8(i);
    auto expand = [&](int code) {
        QByteArray text;
        for (; code >= 0; code = prefix[code])
            text.prepend(char(suffix[code]));
        return text;
    };
    int width = minimumCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    qint64 bitPos = 0;
    const qint64 bitCount = qint64(data.size()) * 8;
    for (;;) {
        if (bitPos + width > bitCount) {
            result.error = QStringLiteral("no end code");
            return result;
        }
        int code = 0;
        // Codes are packed from the lowest bit up and may cross bytes. With 3-bit codes, a first
        // byte of 0x0C gives 4 and then 1.
        for (int i = 0; i < width; ++i, ++bitPos)
            code |= ((quint8(data[bitPos / 8]) >> (bitPos % 8)) & 1) << i;
        result.codes.push_back(code);
        result.widths.push_back(width);
        if (code == clear) {
            width = minimumCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            return result;
        QByteArray text;
        // The first code after a clear has no predecessor, so it must be a single byte and adds no
        // table entry.
        if (previous < 0) {
            if (code >= clear) {
                result.error = QStringLiteral("first code %1 is not a single byte").arg(code);
                return result;
            }
            text = expand(code);
        } else {
            // A code equal to next names the entry this very step adds: the previous string plus
            // its own first byte. When 1 is followed by 6 while next is 6, the second text is the
            // bytes 1, 1.
            if (code < next)
                text = expand(code);
            else if (code == next)
                text = expand(previous) + expand(previous).left(1);
            else {
                result.error = QStringLiteral("code %1 beyond the table (%2)").arg(code).arg(next);
                return result;
            }
            // A full table takes no more entries, and codes stay 12 bits wide until a clear.
            if (next < 4096) {
                prefix[next] = previous;
                suffix[next] = quint8(text[0]);
                ++next;
                // When next reaches 8, 3 bits no longer hold it, so the following code is read
                // with 4.
                if (next == (1 << width) && width < 12)
                    ++width;
            }
        }
        result.decoded.append(text);
        previous = code;
    }
}

// indices runs row by row and must hold at least width * height entries. An index past the
// palette's end shows a default RgbColor.
QImage picture(const ColorPalette& palette, const std::vector<quint8>& indices, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const quint8 index = indices[size_t(y) * width + x];
            const RgbColor color = index < palette.colors.size() ? palette.colors[index] : RgbColor {};
            image.setPixel(x, y, qRgb(color.red, color.green, color.blue));
        }
    }
    return image;
}

// Red equals i, which keeps up to 256 colours distinct; beyond that the bytes wrap and colours
// repeat. Entry 3 is (3, 252, 35).
ColorPalette distinctPalette(int count)
{
    ColorPalette palette;
    for (int i = 0; i < count; ++i)
        palette.colors.push_back({quint8(i), quint8(255 - i), quint8((i * 97) % 256)});
    palette.lookup.assign(ColorPalette::kLookupSize, 0);
    return palette;
}

// The standard fixes the output of mt19937, so a seed gives the same values on every platform.
// bound must lie in 1 to 256: 0 would divide by zero, and larger values would not fit a byte.
std::vector<quint8> noise(size_t count, int bound, quint32 seed)
{
    std::mt19937 generator(seed);
    std::vector<quint8> values(count);
    for (quint8& value : values)
        value = quint8(generator() % quint32(bound));
    return values;
}

// Sizes are compared first because the loops read both pictures at the same coordinates. Rows go
// from the top, and the values print as eight hex digits, alpha first.
QString firstDifference(const QImage& expected, const QImage& actual)
{
    if (expected.size() != actual.size())
        return QStringLiteral("size %1x%2 vs %3x%4")
            .arg(expected.width())
            .arg(expected.height())
            .arg(actual.width())
            .arg(actual.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (expected.pixel(x, y) != actual.pixel(x, y))
                return QStringLiteral("%1,%2: %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(actual.pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace tavrin::giftest
