/*
 * Draws a movie thumbnail and turns pointer movement into frame requests. The first paint, pointer
 * moves and the pointer's leaving each ask m_frames for a time; the answer comes back later
 * through its signals, which store the picture in m_frame and schedule a repaint. Painting uses
 * whatever m_frame holds, so an older picture stays up until a newer one arrives. m_hover chooses
 * between playhead and duration badge, and m_loaded records whether a frame has been asked for
 * since the thumbnail last left the view.
 */
#include "Library/ScrubbingThumbnail.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Export/ClipImport.h"
#include "Library/ScrubFrames.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace tavrin {

namespace {

constexpr double kPosterFraction = 0.1;

} // namespace

ScrubbingThumbnail::ScrubbingThumbnail(const QString& moviePath, double duration, QWidget* parent)
    : QWidget(parent)
    , m_frames(new ScrubFrames(moviePath, this))
    , m_duration(std::max(0.0, duration))
{
    // Without tracking, Qt sends move events only while a button is held, and skimming would not
    // follow a bare pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    connect(m_frames, &ScrubFrames::frameReady, this, [this](const QImage& frame, double seconds) {
        m_frame = frame;
        update();
        emit frameShown(seconds);
    });
    // The key frame of a far move shows while the frame there is decoded.
    connect(m_frames, &ScrubFrames::frameNearby, this, [this](const QImage& frame) {
        // frameShown stays silent here: it is kept for the frame that answers the request, which
        // may still follow.
        m_frame = frame;
        update();
    });
}

ScrubbingThumbnail::~ScrubbingThumbnail() = default;

double ScrubbingThumbnail::fraction(double x, double width)
{
    return std::clamp(x / (width <= 1 ? 1.0 : width), 0.0, 1.0);
}

void ScrubbingThumbnail::setOriginBadge(const QString& symbol, const QString& tip)
{
    m_badgeSymbol = symbol;
    m_badgeTip = tip;
    update();
}

void ScrubbingThumbnail::setCurrent(bool current)
{
    m_current = current;
    update();
}

void ScrubbingThumbnail::leaveView()
{
    m_frames->cancel();
    // The next paint sees the cleared flag and asks for the poster again. m_frame is kept, so the
    // old picture bridges the wait.
    m_loaded = false;
}

void ScrubbingThumbnail::point(double x)
{
    // At x = 60 in a width of 200 the fraction is 0.3, which for a 30 s movie asks for the frame
    // at 9 s.
    const double h = fraction(x, width());
    m_hover = h;
    m_frames->request(h * m_duration, true);
    update();
}

void ScrubbingThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    point(event->position().x());
    event->ignore(); // the tile above starts drags
}

void ScrubbingThumbnail::enterEvent(QEnterEvent* event)
{
    // Set before any paint can run, so that a first paint under the pointer does not replace the
    // pointer's request with one for the poster.
    m_loaded = true;
    point(event->position().x());
}

void ScrubbingThumbnail::leaveEvent(QEvent*)
{
    m_hover.reset();
    // Passing false lets the decoder close once the poster is served.
    m_frames->request(kPosterFraction * m_duration, false);
    update();
}

void ScrubbingThumbnail::hideEvent(QHideEvent*)
{
    // Cleared so that no playhead is drawn when the widget is shown again without the pointer over
    // it.
    m_hover.reset();
    leaveView();
}

bool ScrubbingThumbnail::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !m_badgeTip.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (badgeRect().contains(help->pos())) {
            // The rectangle makes Qt hide the tip once the pointer moves off the badge.
            QToolTip::showText(help->globalPos(), m_badgeTip, this, badgeRect());
            return true;
        }
        // Away from the badge the ignored event passes on to the parent widget, which can then
        // show its own tip.
        event->ignore();
        return false;
    }
    return QWidget::event(event);
}

QRect ScrubbingThumbnail::badgeRect() const
{
    return { 5, 5, 18, 18 };
}

void ScrubbingThumbnail::paintEvent(QPaintEvent*)
{
    // Painting means being in view: the poster is asked for the first time the thumbnail shows.
    if (!m_loaded) {
        // Each arriving frame causes another paint; without this flag that paint would request the
        // poster again, without end.
        m_loaded = true;
        m_frames->request(kPosterFraction * m_duration, false);
    }
    const Palette palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 7, 7);
    painter.setClipPath(shape);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.35 * 255)));
    if (!m_frame.isNull()) {
        // Fill, keeping the aspect: the overflow is cut off evenly on both sides.
        const QSizeF scaled = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // A 320 × 180 frame in a 100 × 100 widget scales to about 178 × 100 and starts at x ≈ -39;
        // the clip path cuts off the rest.
        const QRectF target(
            (width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }
    if (m_hover) {
        const double x = *m_hover * width();
        painter.fillRect(QRectF(x - 0.75, 0, 1.5, height()), Qt::white);
        painter.fillRect(QRectF(0, height() - 3, x, 3), palette.accent);
    } else {
        QFont badgeFont = font();
        badgeFont.setPixelSize(10);
        badgeFont.setWeight(QFont::DemiBold);
        const QString text = ClipImport::shortClock(m_duration);
        const QFontMetrics metrics(badgeFont);
        const QSizeF capsule(metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
        const QRectF box(
            width() - 5 - capsule.width(), height() - 5 - capsule.height(), capsule.width(), capsule.height());
        QPainterPath pill;
        pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(pill, QColor(0, 0, 0, int(0.65 * 255)));
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, text);
    }
    if (!m_badgeSymbol.isEmpty()) {
        QPainterPath square;
        square.addRoundedRect(QRectF(badgeRect()), 5, 5);
        painter.fillPath(square, QColor(0, 0, 0, int(0.6 * 255)));
        painter.drawPixmap(
            badgeRect().adjusted(3, 3, -3, -3), Icons::tinted(m_badgeSymbol, Qt::white, 12, devicePixelRatioF()));
    }
    if (m_current) {
        painter.setClipping(false);
        QPainterPath border;
        // The 2 px pen runs along a path inset by 1, so its outer edge meets the widget's edge
        // with a radius of 6 + 1 = 7, the same as the picture's corners.
        border.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        painter.strokePath(border, QPen(palette.accent, 2));
        const QRectF check(width() - 5 - 16, 5, 16, 16);
        painter.setBrush(palette.accent);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(check);
        painter.drawPixmap(check.adjusted(2, 2, -2, -2).toRect(),
            Icons::tinted(QStringLiteral("checkmark.circle.fill"), Qt::white, 12, devicePixelRatioF()));
    }
}

} // namespace tavrin
