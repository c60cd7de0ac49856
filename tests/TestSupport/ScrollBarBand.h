#pragma once

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace tavrin::test {

// The heights of a scroll area's view at which its vertical bar decides the width of what it scrolls: from the
// content's height at the view's width less the bar's (there it fits once the bar narrows it) up to one less than
// its height at the view's whole width (there it does not fit without the bar); besides is what the area's window
// holds in height besides the view. The area is measured shown, without its bar.
struct ScrollBarBand {
    int lowest = 0;
    int highest = -1;
    int besides = 0;

    static ScrollBarBand of(QScrollArea& scroll)
    {
        const int wide = scroll.width();
        const int narrow = wide - scroll.verticalScrollBar()->sizeHint().width();
        ScrollBarBand band;
        band.lowest = scroll.widget()->heightForWidth(narrow);
        band.highest = scroll.widget()->heightForWidth(wide) - 1;
        band.besides = scroll.window()->height() - scroll.viewport()->height();
        return band;
    }
};

} // namespace tavrin::test
