#include "Timeline/TimelineView.h"

#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelineModel.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineSymbols.h"
#include "Timeline/TimelineToolbar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// The gutter: one symbol for each section of the lanes, lined up with it.
class Gutter : public QWidget {
public:
    explicit Gutter(TimelineLanes* lanes)
        : m_lanes(lanes)
    {
        setFixedWidth(int(TimelineSizes::gutterWidth));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The symbols' size at the system font's 11 points.
        const int side = 12;
        for (const GutterSymbol& symbol : TimelineLayout::gutterSymbols(m_lanes->bands())) {
            const QPixmap pixmap
                = TimelineSymbols::pixmap(symbol.symbol, side, devicePixelRatioF(), TimelinePalette::tertiary());
            if (pixmap.isNull())
                continue;
            const double top = symbol.frame.top() + (symbol.frame.height() - side) / 2;
            painter.drawPixmap(QPointF((width() - side) / 2.0, top), pixmap);
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = TimelineLayout::gutterHelp(help->pos().y(), m_lanes->bands());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }

private:
    TimelineLanes* m_lanes;
};

} // namespace

TimelineView::TimelineView(TimelineModel* model, QWidget* parent)
    : QWidget(parent)
    , m_toolbarRow(new QWidget(this))
    , m_lanes(new TimelineLanes(model, this))
{
    m_gutter = new Gutter(m_lanes);
    m_gutter->setParent(this);
    // As tall as the lanes, which grow with the annotation rows, the audio rows and a take being recorded.
    const auto fitGutter = [this] { m_gutter->setFixedHeight(m_lanes->minimumSizeHint().height()); };
    fitGutter();
    connect(model, &TimelineModel::editsChanged, m_gutter, fitGutter);
    connect(model, &TimelineModel::narrationChanged, m_gutter, fitGutter);
    m_toolbar = new TimelineToolbar(model, m_lanes, m_toolbarRow);
    auto* toolbarLayout = new QHBoxLayout(m_toolbarRow);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    toolbarLayout->addWidget(m_toolbar);
    m_toolbarRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* laneRow = new QHBoxLayout;
    laneRow->setSpacing(kGutterSpacing);
    laneRow->addWidget(m_gutter, 0, Qt::AlignTop);
    laneRow->addWidget(m_lanes, 1, Qt::AlignTop);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);
    body->setSpacing(kRowSpacing);
    body->addWidget(m_toolbarRow);
    body->addLayout(laneRow);
    body->addStretch(1);
}

void TimelineView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), TimelinePalette::bar());
}

} // namespace tavrin
