#pragma once

#include "Export/ColorPalette.h"

#include <array>
#include <span>
#include <vector>

class QImage;

// The palette builder of GIF export, with the two procedures that decide what it sees and how its table is read:
// the sampling plan (which frames and pixels become colour samples) and the mapping of a rendered frame to
// palette indices (optionally with an ordered 8x8 Bayer dither). Pure functions, safe on any thread.
//
// An exporter drives it like this:
//   frames = paletteFrameIndices(frameCount); stride = samplePixelStride(width * height, frames.size());
//   samples.reserve(kSampleBudget); for each frame in `frames`: appendSamples(rendered, stride, samples);
//   palette = ColorQuantizer::palette(std::move(samples), colourCount);
//   then for every output frame: mapToIndices(rendered, palette, dither, indices) and hand `indices` to GifEncoder.
namespace tavrin::ColorQuantizer {

inline constexpr int kMinColors = 2;
// Index 255 is never a colour, so it stays free for the encoder's transparent pixels.
inline constexpr int kMaxColors = 255;
// About this many samples are taken from all palette frames together.
inline constexpr int kSampleBudget = 60000;
inline constexpr int kMaxPaletteFrames = 32;

// Median cut over `samples` (reordered in place; pass a moved vector to avoid the copy). `maxColors` is clamped
// to kMinColors..kMaxColors. The result has between 1 and that many colours: with no samples it is the single
// colour black and an all-zero lookup; with fewer distinct colours than asked it stops when nothing can be
// split, and two boxes with the same mean both stay in the palette.
ColorPalette palette(std::vector<RgbColor> samples, int maxColors);

// The kLookupSize-entry table for `colors`: each 5-bit cell maps to the colour nearest its centre by
// 3*dR^2 + 6*dG^2 + dB^2, the lower index winning a tie. All zeros when `colors` is empty.
std::vector<quint8> buildLookup(const std::vector<RgbColor>& colors);

// The 8x8 Bayer thresholds row by row, each M / 64 - 0.5 (from -0.5 to 0.484375 in steps of 1/64).
const std::array<double, 64>& bayer();

// The output frames that are rendered for colour samples: every frame up to kMaxPaletteFrames, else exactly
// kMaxPaletteFrames spread evenly (frameCount * i / 32).
std::vector<int> paletteFrameIndices(int frameCount);

// The distance between two sampled pixel positions so that paletteFrameCount frames of pixelCount pixels give
// about kSampleBudget samples; at least 1.
int samplePixelStride(int pixelCount, int paletteFrameCount);

// Appends the red, green and blue of the pixels at positions 0, stride, 2*stride ... (row-major from the
// top-left) of `frame`; alpha is ignored.
void appendSamples(const QImage& frame, int stride, std::vector<RgbColor>& samples);

// Maps every pixel of `frame` (row by row from the top-left; alpha ignored) to its palette index through the
// lookup table, after adding the Bayer offset of its position to each channel when `dither` is on.
// `indices` must hold exactly width * height entries (std::invalid_argument otherwise).
void mapToIndices(const QImage& frame, const ColorPalette& palette, bool dither, std::span<quint8> indices);

} // namespace tavrin::ColorQuantizer
