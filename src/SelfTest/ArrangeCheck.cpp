/*
 * Checks the inspector's Arrange control from end to end: a click on one of its segments must
 * rearrange the pictures of a canvas. The inspector comes from a maker that setInspectorMaker()
 * has to install before checkArrangeControl() runs. The check puts two pictures into an
 * ArrangeHolder, shows the inspector over it in an undisplayed window, finds the control by its
 * properties and sends it mouse events. The outcome is then read back from the holder, the state
 * the inspector and the check share.
 */
#include "SelfTest/ArrangeCheck.h"

#include "SelfTest/SelfTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace tavrin::SelfTest {

namespace {

// A static inside the function exists from the first call on, whichever caller comes first. It is
// empty until setInspectorMaker() fills it.
InspectorMaker& installedMaker()
{
    static InspectorMaker maker;
    return maker;
}

// Lets the event loop turn for a while, so that the inspector's controls are laid out and its writes land.
void turnEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Walks depth first in child order and does not look inside a control it has found. The
// segmentCount property marks a control, so its class need not be known here.
void collect(QWidget* widget, std::vector<QWidget*>& controls)
{
    for (QObject* child : widget->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (!view)
            continue;
        if (view->property("segmentCount").isValid())
            controls.push_back(view);
        else
            collect(view, controls);
    }
}

// Lists the frames in the canvas's order for the failure message; a canvas without images gives
// "[]".
QString frames(const ScreenshotCanvas& canvas)
{
    QStringList rects;
    for (const CanvasImage& image : canvas.images) {
        const QRectF& f = image.frame;
        rects << QStringLiteral("(%1, %2, %3, %4)").arg(number(f.x()), number(f.y()), number(f.width()),
            number(f.height()));
    }
    return QLatin1Char('[') + rects.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A press and release at a point of a widget, delivered to the child there as the pointer would.
void click(QWidget* widget, QPoint at)
{
    QWidget* target = widget->childAt(at);
    if (!target)
        target = widget;
    // The event needs the target's own coordinates: for a child at (10, 20), the point (15, 25)
    // becomes (5, 5).
    const QPointF local = target->mapFrom(widget, at);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    // The release names the left button as its cause but reports no button as still held.
    // sendEvent() delivers at once, so both events are handled before click() returns.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Each picture starts with its frame at the origin, at its full pixel size and uncropped.
CanvasImage picture(int number, QSizeF size)
{
    CanvasImage image;
    image.name = QStringLiteral("Image ") + QString::number(number);
    image.asset = QStringLiteral("none.png");
    image.pixelSize = size;
    image.source = ImageSource::pasted;
    image.frame = QRectF(QPointF(0, 0), size);
    image.crop = QRectF(0, 0, 1, 1);
    return image;
}

} // namespace

ArrangeHolder::ArrangeHolder(ScreenshotCanvas canvas, QObject* parent)
    : QObject(parent)
    , m_canvas(std::move(canvas))
{
}

// The signal goes out only for a value that differs, and after it is stored, so a slot that reads
// canvas() sees the new one. An equal value written back therefore sets off no further round of
// updates.
void ArrangeHolder::setCanvas(const ScreenshotCanvas& canvas)
{
    if (canvas == m_canvas) {
        m_canvas = canvas;
        return;
    }
    m_canvas = canvas;
    emit canvasChanged();
}

void setInspectorMaker(InspectorMaker maker)
{
    installedMaker() = std::move(maker);
}

// Returns the first control in depth-first order with exactly that many segments, or null when
// none has or root is null.
QWidget* findSegmentedControl(QWidget* root, int segments)
{
    std::vector<QWidget*> controls;
    if (root)
        collect(root, controls);
    for (QWidget* control : controls) {
        if (control->property("segmentCount").toInt() == segments)
            return control;
    }
    return nullptr;
}

// Needs a running QApplication, as it makes widgets and turns the event loop.
void checkArrangeControl()
{
    ArrangeHolder holder { ScreenshotCanvas {} };
    for (const auto& [number, size] : { std::pair { 1, QSizeF(400, 300) }, std::pair { 2, QSizeF(200, 100) } }) {
        ScreenshotCanvas canvas = holder.canvas();
        canvas.add(picture(number, size));
        holder.setCanvas(canvas);
    }

    // A window of its own that is never mapped, hidden again however the check ends.
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.setGeometry(-20000, -20000, 300, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const InspectorMaker& maker = installedMaker())
        layout->addWidget(maker(holder, &window), 0, Qt::AlignHCenter);
    // Declared after the window, so it is destroyed first and hides a window that still exists.
    struct Hider {
        QWidget& window;
        ~Hider() { window.hide(); }
    } hider { window };
    window.show();
    // Lays the window out now rather than at a later event, before the loop turns for whatever the
    // inspector has put off.
    window.layout()->activate();
    turnEventLoop(300);

    QWidget* control = findSegmentedControl(&window, 4);
    // The control is used below without another test, which relies on fail() not returning.
    if (!control)
        fail(QStringLiteral("screenshots: no Arrange control in the inspector"));
    QRect row;
    // Called by name, so the control's type is not needed here. Segments count from 0, making 1
    // the second of the four.
    QMetaObject::invokeMethod(control, "segmentRect", Q_RETURN_ARG(QRect, row), Q_ARG(int, 1));
    click(control, row.center());
    turnEventLoop(300);

    const ScreenshotCanvas& canvas = holder.canvas();
    // QRectF::right() is x plus width, so with the first image at 0 and 400 wide, the second must
    // start at 400 or beyond; touching edges pass.
    const bool sideBySide = canvas.images.size() == 2
        && canvas.images[1].frame.left() >= canvas.images[0].frame.right();
    // Both are checked, since the arrangement could be recorded without the frames having moved.
    if (canvas.arrangement != CanvasArrangement::row || !sideBySide)
        fail(QStringLiteral("screenshots: Row in the inspector left ") + toString(canvas.arrangement)
            + QStringLiteral(", ") + frames(canvas));
    pass(QStringLiteral("screenshots: Row in the inspector lays the images out side by side"));
}

} // namespace tavrin::SelfTest
