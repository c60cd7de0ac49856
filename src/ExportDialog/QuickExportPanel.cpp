#include "ExportDialog/QuickExportPanel.h"

#include "ExportDialog/QuickExportWidget.h"
#include "Platform/X11/ShellHints.h"
#include "Shell/WindowLevel.h"

#include <QEvent>
#include <QGuiApplication>

namespace tavrin {

QuickExportPanel::QuickExportPanel(QuickExportWidget* content, bool translucent)
    : m_content(content)
    , m_translucent(translucent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
        | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground, translucent);
    setWindowTitle(QStringLiteral("Tavrin Quick Export"));
    WindowLevel::set(this, WindowLevel::floating);
    setFocusPolicy(Qt::NoFocus);
    m_content->setParent(this);
    m_content->installEventFilter(this);
    fitContent();
}

// The X window is made when the panel first shows, already at the place it was moved to. Made earlier, at the
// screen's origin, it had to be moved before it mapped; the window manager carries such a move out on its own
// time, and a configure notice Qt read in between left Qt's idea of the window's position at the origin for good
// (everything Qt maps to the screen, and a pointer sent to the card, went to the wrong place).
void QuickExportPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hinted || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_hinted = true;
    // On every desktop: the state is read by the window manager when the window maps, which comes after this
    // event. The hint goes over a connection of its own, so Qt's creation of the window must have reached the
    // server first.
    const auto window = uint32_t(winId());
    QGuiApplication::sync();
    setSticky(window, true);
}

void QuickExportPanel::moveBottomLeft(QPoint point)
{
    move(point.x(), point.y() - height());
}

bool QuickExportPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        fitContent();
    return QWidget::eventFilter(watched, event);
}

void QuickExportPanel::resizeEvent(QResizeEvent*)
{
    setContentOffset(m_offset);
}

void QuickExportPanel::setContentOffset(int pixels)
{
    m_offset = pixels;
    m_content->setGeometry(rect().translated(0, pixels));
    if (!m_translucent)
        setMask(m_content->shape().translated(0, pixels) & QRegion(rect()));
}

void QuickExportPanel::fitContent()
{
    resizeKeepingCorner(m_content->sizeHint());
}

void QuickExportPanel::resizeKeepingCorner(QSize size)
{
    if (size == this->size() && m_sized)
        return;
    if (m_sized)
        setGeometry(QRect(QPoint(x(), y() + height() - size.height()), size));
    else
        resize(size);
    m_sized = true;
}

} // namespace tavrin
