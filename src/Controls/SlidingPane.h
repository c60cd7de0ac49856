#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tavrin {

// The place of a side pane at the left edge of a window's row, as wide as the pane shows: the pane keeps its full
// width all along and slides in and out under its right edge, over 0.18 s, easing in and out, while the rest of
// the row gives way to it. The pane is shown when a slide in starts and hidden when a slide out ends (the holder
// with it), so a hidden pane takes no room and no input.
//
// Both editor windows' library sidebars slide this way. Main thread only; the holder owns the animation, the
// caller's layout owns the holder, and the pane becomes the holder's child.
class SlidingPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSlideMilliseconds = 180;

    // pane: the content, given its fixed width here.
    SlidingPane(QWidget* pane, int width, QWidget* parent = nullptr);

    QWidget* pane() const { return m_pane; }
    // The slide's animation (its value is the shown fraction), named by the caller for the tests that hold it.
    QVariantAnimation* animation() const { return m_slide; }

    // Shows or hides the pane at once, stopping a slide.
    void place(bool shown);
    // Slides from where the pane stands now to shown or hidden; nothing when it already stands there.
    void slide(bool shown);

    bool isSliding() const;
    // The width the pane takes in the row now: 0 hidden, its width shown, between the two while it slides.
    int shownWidth() const;

signals:
    // The room the pane takes changed (every frame of a slide).
    void shownWidthChanged(int width);
    // A slide out ended: the pane and its holder are hidden.
    void slidOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void stand(double fraction);

    QWidget* m_pane;
    int m_width;
    QVariantAnimation* m_slide;
};

} // namespace tavrin
