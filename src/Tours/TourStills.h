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

// Four editors of the staged project frozen in one state each (EditorSnapshot: the preview seeked, its still in
// place of the live preview, a selection and a drawing tool), 1440 x 860 points, written on the window colour
// through ScreenshotTour::render: editor (5 s, the arrow selected), editor-drawing (2.6 s, nothing selected, the
// rectangle tool armed), editor-caption (5.4 s, the caption selected) and editor-watermark (1.2 s, a copy with the
// watermark on). Each builds its own composition, controller and document; the staged project stays as it is.
void editorShots(ScreenshotTour::Run& run);

} // namespace TourStills

} // namespace tavrin
