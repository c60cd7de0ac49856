#pragma once

#include <QString>
#include <QStringList>

#include <Qt>

class QFontMetricsF;

namespace tavrin {

// A text for a width in a font, on one line (PlainText::oneLine): the first of its forms (longest first) that fits
// whole, else the last form elided as `mode` says. Labels that many items share the start of ("Screenshot 2026-…")
// elide in the middle, so the end that tells them apart stays; a label with a short form ("Zoom 1.5×", then "1.5×")
// keeps what matters whole.
QString fittedText(const QFontMetricsF& metrics, const QStringList& forms, double width,
    Qt::TextElideMode mode = Qt::ElideMiddle);

} // namespace tavrin
