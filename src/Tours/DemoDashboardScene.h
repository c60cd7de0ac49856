#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace tavrin {

// The picture inside the demo recording: a made-up analytics dashboard (sidebar, header with search field,
// date-range and export buttons, four key-figure cards, a revenue chart, a plan-mix card and a customer
// table) at one moment of its nine-second script. The few elements that change with time (a date-range menu,
// the switch to 90 days with a growing chart line, a chart tooltip, a pressed export button, a toast, text
// typed into the search field, a highlighted table row) follow the same script as the demo's pointer
// timeline (DemoRecording), so pointer, clicks and picture agree.
//
// A value made for one frame and dropped after it. The painter's user space must be 1280 x 800 points with
// the origin at the top left and y downwards, on a device of 72 dots per inch (so a font's point size is its
// size in user units); the demo draws at scale 2. Text is set in Inter at four weights; the menu's and the
// toast's shadows are blurred here, at the device's resolution. Draws only through the painter it is given;
// callable from any thread.
class DemoDashboardScene {
public:
    enum class Weight { regular, medium, semibold, bold };

    DemoDashboardScene(QPainter& painter, double time);

    // The layers in their order: sidebar, header, cards, chart, table, range menu, toast. The background
    // behind them is the caller's.
    void draw();

    // The font of a text of `size` points at `weight`, and the typographic width of one line of text in it.
    static QFont font(double size, Weight weight);
    double measure(const QString& text, double size, Weight weight) const;

    // The family the scene sets its text in.
    static const QString& family();

    static const QColor ink;
    static const QColor muted;
    static const QColor line;
    static const QColor accent;
    static const QColor green;
    static const QColor white;

private:
    void sidebar();
    void header();
    void cards();
    void chart();
    void table();
    void rangeMenu();
    void toast();

    void text(const QString& text, double x, double y, double size, Weight weight, const QColor& colour);
    void box(const QRectF& rect, double radius, const QColor& colour);
    void border(const QRectF& rect, double radius, const QColor& colour);
    // The soft shadow of a box: offset 8 pixels down and blurred over some 24 pixels of the device.
    void shadow(const QRectF& rect, double radius);

    QPainter& m_painter;
    double m_time;
};

} // namespace tavrin
