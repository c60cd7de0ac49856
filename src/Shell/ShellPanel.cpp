/*
 * Builds a column of command buttons with a message line, shown either as a popup or as an
 * ordinary window. Clicks only emit signals; the recorder's state comes back in through
 * setRecorderState(), whose m_recording decides which signal the record button sends next. m_kind,
 * fixed at construction, decides the window flags, whether a click on a record or open command
 * hides the panel, whether it can have a menu bar, and how its background is shaped.
 */
#include "Shell/ShellPanel.h"

#include "Shell/FileMenu.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/SectionHeader.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tavrin {

namespace {

QString buttonStyle()
{
    // HexArgb writes the alpha as well (#AARRGGBB); the plain name() would drop it and make a
    // translucent colour opaque in the style sheet.
    const auto css = [](const QColor& color) { return color.name(QColor::HexArgb); };
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px;"
                          " padding: 6px 10px; text-align: left; }"
                          "QPushButton:hover { background: %4; }"
                          "QPushButton:disabled { color: %5; }")
        .arg(css(CaptureStyle::primary()), css(CaptureStyle::chipFill()), QString::number(Metrics::radius),
            css(CaptureStyle::hoverFill()), css(CaptureStyle::tertiary()));
}

QPushButton* addButton(QVBoxLayout* layout, const QString& title, const QString& symbol, QWidget* parent,
    const QColor& tint = CaptureStyle::primary())
{
    auto* button = new QPushButton(title, parent);
    button->setIcon(QIcon(Icons::tinted(symbol, tint, 16, parent->devicePixelRatioF())));
    button->setFont(lookFont(13, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonStyle());
    layout->addWidget(button);
    return button;
}

} // namespace

ShellPanel::ShellPanel(Kind kind, QWidget* parent)
    : QWidget(parent, kind == Kind::popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window)
    , m_kind(kind)
{
    setWindowTitle(QStringLiteral("Tavrin"));
    setAccessibleName(QStringLiteral("Tavrin"));
    if (kind == Kind::popup)
        Glass::prepareWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(
        Metrics::looseSpacing, Metrics::looseSpacing, Metrics::looseSpacing, Metrics::looseSpacing);
    layout->setSpacing(Metrics::spacing);
    layout->addWidget(new SectionHeader(QStringLiteral("Tavrin"), this));
    m_record = addButton(
        layout, QStringLiteral("Record Screen"), QStringLiteral("record.circle"), this, CaptureStyle::red());
    QPushButton* open = addButton(layout, QStringLiteral("Open Recording…"), QStringLiteral("folder"), this);
    QPushButton* quit = addButton(layout, QStringLiteral("Quit Tavrin"), QStringLiteral("power"), this);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText); // the system's words, as they stand
    m_message->setFont(lookFont(11));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(CaptureStyle::secondary().name(QColor::HexArgb)));
    m_message->hide();
    layout->addWidget(m_message);
    setFixedWidth(260);

    const auto closePopup = [this] {
        if (m_kind == Kind::popup)
            hide();
    };
    // The popup hides before the signal goes out, so it is already gone when a slot starts a
    // recording or opens something. The window kind stays open.
    connect(m_record, &QPushButton::clicked, this, [this, closePopup] {
        closePopup();
        // m_recording is read at the click, so this one connection serves both labels of the
        // button; setRecorderState() changes the flag and the label together.
        emit(m_recording ? stopRequested() : recordRequested());
    });
    connect(open, &QPushButton::clicked, this, [this, closePopup] {
        closePopup();
        emit openRequested();
    });
    connect(quit, &QPushButton::clicked, this, &ShellPanel::quitRequested);
}

void ShellPanel::setFileMenu(const FileMenuHooks& hooks)
{
    if (m_kind != Kind::window)
        return;
    auto* bar = new QMenuBar(this);
    attachFileMenu(bar->addMenu(QStringLiteral("&File")), hooks);
    // As the layout's menu bar it gets its own strip at the top, and the layout places the buttons
    // below it.
    layout()->setMenuBar(bar);
}

void ShellPanel::setRecorderState(bool recording, bool busy)
{
    m_recording = recording;
    m_record->setText(recording ? QStringLiteral("Stop Recording") : QStringLiteral("Record Screen"));
    m_record->setIcon(QIcon(Icons::tinted(recording ? QStringLiteral("stop.fill") : QStringLiteral("record.circle"),
        CaptureStyle::red(), 16, devicePixelRatioF())));
    m_record->setEnabled(!busy);
}

void ShellPanel::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    // The text wraps at the fixed width, so a longer or shorter message changes only the height
    // the panel needs.
    adjustSize();
}

void ShellPanel::popUpAt(const QRect& anchor)
{
    // The position below is worked out from width() and height(), so the size must be settled
    // first.
    adjustSize();
    // An anchor whose centre lies on no screen falls back to the primary screen, and with no
    // screen at all to a 1920 by 1080 area.
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    QPoint at(anchor.center().x() - width() / 2, anchor.bottom() + 1 + Metrics::tightSpacing);
    // Below the anchor is preferred. On an area 1080 high from 0, an anchor from 1050 to 1079
    // would put the panel's top past 1080, so a panel 200 high moves to 850 less the spacing,
    // above the anchor.
    if (at.y() + height() > area.bottom())
        at.setY(anchor.top() - Metrics::tightSpacing - height());
    // QRect::right() is left + width - 1, hence the + 1: on an area 1920 wide from 0, the 260 wide
    // panel starts at 1660 at most and then ends exactly at the edge. The same bound on y keeps
    // the panel on the screen when neither side of the anchor has room.
    at.setX(qBound(area.left(), at.x(), area.right() + 1 - width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() + 1 - height()));
    move(at);
    show();
    raise();
    activateWindow();
}

void ShellPanel::resizeEvent(QResizeEvent*)
{
    // Without a compositing manager the popup's corners outside its rounding would show black: they are cut away.
    if (m_kind != Kind::popup || Glass::compositing())
        return;
    // A mask is a fixed set of pixels, so it is built anew for each size. It uses the same radius
    // as paintEvent(), which keeps the cut on the painted outline.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), Metrics::largeRadius, Metrics::largeRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void ShellPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor body
        = m_kind == Kind::popup ? Glass::fill(CaptureStyle::tint()) : Glass::fill(CaptureStyle::tint(), false);
    // The window kind fills its whole rectangle, since its frame is the window manager's; the
    // popup below paints only the rounded shape and its outline.
    if (m_kind == Kind::window) {
        painter.fillRect(rect(), body);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), Metrics::largeRadius, Metrics::largeRadius);
    painter.fillPath(path, body);
    painter.setPen(QPen(CaptureStyle::stroke(), 1));
    painter.drawPath(path);
}

} // namespace tavrin
