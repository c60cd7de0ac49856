#include "Support/PngEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin::PngEncoder {

namespace {

constexpr std::size_t kBandBytes = 256 * 1024; // filtered bytes a band holds at least (whole rows)
constexpr std::size_t kWindowBytes = 32 * 1024; // deflate's window: what primes a band's stream
// zlib's level 3: lossless as every level, and on screen-like canvases about 20 % larger than its default (6) in
// little over half the time (a 20-shot canvas of 8192 x 4955: 23.3 MiB in 0.5-0.6 s against 19.5 MiB in 1.06 s on
// eight cores). A file saved is waited for; a few more bytes on disk are not.
constexpr int kLevel = 3;

struct Shape {
    int width = 0;
    int height = 0;
    int channels = 3; // 3: RGB, 4: RGBA
    bool premultiplied = false;
    std::size_t rowBytes() const { return std::size_t(width) * std::size_t(channels); }
};

struct Band {
    int firstRow = 0;
    int endRow = 0;
    std::vector<std::uint8_t> deflated;
    uLong adler = 1; // of the band's filtered rows alone
    std::size_t filteredBytes = 0;
    bool ok = false;
};

bool rowsOpaque(const QImage& image, int from, int end)
{
    for (int y = from; y < end; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

// Looked at in parts on every core: a large canvas is a hundred megabytes and more.
bool everyPixelOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    constexpr int kRowsAPart = 256;
    std::vector<int> parts;
    for (int y = 0; y < image.height(); y += kRowsAPart)
        parts.push_back(y);
    std::atomic<bool> opaque { true };
    QtConcurrent::blockingMap(parts, [&](int from) {
        if (opaque.load(std::memory_order_relaxed)
            && !rowsOpaque(image, from, std::min(image.height(), from + kRowsAPart)))
            opaque.store(false, std::memory_order_relaxed);
    });
    return opaque.load();
}

// Row y of `rows` (straight ARGB32 or RGB32) as the file's RGB or RGBA bytes.
void convertRow(const QImage& rows, int channels, int y, std::uint8_t* out)
{
    const auto* in = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
    const int width = rows.width();
    if (channels == 3) {
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = std::uint8_t(qRed(in[x]));
            out[1] = std::uint8_t(qGreen(in[x]));
            out[2] = std::uint8_t(qBlue(in[x]));
        }
        return;
    }
    for (int x = 0; x < width; ++x, out += 4) {
        out[0] = std::uint8_t(qRed(in[x]));
        out[1] = std::uint8_t(qGreen(in[x]));
        out[2] = std::uint8_t(qBlue(in[x]));
        out[3] = std::uint8_t(qAlpha(in[x]));
    }
}

inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

inline int magnitude(int filtered)
{
    return std::abs(int(std::int8_t(filtered)));
}

#if defined(__SSE2__)
// Sixteen bytes at a time: the predictions of the four filters that predict, from the bytes left (a), above (b) and
// above-left (c), exactly as the scalar ones.
struct Predictions16 {
    __m128i a, b, c;

    __m128i average() const
    {
        // _mm_avg_epu8 rounds up; the filter's mean rounds down.
        return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    }

    __m128i paeth() const
    {
        const __m128i zero = _mm_setzero_si128();
        return _mm_packus_epi16(paethHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                    _mm_unpacklo_epi8(c, zero)),
            paethHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
    }

