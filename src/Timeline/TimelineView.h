#pragma once

#include <QWidget>

class QScrollArea;

namespace tavrin {

class TimelineLanes;
class TimelineModel;
class TimelineToolbar;

// The editor's timeline under the preview: on the bar material, 20 points in from the sides and 12 from top and
// bottom, a row for the toolbar (TimelineToolbar; the narration bar takes its place later), and below it the lane row:
// the 16-point gutter, whose symbols name the sections beside them (with their help as tooltips), then the lanes.
// Where the timeline is narrower than the toolbar row's least width, the row scrolls sideways with a scroll bar under
// it, so that the timeline's least width is the lanes', not the row's. Main thread only.
class TimelineView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHorizontalInset = 20;
    static constexpr int kVerticalInset = 12;
    static constexpr int kRowSpacing = 10;
    static constexpr int kGutterSpacing = 8;

    // The model must outlive the view.
    explicit TimelineView(TimelineModel* model, QWidget* parent = nullptr);

    TimelineLanes* lanes() const { return m_lanes; }
    // The row above the lanes, holding the toolbar, in its scroll area (toolbarScroll).
    QWidget* toolbarRow() const { return m_toolbarRow; }
    TimelineToolbar* toolbar() const { return m_toolbar; }
    QScrollArea* toolbarScroll() const { return m_toolbarScroll; }
    QWidget* gutter() const { return m_gutter; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row's scroll area as tall as the row, and its scroll bar under it while the row scrolls.
    void fitToolbarScroll();

    QWidget* m_toolbarRow;
    QScrollArea* m_toolbarScroll;
    QWidget* m_gutter;
    TimelineLanes* m_lanes;
    TimelineToolbar* m_toolbar;
};

} // namespace tavrin
