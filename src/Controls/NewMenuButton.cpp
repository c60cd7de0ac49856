/*
 * Lays out two flat tool buttons and a one-pixel line in a row, over a rounded background that the
 * widget paints itself. The main part and the two capture entries of the menu all end in
 * newCapture, whose argument is true for a screenshot and false for a recording; the last entry
 * calls importFile. Icons and the line take their colours from the palette once, during
 * construction, while the background reads it at every paint.
 */
#include "Controls/NewMenuButton.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace tavrin {

namespace {

// Uses one text for both the tooltip and the accessible name; the chevron part has no text of its
// own, so this name is what a screen reader can announce.
void setHelp(QWidget* widget, const QString& help)
{
    widget->setToolTip(help);
    widget->setAccessibleName(help);
}

} // namespace

NewMenuButton::NewMenuButton(
    bool screenshot, std::function<void(bool)> newCapture, std::function<void()> importFile, QWidget* parent)
    : QWidget(parent)
{
    // The height less the 3 px margins above and below leaves 26, the fixed height given to both
    // parts.
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);

    m_main = new QToolButton(this);
    m_main->setText(QStringLiteral("New"));
    m_main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_main->setAutoRaise(true);
    m_main->setFixedHeight(26);
    QFont font = m_main->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    m_main->setFont(font);
    if (screenshot) {
        m_main->setIcon(
            Icons::tinted(QStringLiteral("camera.viewfinder"), Palette::current().text, 12, devicePixelRatioF()));
        m_main->setIconSize(QSize(12, 12));
    } else {
        // The pixmap is sized in device pixels: at a ratio of 2 it is 32 x 32. Setting the ratio
        // on it lets the painter go on working in 16 x 16 units, where a circle 8 wide at (4, 4)
        // is centred.
        QPixmap dot(QSize(16, 16) * devicePixelRatioF());
        dot.setDevicePixelRatio(devicePixelRatioF());
        // A new pixmap's contents are undefined until it is filled.
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::current().red);
        painter.drawEllipse(QRectF(4, 4, 8, 8));
        // The painter has to let go of the pixmap before the icon takes its copy.
        painter.end();
        m_main->setIcon(QIcon(dot));
        m_main->setIconSize(QSize(16, 16));
    }
    m_main->setStyleSheet(QStringLiteral("QToolButton { padding: 0px 10px 0px 7px; border: none; }"));
    setHelp(m_main,
        screenshot ? QStringLiteral("New screenshot (Ctrl+Shift+N)") : QStringLiteral("New screen recording (Ctrl+N)"));
    // Each connection keeps its own copy of newCapture, which must hold a callable: an empty
    // std::function throws when called.
    connect(m_main, &QToolButton::clicked, this, [newCapture, screenshot] { newCapture(screenshot); });

    auto* separator = new QWidget(this);
    separator->setFixedSize(1, 18);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, Palette::current().separator);
    separator->setPalette(line);

    m_menu = new QToolButton(this);
    m_menu->setIcon(
        Icons::tinted(QStringLiteral("chevron.down"), Palette::current().secondaryText, 11, devicePixelRatioF()));
    m_menu->setIconSize(QSize(11, 11));
    m_menu->setFixedSize(28, 26);
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    // The icon is already a chevron, so the style's own menu arrow is turned off.
    m_menu->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    // setMenu does not take ownership, so the menu is made a child of the button to be deleted
    // with it.
    auto* menu = new QMenu(m_menu);
    connect(menu->addAction(QStringLiteral("New Screen Recording")), &QAction::triggered, menu,
        [newCapture] { newCapture(false); });
    connect(menu->addAction(QStringLiteral("New Screenshot")), &QAction::triggered, menu,
        [newCapture] { newCapture(true); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Import…")), &QAction::triggered, menu, std::move(importFile));
    m_menu->setMenu(menu);
    setHelp(m_menu,
        screenshot ? QStringLiteral("A screen recording, or import a file")
                   : QStringLiteral("A screenshot, or import a file"));

    row->addWidget(m_main);
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addWidget(m_menu);
}

void NewMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::current().text;
    fill.setAlphaF(0.07);
    painter.setPen(Qt::NoPen);
    // Children paint after their parent, so this fill lies behind both parts.
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), Metrics::radius, Metrics::radius);
}

} // namespace tavrin