    static __m128i absolute(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

    // Eight 16-bit lanes: a where |b - c| <= |a - c| and |b - c| <= |a + b - 2c|, else b where |a - c| <= that
    // last, else c (the distances of a + b - c to a, b and c).
    static __m128i paethHalf(__m128i a, __m128i b, __m128i c)
    {
        const __m128i pa = absolute(_mm_sub_epi16(b, c));
        const __m128i pb = absolute(_mm_sub_epi16(a, c));
        const __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
        return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    }
};

// |x - p| of each byte read as signed, summed into the two 64-bit lanes of sum.
inline __m128i addMagnitudes(__m128i sum, __m128i x, __m128i predicted)
{
    const __m128i difference = _mm_sub_epi8(x, predicted);
    const __m128i magnitude = _mm_min_epu8(difference, _mm_sub_epi8(_mm_setzero_si128(), difference));
    return _mm_add_epi64(sum, _mm_sad_epu8(magnitude, _mm_setzero_si128()));
}

inline long lanes(__m128i sum)
{
    return long(_mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}
#endif

// The bytes [begin, end) of a row that go sixteen at a time: from the first with a byte to its left (before it, the
// filters see zeros there) for as many whole steps as fit. Empty where there are no 16-byte steps.
struct VectorBytes {
    std::size_t begin, end;
};

VectorBytes vectorBytes(std::size_t length, int bpp)
{
#if defined(__SSE2__)
    const std::size_t begin = std::min(length, std::size_t(bpp));
    return { begin, begin + (length - begin) / 16 * 16 };
#else
    (void)bpp;
    return { length, length };
#endif
}

// Each byte of a row outside its 16-byte steps: the first bpp and the tail.
template <class Each> void forScalarBytes(std::size_t length, VectorBytes vector, Each&& each)
{
    for (std::size_t i = 0; i < vector.begin; ++i)
        each(i);
    for (std::size_t i = vector.end; i < length; ++i)
        each(i);
}

// One row filtered into out: the filter type byte, then the row's bytes. `prior` is the row above (zeros above the
// first row). The filter is the one whose output bytes, read as signed, sum to the least magnitude.
void filterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t length, int bpp, std::uint8_t* out)
{
    const auto left = [&](std::size_t i) { return i >= std::size_t(bpp) ? int(row[i - bpp]) : 0; };
    const auto aboveLeft = [&](std::size_t i) { return i >= std::size_t(bpp) ? int(prior[i - bpp]) : 0; };
    const VectorBytes vector = vectorBytes(length, bpp);
    std::array<long, 5> sums {};
    forScalarBytes(length, vector, [&](std::size_t i) {
        const int x = row[i];
        const int a = left(i);
        const int b = prior[i];
        const int c = aboveLeft(i);
        sums[0] += magnitude(x);
        sums[1] += magnitude(x - a);
        sums[2] += magnitude(x - b);
        sums[3] += magnitude(x - ((a + b) >> 1));
        sums[4] += magnitude(x - paeth(a, b, c));
    });
#if defined(__SSE2__)
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    {
        __m128i vectorSums[5];
        for (__m128i& sum : vectorSums)
            sum = _mm_setzero_si128();
        for (std::size_t i = vector.begin; i < vector.end; i += 16) {
            const __m128i x = load(row + i);
            const Predictions16 p { load(row + i - bpp), load(prior + i), load(prior + i - bpp) };
            vectorSums[0] = addMagnitudes(vectorSums[0], x, _mm_setzero_si128());
            vectorSums[1] = addMagnitudes(vectorSums[1], x, p.a);
            vectorSums[2] = addMagnitudes(vectorSums[2], x, p.b);
            vectorSums[3] = addMagnitudes(vectorSums[3], x, p.average());
            vectorSums[4] = addMagnitudes(vectorSums[4], x, p.paeth());
        }
        for (std::size_t k = 0; k < sums.size(); ++k)
            sums[k] += lanes(vectorSums[k]);
    }
#endif
    const int type = int(std::min_element(sums.begin(), sums.end()) - sums.begin());
    out[0] = std::uint8_t(type);
    ++out;
    forScalarBytes(length, vector, [&](std::size_t i) {
        const int x = row[i];
        const int a = left(i);
        const int b = prior[i];
        const int c = aboveLeft(i);
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) >> 1;
            break;
        case 4:
            predicted = paeth(a, b, c);
            break;
        default:
            break;
        }
        out[i] = std::uint8_t(x - predicted);
    });
#if defined(__SSE2__)
    for (std::size_t i = vector.begin; i < vector.end; i += 16) {
        const __m128i x = load(row + i);
        const Predictions16 p { load(row + i - bpp), load(prior + i), load(prior + i - bpp) };
        __m128i predicted = _mm_setzero_si128();
        switch (type) {
        case 1:
            predicted = p.a;
            break;
        case 2:
            predicted = p.b;
            break;
        case 3:
            predicted = p.average();
            break;
        case 4:
            predicted = p.paeth();
            break;
        default:
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, predicted));
    }
#endif
}

// Filters rows [from, end) into `filtered` (1 + rowBytes each); the row above `from` is converted for the first
// filter, not written. Premultiplied rows are unpremultiplied by Qt's own conversion, a band at a time, so the file
// holds what Qt's writer would have written.
void filterRows(const QImage& image, const Shape& shape, int from, int end, std::vector<std::uint8_t>& filtered)
{
    const int first = std::max(0, from - 1);
    const QImage view(image.constScanLine(first), image.width(), end - first, image.bytesPerLine(), image.format());
    const QImage rows = shape.premultiplied && shape.channels == 4 ? view.convertToFormat(QImage::Format_ARGB32) : view;
    const std::size_t rowBytes = shape.rowBytes();
    std::vector<std::uint8_t> above(rowBytes, 0);
    std::vector<std::uint8_t> current(rowBytes);
    if (from > 0)
        convertRow(rows, shape.channels, 0, above.data());
    filtered.resize(std::size_t(end - from) * (rowBytes + 1));
    std::uint8_t* out = filtered.data();
    for (int y = from; y < end; ++y, out += rowBytes + 1) {
        convertRow(rows, shape.channels, y - first, current.data());
        filterRow(current.data(), above.data(), rowBytes, shape.channels, out);
        std::swap(above, current);
    }
}

