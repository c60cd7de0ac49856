#pragma once

#include "Project/OrvelColor.h"

#include <QByteArray>
#include <QFont>
#include <QImage>

#include <optional>

namespace tavrin {

// The picture of a numbered walkthrough step: a disc of the given colour inside a white ring with a soft shadow
// below it, the number in white bold digits whose ink is centred in the square. No state; any thread.
namespace StepBadge {

// The colour the step placement draws badges in (sRGB 255, 75, 43).
inline const OrvelColor color { 1.0, 75.0 / 255, 43.0 / 255, 1.0 };

// With s the side in pixels: the disc is the square inset by kDiscInset·s, the ring reaches kRingGrowth·s beyond
// it, and the shadow falls kShadowDrop·s down, blurred by kShadowBlur·s (a deviation of half that), black at
// kShadowOpacity.
inline constexpr double kDiscInset = 0.07;
inline constexpr double kRingGrowth = 0.6 * kDiscInset;
inline constexpr double kShadowDrop = 0.015;
inline constexpr double kShadowBlur = 0.04;
inline constexpr double kShadowOpacity = 0.35;

// The digits' pixel size for a number on a badge of that side: 0.52·s up to 9, 0.42·s from 10 up.
double digitSize(int number, int size);
// The face of the digits: a rounded bold face where one is installed, else DejaVu Sans Bold.
QFont digitFont();

// The badge as a premultiplied ARGB32 picture, size × size (top-left origin); the colour's alpha is not used. Null
// when the size is not positive or the picture cannot be made.
QImage image(int number, const OrvelColor& color, int size);
// The same picture as PNG; nothing when it cannot be made or encoded.
std::optional<QByteArray> png(int number, const OrvelColor& color, int size);

} // namespace StepBadge

} // namespace tavrin
