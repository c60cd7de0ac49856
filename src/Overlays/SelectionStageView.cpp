#include "Overlays/SelectionStageView.h"

#include "Overlays/FloatingPanel.h"
#include "Overlays/StartRecordingBar.h"
#include "Controls/Look.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace tavrin {

SelectionStageView::SelectionStageView(SelectionAction action, uint32_t displayID)
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
            | Qt::NoDropShadowWindowHint)
    , m_action(action)
    , m_displayID(displayID)
{
    setWindowTitle(QStringLiteral("Tavrin Selection"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

SelectionStageView::~SelectionStageView()
{
    if (QWidget::keyboardGrabber() == this)
        releaseKeyboard();
}

void SelectionStageView::takeKeyboard()
{
    m_wantsKeyboard = true;
    // An X keyboard grab needs a viewable window; before that it is taken when the window is first exposed.
    if (QWindow* window = windowHandle()) {
        window->removeEventFilter(this);
        window->installEventFilter(this);
        if (window->isExposed()) {
            grabKeyboard();
            return;
        }
    }
}

bool SelectionStageView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && m_wantsKeyboard && watched == windowHandle() && windowHandle()->isExposed())
        grabKeyboard();
    return QWidget::eventFilter(watched, event);
}

void SelectionStageView::showStartBar(
    const QString& detail, const OverlayGeometry::Placement& placement, std::function<void()> start)
{
    if (!m_bar)
        m_bar = new StartRecordingBar(this);
    QPointer<SelectionStageView> self(this);
    m_bar->configure(detail, m_action, std::move(start), [self] {
        if (self && self->onCancel)
            self->onCancel();
    });
    const QRectF frame = OverlayGeometry::startBarRect(m_bar->sizeHint(), placement, QRectF(rect()));
    m_bar->setGeometry(frame.toRect());
    m_bar->show();
    m_bar->raise();
    // Return and Escape now come to this screen's view (a new grab ends the one another view held).
    takeKeyboard();
}

void SelectionStageView::hideStartBar()
{
    if (m_bar)
        m_bar->hide();
}

StartRecordingBar* SelectionStageView::visibleStartBar() const
{
    return m_bar && m_bar->isVisible() ? m_bar : nullptr;
}

bool SelectionStageView::startBarContains(const QPointF& point) const
{
    const StartRecordingBar* bar = visibleStartBar();
    return bar && QRectF(bar->geometry()).contains(point);
}

std::optional<QRectF> SelectionStageView::startBarFrame() const
{
    if (!m_bar || m_bar->isHidden())
        return std::nullopt;
    return QRectF(m_bar->geometry());
}

QString SelectionStageView::pixelSizeText(const QRectF& rect) const
{
    // The scale of the view's screen; without a window on screen, the largest of the application's screens, as the
    // view's own pixels are (a picture of it drawn offscreen counts the pixels it has).
    return OverlayGeometry::pixelSizeText(rect.size(), devicePixelRatioF());
}

void SelectionStageView::drawBackground(QPainter& painter) const
{
    if (!m_backdrop.isNull()) {
        painter.drawPixmap(rect(), m_backdrop);
        return;
    }
    FloatingPanel::clear(painter, rect());
}

void SelectionStageView::drawShade(QPainter& painter, double alpha, const std::optional<QRectF>& hole) const
{
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(rect()));
    if (hole && !hole->isEmpty())
        shade.addRect(*hole);
    QColor black(0, 0, 0);
    black.setAlphaF(float(alpha));
    painter.fillPath(shade, black);
}

namespace {

QFont badgeFont()
{
    return lookFont(13, QFont::Medium);
}

} // namespace

QSizeF SelectionStageView::badgeTextSize(const QString& text)
{
    const QFontMetricsF metrics(badgeFont());
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void SelectionStageView::drawBadge(QPainter& painter, const QString& text, const QPointF& centre) const
{
    drawBadge(painter, text, OverlayGeometry::badgeRect(badgeTextSize(text), centre, QRectF(rect())));
}

void SelectionStageView::drawBadge(QPainter& painter, const QString& text, const QRectF& badge) const
{
    const QFont font = badgeFont();
    const QSizeF size = badgeTextSize(text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(badge, 7, 7);
    painter.fillPath(body, QColor(0, 0, 0, 199));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(badge.left() + 10, badge.top() + 6, size.width() + 1, size.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

void SelectionStageView::keyPressEvent(QKeyEvent* event)
{
    // Keys typed just after a pick or a cancel may reach the closed view still; they belong to nothing now.
    if (!isVisible())
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        startFromKeyboard();
        return;
    case Qt::Key_Escape:
        if (auto cancel = onCancel)
            cancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace tavrin