void deflateBand(const QImage& image, const Shape& shape, Band& band, bool last)
{
    const std::size_t rowBytes = shape.rowBytes() + 1;
    // The rows before the band that fill deflate's window: the same filtered bytes the band before wrote.
    const int primingRows = int(std::min<std::size_t>(band.firstRow, (kWindowBytes + rowBytes - 1) / rowBytes));
    std::vector<std::uint8_t> filtered;
    filterRows(image, shape, band.firstRow - primingRows, band.endRow, filtered);
    const std::size_t primingBytes = std::size_t(primingRows) * rowBytes;
    const std::uint8_t* input = filtered.data() + primingBytes;
    band.filteredBytes = filtered.size() - primingBytes;
    band.adler = adler32_z(adler32_z(0, nullptr, 0), input, band.filteredBytes);

    z_stream stream {};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    bool ok = true;
    if (primingBytes > 0) {
        const std::size_t dictionary = std::min(primingBytes, kWindowBytes);
        ok = deflateSetDictionary(&stream, input - dictionary, uInt(dictionary)) == Z_OK;
    }
    // A flush's empty stored block, and its end on a whole byte, come on top of the bound.
    band.deflated.resize(deflateBound(&stream, uLong(band.filteredBytes)) + 16);
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = uInt(band.filteredBytes);
    stream.next_out = band.deflated.data();
    stream.avail_out = uInt(band.deflated.size());
    // Every band but the last ends on a whole byte without closing the stream, so the next band's blocks follow.
    const int result = ok ? deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    ok = ok && (last ? result == Z_STREAM_END : result == Z_OK) && stream.avail_in == 0 && stream.avail_out > 0;
    band.deflated.resize(band.deflated.size() - stream.avail_out);
    deflateEnd(&stream);
    band.ok = ok;
}

void appendBigEndian(QByteArray& bytes, std::uint32_t value)
{
    const char word[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    bytes.append(word, 4);
}

// A chunk from its type and the parts of its data, in order.
void appendChunk(QByteArray& bytes, const char* type, std::initializer_list<QByteArrayView> parts)
{
    std::size_t length = 0;
    for (const QByteArrayView& part : parts)
        length += std::size_t(part.size());
    appendBigEndian(bytes, std::uint32_t(length));
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(type), 4);
    bytes.append(type, 4);
    for (const QByteArrayView& part : parts) {
        if (part.isEmpty())
            continue; // crc32 starts anew when handed no buffer
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(part.data()), std::size_t(part.size()));
        bytes.append(part.data(), part.size());
    }
    appendBigEndian(bytes, std::uint32_t(crc));
}

QByteArray bigEndian(std::uint32_t value)
{
    QByteArray bytes;
    appendBigEndian(bytes, value);
    return bytes;
}

std::optional<QByteArray> encodeWithQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, QByteArrayLiteral("png"));
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> encode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage::Format format = image.format();
    const bool ours = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    if (!ours || image.colorSpace().isValid() || !image.textKeys().isEmpty())
        return encodeWithQt(image);

    Shape shape;
    shape.width = image.width();
    shape.height = image.height();
    shape.channels = everyPixelOpaque(image) ? 3 : 4;
    shape.premultiplied = format == QImage::Format_ARGB32_Premultiplied;

    const int rowsPerBand = int(std::max<std::size_t>(1, kBandBytes / (shape.rowBytes() + 1)));
    std::vector<Band> bands;
    bands.reserve(std::size_t((shape.height + rowsPerBand - 1) / rowsPerBand));
    for (int row = 0; row < shape.height; row += rowsPerBand) {
        Band band;
        band.firstRow = row;
        band.endRow = std::min(shape.height, row + rowsPerBand);
        bands.push_back(std::move(band));
    }
    const Band* lastBand = &bands.back();
    QtConcurrent::blockingMap(bands, [&](Band& band) { deflateBand(image, shape, band, &band == lastBand); });

    uLong adler = adler32_z(0, nullptr, 0);
    std::size_t deflatedBytes = 0;
    for (const Band& band : bands) {
        if (!band.ok)
            return std::nullopt;
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
        deflatedBytes += band.deflated.size();
    }

    QByteArray bytes;
    bytes.reserve(qsizetype(deflatedBytes + bands.size() * 12 + 128));
    bytes.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header = bigEndian(std::uint32_t(shape.width)) + bigEndian(std::uint32_t(shape.height));
    header.append(char(8)); // bits a sample
    header.append(char(shape.channels == 3 ? 2 : 6)); // truecolour, with alpha or not
    header.append(3, char(0)); // deflate, adaptive filtering, no interlace
    appendChunk(bytes, "IHDR", { header });
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray resolution
            = bigEndian(std::uint32_t(image.dotsPerMeterX())) + bigEndian(std::uint32_t(image.dotsPerMeterY()));
        resolution.append(char(1)); // the unit is the metre
        appendChunk(bytes, "pHYs", { resolution });
    }
    // One IDAT a band: the zlib header before the first band's blocks, the checksum of all rows after the last's.
    const QByteArray zlibHeader("\x78\x9c", 2);
    const QByteArray checksum = bigEndian(std::uint32_t(adler));
    for (const Band& band : bands) {
        const QByteArrayView blocks(
            reinterpret_cast<const char*>(band.deflated.data()), qsizetype(band.deflated.size()));
        const bool first = &band == &bands.front();
        const bool last = &band == lastBand;
        appendChunk(bytes, "IDAT",
            { first ? QByteArrayView(zlibHeader) : QByteArrayView(), blocks,
                last ? QByteArrayView(checksum) : QByteArrayView() });
    }
    appendChunk(bytes, "IEND", {});
    return bytes;
}

} // namespace tavrin::PngEncoder
