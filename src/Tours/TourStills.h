#pragma once

#include <QString>

namespace tavrin {

namespace ScreenshotTour {
struct Run;
}

// The output stills and the offscreen editor shots of the screenshot tour.
namespace TourStills {

// Five frames of the staged project drawn by the still renderer at 1080 pixels high and written as
// "<name>.png", each noted "  ✓ <name>.png  <width>x<height>": output-zoomed (5 s), output-wide (0.4 s),
// output-vertical (5 s, the vertical aspect), output-watermark (1 s, the watermark on) and output-raw (5 s, the
// plain look and no annotations). The changed looks are made on copies: the staged project stays as it is.
// Throws the renderer's errors, TourError "could not render <name>" or "cannot write <name>.png".
void outputStills(ScreenshotTour::Run& run);

} // namespace TourStills

} // namespace tavrin
