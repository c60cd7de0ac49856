#include "Platform/Gpu/MipChain.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace tavrin {

namespace {

// What one texel of a halved side reads of the side above: up to three texels, from `first`, with weights that
// sum to 1.
struct Taps {
    int first = 0;
    int count = 0;
    float weights[3] = {};
};

// The texels of a side of `from` texels that each of its `to` = max(1, from / 2) texels covers.
std::vector<Taps> tapsOf(int from, int to)
{
    std::vector<Taps> taps(static_cast<std::size_t>(to));
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double begin = i * scale;
        const double end = (i + 1) * scale;
        Taps& t = taps[std::size_t(i)];
        t.first = int(begin);
        for (int j = t.first; j < from && j < end && t.count < 3; ++j) {
            const double covered = std::min<double>(end, j + 1) - std::max<double>(begin, j);
            t.weights[t.count++] = float(covered / scale);
        }
    }
    return taps;
}

// The rows of a level below that one call makes: [first, end).
struct Rows {
    int first = 0;
    int end = 0;
};

// Both sides even: each texel is the rounded mean of the four beneath it.
void halveEven(
    int channels, QSize from, const unsigned char* above, std::ptrdiff_t aboveRow, unsigned char* below, Rows made)
{
    const int width = from.width() / 2;
    const int rowBytes = width * channels;
    for (int y = made.first; y < made.end; ++y) {
        const unsigned char* top = above + 2 * y * aboveRow;
        const unsigned char* bottom = top + aboveRow;
        unsigned char* out = below + std::ptrdiff_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int left = 2 * x * channels + c;
                const int sum = top[left] + top[left + channels] + bottom[left] + bottom[left + channels];
                out[x * channels + c] = static_cast<unsigned char>((sum + 2) >> 2);
            }
        }
    }
}

// Any sides: each texel mixes the rows above it covers into one row first, then that row's texels across; the
// weights of a texel are the products of its rows' and its columns', as in one pass over the part it covers, at a
// fraction of the work. Channels is known here, so each texel's channels are mixed together.
template <int Channels>
void halveAny(QSize from, const unsigned char* above, std::ptrdiff_t aboveRow, QSize to, unsigned char* below, Rows made)
{
    const std::vector<Taps> across = tapsOf(from.width(), to.width());
    const std::vector<Taps> down = tapsOf(from.height(), to.height());
    const int rowBytes = to.width() * Channels;
    const int mixedLength = from.width() * Channels;
    std::vector<float> mixed(static_cast<std::size_t>(mixedLength));
    for (int y = made.first; y < made.end; ++y) {
        const Taps& rows = down[std::size_t(y)];
        // The rows this texel row covers, mixed by their weights.
        float* into = mixed.data();
        const unsigned char* first = above + std::ptrdiff_t(rows.first) * aboveRow;
        for (int i = 0; i < mixedLength; i += Channels)
            for (int c = 0; c < Channels; ++c)
                into[i + c] = rows.weights[0] * first[i + c];
        for (int r = 1; r < rows.count; ++r) {
            const unsigned char* row = above + std::ptrdiff_t(rows.first + r) * aboveRow;
            const float weight = rows.weights[r];
            for (int i = 0; i < mixedLength; i += Channels)
                for (int c = 0; c < Channels; ++c)
                    into[i + c] += weight * row[i + c];
        }
        unsigned char* out = below + std::ptrdiff_t(y) * rowBytes;
        for (int x = 0; x < to.width(); ++x) {
            const Taps& columns = across[std::size_t(x)];
            float sums[Channels] = {};
            for (int k = 0; k < columns.count; ++k) {
                const float* texel = mixed.data() + std::ptrdiff_t(columns.first + k) * Channels;
                for (int c = 0; c < Channels; ++c)
                    sums[c] += columns.weights[k] * texel[c];
            }
            for (int c = 0; c < Channels; ++c)
                out[x * Channels + c] = static_cast<unsigned char>(std::clamp(int(sums[c] + 0.5f), 0, 255));
        }
    }
}

// Four channels, the common case (every picture): a texel's channels are one vector of four floats, mixed by the
// same weights in the same order as above, so the bytes are the same as halveAny<4>'s, in a quarter of the time.
using Texel = float __attribute__((vector_size(16)));
using TexelBytes = unsigned char __attribute__((vector_size(4)));
using TexelInts = int __attribute__((vector_size(16)));

Texel texelAt(const unsigned char* bytes)
{
    TexelBytes texel;
    std::memcpy(&texel, bytes, sizeof texel);
    return __builtin_convertvector(texel, Texel);
}

