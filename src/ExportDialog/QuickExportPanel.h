#pragma once

#include <QPoint>
#include <QWidget>

namespace tavrin {

class QuickExportWidget;

// The floating window that holds the quick-export widget: frameless, above other windows, on every desktop, shown
// without activating the application and never taking the keyboard focus. Translucent, with the widget's own
// shadows, where a compositing manager runs; else cut to the widget's opaque shape.
//
// Positions are the window's bottom-left corner in Qt's global coordinates (x, and the y just below its last
// row). The window follows the widget's size hint (on its layout requests); a change of size keeps the bottom-left
// corner where it is, so the panel grows up and to the right and a place the user chose never shifts. Main thread.
class QuickExportPanel : public QWidget {
    Q_OBJECT

public:
    // Takes the widget as its child.
    QuickExportPanel(QuickExportWidget* content, bool translucent);

    QuickExportWidget* content() const { return m_content; }
    bool translucent() const { return m_translucent; }
    QPoint bottomLeft() const { return { x(), y() + height() }; }
    void moveBottomLeft(QPoint point);
    // Every change of the panel's size goes through here: the first sizing as asked, later ones keeping the
    // bottom-left corner.
    void resizeKeepingCorner(QSize size);
    // Lowers the widget inside the window by `pixels` (the part below the window's edge is cut off): the arrival
    // moves the widget, never the window, so the window manager only ever sees the window's one place.
    void setContentOffset(int pixels);
    int contentOffset() const { return m_offset; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitContent();

    QuickExportWidget* m_content;
    bool m_translucent;
    bool m_sized = false;
    bool m_hinted = false; // the sticky hints were set on the X window
    int m_offset = 0;
};

} // namespace tavrin
