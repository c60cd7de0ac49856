#pragma once

#include <QObject>

namespace tavrin {

// The timeline's horizontal zoom and scroll. zoom 1 fits the whole duration into the visible width; offset is
// the content x (points) at the left edge of the visible lanes. The four operations (magnify, clamp, fit,
// reveal) are the only ways the lanes scroll: a horizontal scroll gesture moves the playhead instead, and the
// view follows the playhead.
//
// zoomChanged and offsetChanged fire only on a real change. width, windowMinX and duration are measurements the
// lanes keep current; writing them signals nothing and redraws nothing. Main thread only.
class TimelineViewport : public QObject {
    Q_OBJECT

public:
    // The content is at most this wide (points), and one second spans at most the visible width.
    static constexpr double kMaximumContentWidth = 20000;
    // reveal keeps the point this far inside the nearer edge.
    static constexpr double kRevealMargin = 24;

    explicit TimelineViewport(QObject* parent = nullptr);

    double zoom() const { return m_zoom; }
    double offset() const { return m_offset; }
    void setZoom(double zoom);
    void setOffset(double offset);

    double width() const { return m_width; }
    double windowMinX() const { return m_windowMinX; }
    double duration() const { return m_duration; }
    void setWidth(double width) { m_width = width; }
    void setWindowMinX(double x) { m_windowMinX = x; }
    void setDuration(double seconds) { m_duration = seconds; }

    // max(1, min(duration, kMaximumContentWidth / max(width, 1))).
    double maximumZoom() const;
    // Zooms by (1 + by) about the pointer at window x, within [1, maximumZoom()], keeping the content under the
    // pointer in place. A zoom that stays as it was changes nothing, not even the offset.
    void magnify(double by, double windowX);
    // Brings offset into [0, max(width × zoom − width, 0)].
    void clamp();
    // Zoom 1, offset 0.
    void fit();
    // Scrolls so that the content x lies kRevealMargin inside the visible area: the least distance, or with
    // paging a whole page (a point running out on the right lands kRevealMargin from the left edge, and the
    // other way round). Nothing at zoom 1 or when the point is already inside the margins.
    void reveal(double contentX, bool paging);

signals:
    void zoomChanged(double zoom);
    void offsetChanged(double offset);

private:
    double clamped(double offset) const;

    double m_zoom = 1;
    double m_offset = 0;
    double m_width = 1;
    double m_windowMinX = 0;
    double m_duration = 1;
};

} // namespace tavrin