void halveAnyFour(
    QSize from, const unsigned char* above, std::ptrdiff_t aboveRow, QSize to, unsigned char* below, Rows made)
{
    const std::vector<Taps> across = tapsOf(from.width(), to.width());
    const std::vector<Taps> down = tapsOf(from.height(), to.height());
    std::vector<Texel> mixed(static_cast<std::size_t>(from.width()));
    const TexelInts lowest = { 0, 0, 0, 0 };
    const TexelInts highest = { 255, 255, 255, 255 };
    for (int y = made.first; y < made.end; ++y) {
        const Taps& rows = down[std::size_t(y)];
        const unsigned char* first = above + std::ptrdiff_t(rows.first) * aboveRow;
        for (int x = 0; x < from.width(); ++x)
            mixed[std::size_t(x)] = rows.weights[0] * texelAt(first + 4 * x);
        for (int r = 1; r < rows.count; ++r) {
            const unsigned char* row = above + std::ptrdiff_t(rows.first + r) * aboveRow;
            const float weight = rows.weights[r];
            for (int x = 0; x < from.width(); ++x)
                mixed[std::size_t(x)] += weight * texelAt(row + 4 * x);
        }
        unsigned char* out = below + std::ptrdiff_t(y) * to.width() * 4;
        for (int x = 0; x < to.width(); ++x) {
            const Taps& columns = across[std::size_t(x)];
            Texel sums = {};
            for (int k = 0; k < columns.count; ++k)
                sums += columns.weights[k] * mixed[std::size_t(columns.first + k)];
            TexelInts rounded = __builtin_convertvector(sums + 0.5f, TexelInts);
            rounded = rounded < lowest ? lowest : rounded;
            rounded = rounded > highest ? highest : rounded;
            const TexelBytes bytes = __builtin_convertvector(rounded, TexelBytes);
            std::memcpy(out + 4 * x, &bytes, sizeof bytes);
        }
    }
}

// Calls halveAny with the channel count as a constant.
void halveAny(int channels, QSize from, const unsigned char* above, std::ptrdiff_t aboveRow, QSize to,
    unsigned char* below, Rows made)
{
    switch (channels) {
    case 1:
        return halveAny<1>(from, above, aboveRow, to, below, made);
    case 2:
        return halveAny<2>(from, above, aboveRow, to, below, made);
    case 3:
        return halveAny<3>(from, above, aboveRow, to, below, made);
    default:
        return halveAnyFour(from, above, aboveRow, to, below, made);
    }
}

// Makes the level below `from` in bands of rows, one a thread (up to eight, no more than the processors), when it
// reads enough for threads to pay: the first level of a screenshot reads two million texels, about 15 ms on one
// processor where its sides are odd, while the render thread waits for it to upload the picture. Each row is made
// as it would be alone, so the bytes are the same however many bands there are.
void halve(int channels, QSize from, const unsigned char* above, std::ptrdiff_t aboveRow, QSize to,
    unsigned char* below)
{
    const auto halveRows = [&](Rows made) {
        if (from.width() % 2 == 0 && from.height() % 2 == 0)
            halveEven(channels, from, above, aboveRow, below, made);
        else
            halveAny(channels, from, above, aboveRow, to, below, made);
    };
    constexpr qsizetype kTexelsABand = 128 * 1024;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = int(std::clamp<qsizetype>(
        qsizetype(from.width()) * from.height() / kTexelsABand, 1, std::min({ 8, processors, to.height() })));
    std::vector<std::thread> helpers;
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back(halveRows, Rows { to.height() * band / bands, to.height() * (band + 1) / bands });
    halveRows(Rows { 0, to.height() / bands });
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

MipChain::MipChain(int channels, QSize size, const void* bytes, std::ptrdiff_t bytesPerRow, int levels)
{
    if (channels < 1 || channels > 4 || size.isEmpty() || levels < 2)
        return;
    const auto* above = static_cast<const unsigned char*>(bytes);
    std::ptrdiff_t aboveRow = bytesPerRow;
    QSize from = size;
    for (int level = 1; level < levels && (from.width() > 1 || from.height() > 1); ++level) {
        const QSize to(std::max(1, from.width() / 2), std::max(1, from.height() / 2));
        std::vector<unsigned char> below(std::size_t(to.width()) * to.height() * channels, 0);
        if (above)
            halve(channels, from, above, aboveRow, to, below.data());
        m_levels.push_back(std::move(below));
        m_sizes.push_back(to);
        above = bytes ? m_levels.back().data() : nullptr;
        aboveRow = std::ptrdiff_t(to.width()) * channels;
        from = to;
    }
}

} // namespace tavrin
