/*
 * Reduces a set of sampled colours to a small palette and turns frames into indices of it.
 * palette() starts with one box around the samples, keeps sorting and halving the box with the
 * largest score, and averages each final box into one colour; buildLookup() then precomputes the
 * nearest colour for each 5-bit cell. mapToIndices() therefore does no colour search, only a table
 * read per pixel, after an optional offset derived from bayer(). The only shared state is two
 * constant tables, each built on first use, so calls depend on one another only through their
 * arguments.
 */
#include "Export/ColorQuantizer.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tavrin::ColorQuantizer {

namespace {

// One median-cut box: the samples at positions lower .. upper - 1 of the working array, with the smallest
// and largest value of each channel among them.
struct Box {
    int lower = 0;
    int upper = 0;
    // The limits start reversed so that the first sample sets both. A box without samples keeps a
    // range of -255 and so never reaches the score of 1 that a split needs.
    std::array<int, 3> minimum {255, 255, 255};
    std::array<int, 3> maximum {0, 0, 0};

    int count() const { return upper - lower; }
    int range(int channel) const { return maximum[channel] - minimum[channel]; }

    // Red when its range is at least both others; otherwise blue when green's is strictly smaller than
    // blue's; otherwise green.
    int widestChannel() const
    {
        if (range(0) >= range(1) && range(0) >= range(2))
            return 0;
        return range(1) < range(2) ? 2 : 1;
    }
};

int channelOf(const RgbColor& color, int channel)
{
    return channel == 0 ? color.red : channel == 1 ? color.green : color.blue;
}

Box makeBox(const std::vector<RgbColor>& samples, int lower, int upper)
{
    if (lower < 0 || lower > upper || upper > int(samples.size()))
        throw std::out_of_range("ColorQuantizer: box outside the samples");
    Box box;
    box.lower = lower;
    box.upper = upper;
    for (int i = lower; i < upper; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int value = channelOf(samples[i], c);
            box.minimum[c] = std::min(box.minimum[c], value);
            box.maximum[c] = std::max(box.maximum[c], value);
        }
    }
    return box;
}

// Stable ascending sort of one stretch by one 8-bit channel: a counting sort keeps equal values in order.
void sortByChannel(std::vector<RgbColor>& samples, const Box& box, int channel, std::vector<RgbColor>& scratch)
{
    // Counts go one slot above their value, so after the running sum start[v] is the number of
    // samples below v, the first free place for v. For 5, 3, 5 that gives start[3] = 0 and
    // start[5] = 1: the 3 goes to place 0, the 5s to 1 and 2. Value 255 needs slot 256, hence 257
    // entries.
    std::array<int, 257> start {};
    for (int i = box.lower; i < box.upper; ++i)
        ++start[channelOf(samples[i], channel) + 1];
    for (int v = 1; v < 257; ++v)
        start[v] += start[v - 1];
    // The copy back runs to scratch.end(), so the size must be exactly this box's count, also
    // after a larger box used the same buffer.
    scratch.resize(box.count());
    for (int i = box.lower; i < box.upper; ++i)
        scratch[start[channelOf(samples[i], channel)]++] = samples[i];
    std::copy(scratch.begin(), scratch.end(), samples.begin() + box.lower);
}

RgbColor meanOf(const std::vector<RgbColor>& samples, const Box& box)
{
    qint64 sum[3] = {0, 0, 0};
    for (int i = box.lower; i < box.upper; ++i) {
        sum[0] += samples[i].red;
        sum[1] += samples[i].green;
        sum[2] += samples[i].blue;
    }
    // The division drops the fraction, so the mean of 10 and 11 is 10. The minimum of 1 keeps an
    // empty box from dividing by zero.
    const qint64 divisor = std::max(box.count(), 1);
    auto channel = [&](int c) { return quint8(std::clamp<qint64>(sum[c] / divisor, 0, 255)); };
    return {channel(0), channel(1), channel(2)};
}

// The per-position channel offsets of the dither: the threshold times 7, rounded half away from zero.
const std::array<int, 64>& ditherOffsets()
{
    static const std::array<int, 64> offsets = [] {
        std::array<int, 64> result {};
        // The thresholds give offsets from -4 (-0.5 * 7 = -3.5) to 3 (0.484375 * 7 = 3.39), a span
        // of eight values, as wide as one lookup cell.
        for (int i = 0; i < 64; ++i)
            result[i] = int(std::lround(bayer()[i] * 7.0));
        return result;
    }();
    return offsets;
}

