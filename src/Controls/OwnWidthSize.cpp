#include "Controls/OwnWidthSize.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace tavrin {

namespace {

// Resizes the window it watches when its layout asks to be laid out again. It runs before the layout does, with the
// layout's hints already dropped, so the new height is the one the new contents need.
class OwnWidthSizer final : public QObject {
public:
    explicit OwnWidthSizer(QWidget* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            const QSize size = sizeAtOwnWidth(window);
            if (size != window->size())
                window->resize(size);
        }
        return false;
    }
};

} // namespace

QSize sizeAtOwnWidth(const QWidget* widget)
{
    QLayout* layout = widget->layout();
    if (!layout)
        return widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    const QSize hint = layout->totalSizeHint();
    const int width = std::max(widget->minimumWidth(), std::min(hint.width(), widget->maximumWidth()));
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : hint.height();
    return { width, std::max(height, layout->totalMinimumSize().height()) };
}

void keepSizedAtOwnWidth(QWidget* window)
{
    window->resize(sizeAtOwnWidth(window));
    new OwnWidthSizer(window);
}

} // namespace tavrin
