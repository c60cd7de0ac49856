/*
 * Holds a zoom and a scroll offset over measurements that are written separately. magnify and
 * reveal work out a target and bound it before storing, while setZoom and setOffset store what
 * they are given, unbounded. A new width or duration leaves both values as they were until clamp
 * is called, which corrects the offset but not the zoom.
 */
#include "Timeline/TimelineViewport.h"

#include <algorithm>

namespace tavrin {

TimelineViewport::TimelineViewport(QObject* parent)
    : QObject(parent)
{
}

void TimelineViewport::setZoom(double zoom)
{
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit zoomChanged(zoom);
}

void TimelineViewport::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged(offset);
}

double TimelineViewport::maximumZoom() const
{
    // The outer max wins for short recordings: at width 1000, 60 s allows min(60, 20) = 20, but
    // 0.5 s still allows 1.
    return std::max(1.0, std::min(m_duration, kMaximumContentWidth / std::max(m_width, 1.0)));
}

void TimelineViewport::magnify(double by, double windowX)
{
    const double anchor = windowX - m_windowMinX;
    const double fraction = (anchor + m_offset) / std::max(m_width * m_zoom, 1.0);
    const double zoom = std::min(maximumZoom(), std::max((1 + by) * m_zoom, 1.0));
    if (zoom == m_zoom)
        return;
    // The zoom goes first because clamped reads it. With width 100, offset 0, anchor 50 and zoom
    // going from 1 to 2, the fraction 0.5 gives offset 0.5 × 200 − 50 = 50.
    setZoom(zoom);
    setOffset(clamped(fraction * m_width * zoom - anchor));
}

double TimelineViewport::clamped(double offset) const
{
    return std::min(std::max(m_width * m_zoom - m_width, 0.0), std::max(offset, 0.0));
}

void TimelineViewport::clamp()
{
    setOffset(clamped(m_offset));
}

void TimelineViewport::fit()
{
    setZoom(1);
    setOffset(0);
}

void TimelineViewport::reveal(double contentX, bool paging)
{
    if (m_zoom <= 1)
        return;
    // Stored already clamped, so observers see one change.
    if (contentX < m_offset + kRevealMargin)
        setOffset(clamped(paging ? contentX - (m_width - kRevealMargin) : contentX - kRevealMargin));
    else if (contentX > m_offset + m_width - kRevealMargin)
        setOffset(clamped(paging ? contentX - kRevealMargin : contentX - (m_width - kRevealMargin)));
}

} // namespace tavrin