// The frame as 32-bit pixels whose channels qRed/qGreen/qBlue read; the renderer's premultiplied BGRA
// read-back already is one.
QImage asRgb32Pixels(const QImage& frame)
{
    // The formats passed through hold one QRgb per pixel, which the callers rely on when they cast
    // scan lines. Channels are used as stored; premultiplied ones are not divided by alpha.
    switch (frame.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return frame;
    default:
        return frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
}

} // namespace

ColorPalette palette(std::vector<RgbColor> samples, int maxColors)
{
    const int count = std::clamp(maxColors, kMinColors, kMaxColors);
    ColorPalette result;
    if (samples.empty()) {
        result.colors = {RgbColor {0, 0, 0}};
        result.lookup.assign(ColorPalette::kLookupSize, 0);
        return result;
    }

    // The boxes always partition the whole array: sorting moves samples only inside their own box,
    // so the other boxes' limits stay valid.
    std::vector<Box> boxes {makeBox(samples, 0, int(samples.size()))};
    std::vector<RgbColor> scratch;
    while (int(boxes.size()) < count) {
        int chosen = -1;
        int chosenChannel = 0;
        qint64 bestScore = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            const Box& box = boxes[i];
            const int channel = box.widestChannel();
            // Weighting the range by the count favours well-filled boxes: range 100 over 10
            // samples (1000) is split before range 200 over 4 (800). The product is 64-bit because
            // 255 times a large count can exceed an int.
            const qint64 score = qint64(box.range(channel)) * box.count();
            // Strictly larger, so the earliest box wins a tie; a score of 0 means one colour only.
            if (box.count() >= 2 && score >= 1 && score > bestScore) {
                chosen = i;
                chosenChannel = channel;
                bestScore = score;
            }
        }
        if (chosen < 0)
            break;
        // A copy, because boxes[chosen] is overwritten before box.upper is read for the second
        // half.
        const Box box = boxes[chosen];
        sortByChannel(samples, box, chosenChannel, scratch);
        // The cut halves the number of samples, not the range: five samples from position 10 split
        // at 12 into two and three. With at least two samples neither half is empty, though equal
        // colours can land on both sides.
        const int split = box.lower + box.count() / 2;
        boxes[chosen] = makeBox(samples, box.lower, split);
        boxes.push_back(makeBox(samples, split, box.upper));
    }

    result.colors.reserve(boxes.size());
    for (const Box& box : boxes)
        result.colors.push_back(meanOf(samples, box));
    result.lookup = buildLookup(result.colors);
    return result;
}

std::vector<quint8> buildLookup(const std::vector<RgbColor>& colors)
{
    std::vector<quint8> lookup(ColorPalette::kLookupSize, 0);
    if (colors.empty())
        return lookup;
    // An index has to fit a quint8, so colours after the first 256 are ignored.
    const int colorCount = int(std::min<size_t>(colors.size(), 256));
    for (int r = 0; r < 32; ++r) {
        for (int g = 0; g < 32; ++g) {
            for (int b = 0; b < 32; ++b) {
                // A cell covers eight values per channel and is judged by its middle: r = 0 stands
                // for 0..7 with centre 4, r = 31 for 248..255 with centre 252.
                const int red = 8 * r + 4;
                const int green = 8 * g + 4;
                const int blue = 8 * b + 4;
                int best = 0;
                int bestDistance = std::numeric_limits<int>::max();
                for (int i = 0; i < colorCount; ++i) {
                    const int dr = colors[i].red - red;
                    const int dg = colors[i].green - green;
                    const int db = colors[i].blue - blue;
                    // An error of 10 costs 600 in green, 300 in red and 100 in blue. The largest
                    // possible sum, 10 * 251 * 251 = 630010, fits an int.
                    const int distance = 3 * dr * dr + 6 * dg * dg + db * db;
                    if (distance < bestDistance) {
                        best = i;
                        bestDistance = distance;
                        // Nothing is strictly below zero, so the search can end without changing
                        // the result.
                        if (distance == 0)
                            break;
                    }
                }
                // The same bit layout as ColorPalette::lookupCell(); the two must change together.
                lookup[r << 10 | g << 5 | b] = quint8(best);
            }
        }
    }
    return lookup;
}

