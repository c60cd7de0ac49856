#pragma once

#include <QFont>
#include <QWidget>

namespace tavrin {

// The widget's font at a size given in points of the screen (device-independent pixels), as the timeline's sizes
// are, whatever the screen's logical DPI.
struct TimelineFonts {
    static QFont sized(const QWidget& widget, double pixels, QFont::Weight weight, bool monospaced = false)
    {
        QFont font = widget.font();
        if (monospaced) {
            font.setFamily(QStringLiteral("DejaVu Sans Mono"));
            font.setStyleHint(QFont::Monospace);
        }
        font.setPointSizeF(pixels * 72.0 / widget.logicalDpiY());
        font.setWeight(weight);
        return font;
    }
};

} // namespace tavrin
