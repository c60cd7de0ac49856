#pragma once

#include <QSize>

class QWidget;

namespace tavrin {

// The size a popover or a sheet needs at its own width: the width its layout asks for, held within the widget's
// minimum and maximum width, and the height its layout takes at that width. Word-wrapped labels make the
// difference: sizeHint and adjustSize take the height at the width the layout would like, and a wrapped label
// would like one long line, far wider than a popover of fixed width gives it; the height then came out lines
// short and the labels were squeezed, their words cut at the top and the bottom.
QSize sizeAtOwnWidth(const QWidget* widget);

// Gives a window (a popover, a sheet) sizeAtOwnWidth now and again whenever its layout changes while it lives (a
// row's text that wraps onto one more line), keeping its top-left corner where it is.
void keepSizedAtOwnWidth(QWidget* window);

} // namespace tavrin
