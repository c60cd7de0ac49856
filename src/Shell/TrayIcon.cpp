/*
 * Puts an icon in the system tray and turns clicks and menu choices into signals, leaving the
 * reaction to whoever is connected. A click and the "Open Tavrin" entry emit the same request,
 * with the icon's place worked out at that moment. The constructor builds everything but leaves
 * the icon hidden until show() finds a tray. The recording state changes only the picture and the
 * tooltip.
 */
#include "Shell/TrayIcon.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Platform/X11/ShellHints.h"
#include "Shell/FileMenu.h"
#include "Shell/WindowLevel.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace tavrin {

namespace {

// The tray shows small pictures on any background: a light ring with a red dot, the dot filled while recording.
QIcon trayPicture(bool recording)
{
    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the ellipse's edge, so half its width lies outside. At size 64 the
        // inset is 5.12 and half the pen 3.2, which leaves 1.92 pixels free and the ring
        // unclipped.
        const QRectF ring = QRectF(0, 0, size, size).adjusted(size * 0.08, size * 0.08, -size * 0.08, -size * 0.08);
        painter.setPen(QPen(recording ? CaptureStyle::red() : CaptureStyle::primary(), size * 0.1));
        painter.setBrush(recording ? CaptureStyle::red() : QColor(Qt::transparent));
        painter.drawEllipse(ring);
        // While recording, the disc is filled red and a smaller white dot sits on it: 19.2 pixels
        // wide at size 64, against 25.6 for the idle red dot.
        const double dot = size * (recording ? 0.3 : 0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(recording ? QColor(Qt::white) : CaptureStyle::red());
        painter.drawEllipse(QRectF(size / 2.0 - dot / 2, size / 2.0 - dot / 2, dot, dot));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TrayIcon::TrayIcon(const FileMenuHooks& fileMenu, QObject* parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(this))
    , m_menu(new QMenu)
{
    m_icon->setIcon(trayPicture(false));
    m_icon->setToolTip(QStringLiteral("Tavrin"));
    // The menu is a top-level window whose class name does not identify it as the tray's, so
    // WindowLevel::isTray() depends on this mark.
    WindowLevel::markTray(m_menu);
    QAction* open = m_menu->addAction(QStringLiteral("Open Tavrin"));
    connect(open, &QAction::triggered, this, [this] { emit panelRequested(geometry()); });
    m_menu->addSeparator();
    QMenu* file = m_menu->addMenu(QStringLiteral("File"));
    attachFileMenu(file, fileMenu);
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Tavrin"));
    connect(quit, &QAction::triggered, this, &TrayIcon::quitRequested);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit panelRequested(geometry());
    });
}

TrayIcon::~TrayIcon()
{
    // The menu has no parent and setContextMenu() does not take ownership, so it must be deleted
    // here; the icon is a child of this object.
    delete m_menu;
}

bool TrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::show()
{
    if (!available())
        return false;
    m_icon->show();
    return true;
}

void TrayIcon::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    m_icon->setIcon(trayPicture(recording));
    m_icon->setToolTip(recording ? QStringLiteral("Tavrin – recording") : QStringLiteral("Tavrin"));
}

QRect TrayIcon::geometry() const
{
    // Qt (6.4) does not follow the icon's window into the tray host's panel and reports it at (0, 0); the X
    // server knows where it really is.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Calling winId() on a widget without a native window would create one, so such widgets
        // are passed over.
        if (window->objectName() != QLatin1String("QSystemTrayIconSys")
            || !window->testAttribute(Qt::WA_WState_Created))
            continue;
        if (const std::optional<QRect> place = windowOnRoot(uint32_t(window->winId()))) {
            // The X server answers in device pixels and Qt works in logical ones: at a ratio of 2,
            // a 48-pixel icon at (3000, 40) becomes 24 wide at (1500, 20).
            const double ratio = window->devicePixelRatioF();
            return { QPoint(qRound(place->x() / ratio), qRound(place->y() / ratio)),
                QSize(qRound(place->width() / ratio), qRound(place->height() / ratio)) };
        }
    }
    // The last resort is a single point at the cursor, which after a click is on or near the icon.
    const QRect place = m_icon->geometry();
    return place.isValid() ? place : QRect(QCursor::pos(), QSize(1, 1));
}

} // namespace tavrin
