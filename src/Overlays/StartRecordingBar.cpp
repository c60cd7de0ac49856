/*
 * Lays out, paints and handles a two-button bar from what configure() was given last. The label
 * widths feed both sizeHint() and the button rectangles, and painting, hovering and clicking share
 * those rectangles, so what is drawn and what reacts cannot drift apart. The layout is worked out
 * again at each use rather than stored.
 */
#include "Overlays/StartRecordingBar.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kPadding = 12;
constexpr double kButtonHeight = 46;
constexpr double kButtonGap = 10;
constexpr double kRowGap = 9;
constexpr double kIconGap = 9;

QFont titleFont() { return lookFont(16, QFont::DemiBold); }
QFont cancelFont() { return lookFont(13, QFont::Medium); }
QFont detailFont() { return lookFont(11.5); }
double iconSide(SelectionAction action) { return action == SelectionAction::record ? 11 : 14; }

} // namespace

StartRecordingBar::StartRecordingBar(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, moves arrive only while a mouse button is held, and the tint would not
    // follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

void StartRecordingBar::configure(const QString& detail, SelectionAction action, std::function<void()> onStart,
    std::function<void()> onCancel)
{
    m_detail = detail;
    m_action = action;
    m_onStart = std::move(onStart);
    m_onCancel = std::move(onCancel);
    setAccessibleName(SelectionTexts::startTitle(action));
    // This only tells a layout that the size hint changed; outside a layout the bar keeps its old
    // size until its owner applies the new sizeHint().
    updateGeometry();
    update();
}

double StartRecordingBar::startWidth() const
{
    // For a recording the fixed part is 24 + 11 + 9 + 24 = 68, for a screenshot 71; the label's
    // width comes on top.
    return 24 + iconSide(m_action) + kIconGap
        + QFontMetricsF(titleFont()).horizontalAdvance(SelectionTexts::startTitle(m_action)) + 24;
}

double StartRecordingBar::cancelWidth() const
{
    return 16 + QFontMetricsF(cancelFont()).horizontalAdvance(QStringLiteral("Cancel")) + 16;
}

QSize StartRecordingBar::sizeHint() const
{
    const QFontMetricsF detail(detailFont());
    const double row = startWidth() + kButtonGap + cancelWidth();
    // The wider of the button row and the detail line decides. The fixed part of the height is 46
    // + 9 + 24 = 79, plus one line of detail text.
    const double width = std::max(row, detail.horizontalAdvance(m_detail)) + 2 * kPadding;
    const double height = kButtonHeight + kRowGap + detail.height() + 2 * kPadding;
    // Rounded up, so that a fraction of a pixel does not cut the text.
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QRectF StartRecordingBar::startButton() const
{
    const double row = startWidth() + kButtonGap + cancelWidth();
    // The row is centred, as a long detail line can make the bar wider than the buttons need: a
    // row of 300 in a bar of 400 starts at 50.
    return QRectF((width() - row) / 2, kPadding, startWidth(), kButtonHeight);
}

QRectF StartRecordingBar::cancelButton() const
{
    const QRectF start = startButton();
    return QRectF(start.right() + kButtonGap, kPadding, cancelWidth(), kButtonHeight);
}

void StartRecordingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the border of width 1 lies wholly inside the widget.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath bodyPath;
    bodyPath.addRoundedRect(body, 20, 20);
    painter.fillPath(bodyPath, QColor(0, 0, 0, 204));
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.drawPath(bodyPath);

    // Start: the action's tint, a little lighter while the pointer is on it.
    const QRectF start = startButton();
    QColor tint = SelectionTexts::startTint(m_action);
    tint.setAlphaF(m_hoveringStart ? 0.85f : 1.0f);
    QPainterPath startPath;
    startPath.addRoundedRect(start, start.height() / 2, start.height() / 2);
    painter.fillPath(startPath, tint);
    const double icon = iconSide(m_action);
    // The button runs from 12 to 58, so its centre is at 35 and the recording dot of 11 reaches
    // from 29.5 to 40.5.
    const QRectF iconRect(start.left() + 24, start.center().y() - icon / 2, icon, icon);
    if (m_action == SelectionAction::record) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(iconRect);
    } else {
        painter.drawPixmap(iconRect.toAlignedRect(),
            Icons::tinted(QStringLiteral("camera.fill"), Qt::white, int(icon), devicePixelRatioF()));
    }
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(iconRect.right() + kIconGap, start.top(), start.right() - iconRect.right(), start.height()),
        Qt::AlignLeft | Qt::AlignVCenter, SelectionTexts::startTitle(m_action));

    const QRectF cancel = cancelButton();
    QPainterPath cancelPath;
    cancelPath.addRoundedRect(cancel, cancel.height() / 2, cancel.height() / 2);
    painter.fillPath(cancelPath, QColor(255, 255, 255, 36));
    painter.setFont(cancelFont());
    painter.setPen(QColor(255, 255, 255, 230));
    painter.drawText(cancel, Qt::AlignCenter, QStringLiteral("Cancel"));

    painter.setFont(detailFont());
    painter.setPen(QColor(255, 255, 255, 184));
    // The detail line starts at 12 + 46 + 9 = 67 and gets the height left above the bottom
    // padding.
    painter.drawText(QRectF(kPadding, start.bottom() + kRowGap, width() - 2 * kPadding,
                         height() - start.bottom() - kRowGap - kPadding),
        Qt::AlignHCenter | Qt::AlignTop, m_detail);
}

void StartRecordingBar::mouseMoveEvent(QMouseEvent* event)
{
    const bool hovering = startButton().contains(event->position());
    // Repaints only when the pointer crosses the button's edge, not on each move.
    if (hovering != m_hoveringStart) {
        m_hoveringStart = hovering;
        update();
    }
}

void StartRecordingBar::leaveEvent(QEvent*)
{
    // No move reaches the bar once the pointer has left it, so the highlight has to be cleared
    // here.
    if (m_hoveringStart) {
        m_hoveringStart = false;
        update();
    }
}

// The base handler is not called, so the press stays accepted and does not pass to the view under
// the bar, even when it hits neither button.
void StartRecordingBar::mousePressEvent(QMouseEvent* event)
{
    // A second click of a double click may reach the bar of an overlay its first click ended.
    if (!isVisible())
        return;
    // The callbacks may end the whole overlay, this bar included: take them first.
    if (startButton().contains(event->position())) {
        // The local copy keeps the callable alive while it runs, even if it reconfigures or
        // destroys the bar; no member may be touched after the call.
        if (auto start = m_onStart)
            start();
    } else if (cancelButton().contains(event->position())) {
        if (auto cancel = m_onCancel)
            cancel();
    }
}

} // namespace tavrin
