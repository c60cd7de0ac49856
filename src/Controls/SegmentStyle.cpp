/*
 * Fills a style sheet template with the current palette's colours. The result is a plain string,
 * so a palette change needs a new call.
 */
#include "Controls/SegmentStyle.h"

#include "Controls/Look.h"

namespace tavrin {

QString segmentStyle(const QString& buttonType)
{
    const Palette palette = Palette::current();
    // The negative margin lays each button's left border over its neighbour's right one. The
    // separator is written with its alpha, which name() alone would drop.
    return QStringLiteral("%5 { border: 1px solid %1; background: %2; color: %3; padding: 3px 8px; margin-left: -1px; }"
                          "%5:checked { background: %4; color: white; border-color: %4; }"
                          "%5[edge=\"first\"] { border-top-left-radius: 5px; border-bottom-left-radius: 5px; "
                          "margin-left: 0; }"
                          "%5[edge=\"last\"] { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }")
        .arg(palette.separator.name(QColor::HexArgb), palette.surface.name(), palette.text.name(),
            palette.accent.name(), buttonType);
}

} // namespace tavrin
