#pragma once

#include <QIcon>

#include <functional>

class QAbstractButton;

namespace tavrin::test {

// The room between a button's symbol and its words as a person sees it: from the last column of the symbol's ink
// (what changes when the symbol is taken away through setIcon) to the first column of the words' ink right of it,
// ink being 60 grey levels or more from the button's own fill at its left edge halfway down. -1 when the symbol
// draws nothing or no words stand right of it. The button keeps its symbol.
int symbolGap(QAbstractButton* button, const std::function<void(const QIcon&)>& setIcon);

} // namespace tavrin::test
