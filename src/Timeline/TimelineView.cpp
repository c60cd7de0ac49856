#include "Timeline/TimelineView.h"

#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelineModel.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineSymbols.h"
#include "Timeline/TimelineToolbar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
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

    // The row scrolls sideways where the timeline is narrower than the row's least width (an editor on a small
    // screen, its library shown), its scroll bar under it; elsewhere the row fills the width and no bar shows.
    m_toolbarScroll = new QScrollArea(this);
    m_toolbarScroll->setObjectName(QStringLiteral("toolbarScroll"));
    m_toolbarScroll->setFrameShape(QFrame::NoFrame);
    m_toolbarScroll->setFocusPolicy(Qt::NoFocus);
    m_toolbarScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_toolbarScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_toolbarScroll->setWidgetResizable(true);
    m_toolbarScroll->setWidget(m_toolbarRow);
    // The timeline's bar shows through.
    m_toolbarScroll->viewport()->setAutoFillBackground(false);
    m_toolbarRow->setAutoFillBackground(false);
    fitToolbarScroll();
    // The narration bar taking the toolbar's place is taller and wider.
    m_toolbarRow->installEventFilter(this);

    auto* laneRow = new QHBoxLayout;
    laneRow->setSpacing(kGutterSpacing);
    laneRow->addWidget(m_gutter, 0, Qt::AlignTop);
    laneRow->addWidget(m_lanes, 1, Qt::AlignTop);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);
    body->setSpacing(kRowSpacing);
    body->addWidget(m_toolbarScroll);
    body->addLayout(laneRow);
    body->addStretch(1);
}

void TimelineView::fitToolbarScroll()
{
    // Told by the view's own width, and only once it is shown and laid out: before that its width says nothing, and
    // a size asked of a view not yet shown is the row's alone.
    const int row = m_toolbarRow->minimumSizeHint().width();
    const bool scrolls = isVisible() && width() - 2 * kHorizontalInset < row;
    m_toolbarScroll->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_toolbarScroll->setFixedHeight(m_toolbarRow->minimumSizeHint().height()
        + (scrolls ? m_toolbarScroll->horizontalScrollBar()->sizeHint().height() : 0));
}

void TimelineView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToolbarScroll();
}

bool TimelineView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_toolbarRow && event->type() == QEvent::LayoutRequest)
        fitToolbarScroll();
    return QWidget::eventFilter(watched, event);
}

void TimelineView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), TimelinePalette::bar());
}

} // namespace tavrin
