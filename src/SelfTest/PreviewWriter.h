#pragma once

#include <QPalette>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tavrin {

// How the writer hosts a view: its size (the view's size hint unless given), the padding around it and what is
// painted behind it.
struct PreviewHost {
    enum class Background {
        none, // transparent: what the view leaves unpainted stays alpha 0
        backdrop, // UIPreviewDump::backdrop over the whole picture
        window, // the palette's window colour
    };
    std::optional<QSize> size; // a fixed size, which the view fills as far as it can grow, centred
    std::optional<int> width; // a fixed width, the height the view asks for at that width
    int padding = 0; // on every edge
    Background background = Background::none;
    std::optional<QPalette> palette; // given to the host and the view (the look's dark palette, for instance)
    // Once the host is shown, the writer turns the event loop until this holds (up to 30 slices of 0.1 s) and then
    // draws whatever is there: for a view that starts work as it shows. Unset: drawn at once.
    std::function<bool()> ready;
};

// The one view-to-PNG writer of the automations. The view goes into a small host widget laid out at its size hint
// (at least 1 x 1) or the size asked for, shown without ever being mapped (Qt::WA_DontShowOnScreen), rendered into
// a transparent ARGB32_Premultiplied image at the screen's pixel ratio and written as PNG to path (replacing a file
// there as AtomicFile does: a link or anything but a regular file of that name is refused, never followed). Then
// it prints "  ✓ <file name>  <width>x<height>" with the pixel size and returns that size. Takes
// ownership of the view, which goes with the host. Throws SelfTest::TestFailure "could not render <file name>" when
// no image could be drawn and "could not write <file name>" when the file could not be written, having printed
// nothing. Main thread.
QSize writePreview(QWidget* view, const QString& path, const PreviewHost& host = {});

} // namespace tavrin
