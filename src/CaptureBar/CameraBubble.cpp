/*
 * Builds a click-through window that holds a round camera badge above a caption capsule. The
 * constructor fixes the window's size from the caption's text width, and circleRect and
 * captionRect then derive their places from that size for the badge, the mask and the painting
 * alike.
 */
#include "CaptureBar/CameraBubble.h"

#include "Controls/LiveCameraBadge.h"
#include "Controls/Look.h"
#include "Shell/CameraMirroring.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {

const QString kCaption = QStringLiteral("Preview · only you see this");
constexpr double kCaptionHeight = 20;
constexpr double kSpacing = 8;

QFont captionFont()
{
    return lookFont(10.5, QFont::DemiBold);
}

} // namespace

CameraBubble::CameraBubble(const QString& deviceID, const Preferences& preferences)
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::WindowTransparentForInput)
{
    setWindowTitle(QStringLiteral("Tavrin Camera Preview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Glass::prepareWindow(this);
    // The text plus 9 px of padding at each end, the 6 px dot and the 5 px gap after it.
    // captionRect repeats this sum and paintEvent uses the same offsets, so all three have to
    // change together.
    const double captionWidth = QFontMetricsF(captionFont()).horizontalAdvance(kCaption) + 9 * 2 + 6 + 5;
    const double content = std::max(circle, std::ceil(captionWidth));
    setFixedSize(int(content + 2 * margin), int(margin + circle + kSpacing + kCaptionHeight + margin));
    // The badge's status dot has no size here: the bubble is the picture alone.
    m_badge = new LiveCameraBadge(deviceID, QStringLiteral("bar-bubble"), circle, 0, this);
    m_badge->move(circleRect().topLeft().toPoint());
    followMirroring(*m_badge, preferences);
    // Without compositing the area around the shapes cannot be see-through, so the window itself
    // is cut to the circle and the capsule.
    if (!Glass::compositing()) {
        QPainterPath shape;
        shape.addEllipse(circleRect());
        shape.addRoundedRect(captionRect(), kCaptionHeight / 2, kCaptionHeight / 2);
        setMask(QRegion(shape.toFillPolygon().toPolygon(), Qt::WindingFill));
    }
}

void CameraBubble::setDeviceID(const QString& deviceID)
{
    m_badge->setDeviceID(deviceID);
}

QPointF CameraBubble::topLeftFor(const QRectF& barFrame, const QRectF& chip, QSizeF bubbleSize)
{
    // With the bar window's top at 900 and a bubble 184 high, y is 740: the window ends at 924,
    // the caption at 910, and the bar starts at 914. The first margin stands for the bar window's
    // own transparent edge, so it must stay equal to BarPlacement::margin.
    return { barFrame.left() + chip.center().x() - bubbleSize.width() / 2,
        barFrame.top() + margin - 4 + margin - bubbleSize.height() };
}

QRectF CameraBubble::circleRect() const
{
    return { (width() - circle) / 2, margin, circle, circle };
}

QRectF CameraBubble::captionRect() const
{
    const double captionWidth = std::ceil(QFontMetricsF(captionFont()).horizontalAdvance(kCaption) + 9 * 2 + 6 + 5);
    return { (width() - captionWidth) / 2, margin + circle + kSpacing, captionWidth, kCaptionHeight };
}

void CameraBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    // A stroke is centred on its outline, so an inset of half the 3 px pen keeps the whole ring
    // inside the circle.
    painter.drawEllipse(circleRect().adjusted(1.5, 1.5, -1.5, -1.5));

    const QRectF caption = captionRect();
    QPainterPath capsule;
    capsule.addRoundedRect(caption, kCaptionHeight / 2, kCaptionHeight / 2);
    painter.fillPath(capsule, Glass::fill(CaptureStyle::glass()));
    painter.setPen(QPen(CaptureStyle::stroke(), 1));
    painter.drawPath(capsule);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CaptureStyle::green());
    painter.drawEllipse(QRectF(caption.left() + 9, caption.center().y() - 3, 6, 6));
    painter.setFont(captionFont());
    painter.setPen(CaptureStyle::secondary());
    painter.drawText(caption.adjusted(9 + 6 + 5, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter, kCaption);
}

} // namespace tavrin
