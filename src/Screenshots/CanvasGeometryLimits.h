#pragma once

#include "Support/Json.h"

namespace tavrin {

// The numbers a canvas file may hold. Far beyond any real canvas (a picture is at most a few ten thousand pixels
// a side, and the canvas plane a few times that), and small enough that every later computation stays defined;
// a file outside them is refused with the key path of the value.
namespace CanvasGeometryLimits {

inline constexpr NumberRange coordinate { -1e7, 1e7 }; // positions and lengths on the canvas plane
inline constexpr NumberRange pixelSide { 0, 1e6 };     // a picture's pixel size
inline constexpr NumberRange unit { -1000, 1000 };     // crops and other fractions

} // namespace CanvasGeometryLimits

} // namespace tavrin
