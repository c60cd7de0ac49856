#pragma once

#include "GifService/GifSearch.h"

namespace tavrin {

class GifPicker;

namespace ScreenshotTour {
struct Run;
}

// The component pictures of the screenshot tour, each drawn offscreen from its real view over the staged demo
// project, in the dark look: timeline, tool-strip, logo-panel, watermark-panel and gif-picker on the window
// colour; recorder-bar, quick-export, quick-export-hover and recovery-banner alone on transparency. One preview
// controller (seeked to 5 s) serves the timeline and the tool strip, one quick-export model both quick-export
// pictures; nothing a view does while drawn reaches the staged project.
namespace TourComponents {

// The most trending results the GIF picker is drawn with.
inline constexpr int gifCount = 12;

// Writes the nine pictures in that order through ScreenshotTour::render. The GIF picker shows the first page of
// trending GIFs from the service at `gifs` (at most 12, their thumbnails fetched one after another into the
// shared thumbnail cache first); a service that fails or has no key leaves the picker empty. The first
// failure to build a composition or write a picture is thrown; the pictures before it stay.
void write(ScreenshotTour::Run& run, const GifServiceConnection& gifs);

// The GIF picker as the tour draws it: over the service at `gifs`, showing the first page of trending GIFs (at
// most 12), whose thumbnails are fetched one after another into the shared thumbnail cache before the picker is
// made; a service that fails or has no key gives an empty picker.
GifPicker* gifPicker(const GifServiceConnection& gifs);

} // namespace TourComponents

} // namespace tavrin