const std::array<double, 64>& bayer()
{
    static const std::array<double, 64> thresholds = [] {
        // The recursive index matrix: M(1) = [0], M(2n) = [[4M, 4M+2], [4M+3, 4M+1]].
        int matrix[8][8] = {{0}};
        // Each pass doubles the filled square in place. The old value is read into m before its
        // cell is overwritten, and the other three targets lie outside the old square. The first
        // pass gives [[0, 2], [3, 1]], the third the values 0..63.
        for (int size = 1; size < 8; size *= 2) {
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const int m = 4 * matrix[y][x];
                    matrix[y][x] = m;
                    matrix[y][x + size] = m + 2;
                    matrix[y + size][x] = m + 3;
                    matrix[y + size][x + size] = m + 1;
                }
            }
        }
        std::array<double, 64> result {};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                result[y * 8 + x] = matrix[y][x] / 64.0 - 0.5;
        return result;
    }();
    return thresholds;
}

std::vector<int> paletteFrameIndices(int frameCount)
{
    std::vector<int> frames;
    // A count of zero or less gives an empty list.
    if (frameCount <= kMaxPaletteFrames) {
        for (int i = 0; i < frameCount; ++i)
            frames.push_back(i);
        return frames;
    }
    frames.reserve(kMaxPaletteFrames);
    // For 100 frames this picks 0, 3, 6, 9, 12 and so on up to 96. With more than 32 frames each
    // step is above 1, so no index repeats. The product is widened before it can overflow.
    for (int i = 0; i < kMaxPaletteFrames; ++i)
        frames.push_back(int(qint64(frameCount) * i / kMaxPaletteFrames));
    return frames;
}

int samplePixelStride(int pixelCount, int paletteFrameCount)
{
    // With 32 frames each gives 1875 samples; a 1920 x 1080 frame then has stride 2073600 / 1875 =
    // 1105. Rounding the stride down makes the total slightly exceed the budget.
    const int samplesPerFrame = kSampleBudget / std::max(paletteFrameCount, 1);
    return std::max(pixelCount / samplesPerFrame, 1);
}

void appendSamples(const QImage& frame, int stride, std::vector<RgbColor>& samples)
{
    const QImage image = asRgb32Pixels(frame);
    const int width = image.width();
    const qint64 pixelCount = qint64(width) * image.height();
    const qint64 step = std::max(stride, 1);
    // Positions run on across row ends: with width 100 and step 30, position 120 is row 1, column
    // 20. An empty image has no positions, so the division by width is never reached.
    for (qint64 p = 0; p < pixelCount; p += step) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(int(p / width)))[p % width];
        samples.push_back({quint8(qRed(pixel)), quint8(qGreen(pixel)), quint8(qBlue(pixel))});
    }
}

void mapToIndices(const QImage& frame, const ColorPalette& palette, bool dither, std::span<quint8> indices)
{
    const QImage image = asRgb32Pixels(frame);
    const int width = image.width();
    const int height = image.height();
    // Both sizes are checked up front because the loops below write and read through raw pointers
    // without bounds checks.
    if (indices.size() != size_t(width) * size_t(height))
        throw std::invalid_argument("ColorQuantizer::mapToIndices: index buffer does not match the frame");
    if (palette.lookup.size() != size_t(ColorPalette::kLookupSize))
        throw std::invalid_argument("ColorQuantizer::mapToIndices: palette without a lookup table");
    const quint8* lookup = palette.lookup.data();
    const std::array<int, 64>& offsets = ditherOffsets();
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        quint8* out = indices.data() + size_t(y) * size_t(width);
        if (!dither) {
            for (int x = 0; x < width; ++x)
                out[x] = lookup[ColorPalette::lookupCell(qRed(line[x]), qGreen(line[x]), qBlue(line[x]))];
            continue;
        }
        // The 8x8 pattern repeats over the frame and depends only on the position, so a pixel that
        // keeps its colour keeps its index from frame to frame.
        const int* rowOffsets = offsets.data() + (y & 7) * 8;
        for (int x = 0; x < width; ++x) {
            const int k = rowOffsets[x & 7];
            // An offset can move a channel into the neighbouring cell: 103 + 3 = 106 goes from
            // cell 12 to 13. The clamp keeps the cell index valid, since 2 - 4 = -2 would shift to
            // a negative cell and 257 would spill into the next channel's bits.
            const int red = std::clamp(qRed(line[x]) + k, 0, 255);
            const int green = std::clamp(qGreen(line[x]) + k, 0, 255);
            const int blue = std::clamp(qBlue(line[x]) + k, 0, 255);
            out[x] = lookup[ColorPalette::lookupCell(red, green, blue)];
        }
    }
}

} // namespace tavrin::ColorQuantizer
