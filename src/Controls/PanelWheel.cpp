#include "Controls/PanelWheel.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace tavrin::PanelWheel {

namespace {

// Qt gives a pop-up button or a spin box the focus when the wheel turns over it (Qt::WheelFocus), before any filter
// sees the wheel, so the focus would no longer tell a control the user chose from one the pointer passes: a value
// control takes the focus by click and Tab only.
void keepFocusFromWheel(QWidget* widget)
{
    if (widget->focusPolicy() == Qt::WheelFocus && takesWheelForValue(widget))
        widget->setFocusPolicy(Qt::StrongFocus);
}

// The nearest scroll area whose viewport holds widget, or nullptr.
QAbstractScrollArea* panelAround(QWidget* widget)
{
    for (QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(outer);
        if (area && area->viewport()->isAncestorOf(widget))
            return area;
        if (outer->isWindow())
            break;
    }
    return nullptr;
}

class WheelRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            if (watched->isWidgetType())
                keepFocusFromWheel(static_cast<QWidget*>(watched));
            return false;
        }
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* control = static_cast<QWidget*>(watched);
        if (!takesWheelForValue(control) || control->hasFocus())
            return false;
        if (QAbstractScrollArea* panel = panelAround(control)) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* viewport = panel->viewport();
            QWheelEvent moved(control->mapTo(viewport, wheel->position()), wheel->globalPosition(), wheel->pixelDelta(),
                wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                wheel->source());
            QCoreApplication::sendEvent(viewport, &moved);
        }
        return true;
    }
};

} // namespace

bool takesWheelForValue(const QWidget* widget)
{
    if (qobject_cast<const QAbstractSlider*>(widget))
        return !qobject_cast<const QScrollBar*>(widget);
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget);
}

void install()
{
    static WheelRule* rule = nullptr;
    if (rule)
        return;
    rule = new WheelRule(qApp);
    qApp->installEventFilter(rule);
    for (QWidget* widget : QApplication::allWidgets())
        keepFocusFromWheel(widget);
}

} // namespace tavrin::PanelWheel
