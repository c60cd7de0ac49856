#pragma once

#include "Screenshots/ScreenshotCanvas.h"

#include <QObject>

#include <functional>

class QWidget;

namespace tavrin::SelfTest {

// The canvas the arrange check hands to the real screenshot inspector: read and written whole; a write that
// changes it notifies, one that does not is kept silently. Main thread.
class ArrangeHolder : public QObject {
    Q_OBJECT

public:
    explicit ArrangeHolder(ScreenshotCanvas canvas, QObject* parent = nullptr);

    const ScreenshotCanvas& canvas() const { return m_canvas; }
    void setCanvas(const ScreenshotCanvas& canvas);

signals:
    void canvasChanged();

private:
    ScreenshotCanvas m_canvas;
};

// Makes the real screenshot inspector over the holder (no selection, no-op actions, the temporary folder as its
// assets folder) as a child of parent. The inspector lives above this area, so the application installs the maker
// before the self-test runs; without one the check finds no Arrange control.
using InspectorMaker = std::function<QWidget*(ArrangeHolder& holder, QWidget* parent)>;
void setInspectorMaker(InspectorMaker maker);

// The first segmented control with that many segments among root's descendants, depth first in child order: a
// widget with a segmentCount property is a segmented control and is taken itself (its children are not searched);
// any other widget gives the controls among its children. Nothing when none has that count.
QWidget* findSegmentedControl(QWidget* root, int segments);

// Step 13 of the screenshot checks: the real inspector, hosted 300 × 900 in a window that is never mapped, over a
// new canvas with two pictures; picking Row in its Arrange control with a press and release on that segment must
// leave the canvas in a row with the second picture at or right of the first one's right edge. The window is
// hidden on every way out.
void checkArrangeControl();

} // namespace tavrin::SelfTest
