#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace tavrin::test {

// How a word-wrapped label's words come out in its window: how many rows of pixels their ink takes where the window
// draws them, and how many the same words take drawn at the label's width with no edge to cut them.
struct WrappedInk {
    QRect area; // the label, in its window's coordinates
    int drawnRows = 0;
    int wholeRows = 0;
};

WrappedInk wrappedInkOf(QLabel& label);

// Every shown word-wrapped label of the window lies inside it, is as tall as its words need at its width, and draws
// every row of their ink: no line lost, none cut at the top or the bottom. The window's grab is kept as name.
void expectEveryWrappedLineWhole(QWidget& window, const QString& name);

} // namespace tavrin::test
