/*
 * A tool button that shows a document's name as a one-line heading with a chevron, and opens a
 * menu of actions on a click. The actions are callbacks handed to the constructor. sizeHint() and
 * paintEvent() count the same parts (12 pixels of side padding, the name, a gap and the chevron),
 * so a change to one has to be made in the other. The name is stored as given and flattened to one
 * line only for measuring and drawing.
 */
#include "Controls/DocumentTitle.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Support/PlainText.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

namespace tavrin {

namespace {

constexpr int kChevronSide = 10;
constexpr int kNameGap = 8; // two spaces of the name's font before the chevron

} // namespace

DocumentTitle::DocumentTitle(std::function<void()> rename, std::function<void()> showInFileManager,
    std::function<void()> duplicate, QWidget* parent)
    : QToolButton(parent)
{
    auto* menu = new QMenu(this);
    // The menu is the context of these connections, so they end with it. The first two callbacks
    // are connected unchecked and must not be empty, as calling an empty std::function throws.
    connect(menu->addAction(QStringLiteral("Rename…")), &QAction::triggered, menu, std::move(rename));
    connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, menu,
        std::move(showInFileManager));
    if (duplicate)
        connect(menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, menu, std::move(duplicate));
    setMenu(menu);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolTip(QStringLiteral("Rename, show in file manager or duplicate"));
    setFocusPolicy(Qt::TabFocus);
    // The size hint is the widest the button gets in a layout; it may shrink towards
    // minimumSizeHint(), and the name is then elided.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QFont DocumentTitle::nameFont() const
{
    QFont font = this->font();
    font.setPointSizeF(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

void DocumentTitle::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    setAccessibleName(name);
    updateGeometry();
    update();
}

QString DocumentTitle::shownName() const
{
    // A name may hold line breaks (a name is kept as typed); the heading has room for one line.
    return PlainText::oneLine(m_name);
}

QSize DocumentTitle::sizeHint() const
{
    const QFontMetrics metrics(nameFont());
    // A few points of slack: the painter's text may measure a point wider than the advance.
    const int width = std::min(metrics.horizontalAdvance(shownName()) + 4, kMaxWidth) + kNameGap + kChevronSide + 12;
    return { width, std::max(metrics.height(), kChevronSide) + 8 };
}

QSize DocumentTitle::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    // The smaller of the two, so a short name does not demand more than its full width.
    return { std::min(whole.width(), kMinNameWidth + kNameGap + kChevronSide + 12), whole.height() };
}

void DocumentTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Palette::current();
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        QColor hover = palette.text;
        hover.setAlphaF(isDown() ? 0.12 : 0.07);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), Metrics::smallRadius, Metrics::smallRadius);
    }
    const QFont font = nameFont();
    const QFontMetrics metrics(font);
    // The reverse of the sum in sizeHint(): a width of 134 leaves 104 for the name. Below 30 it
    // turns negative, hence the clamp to 0 in the next step.
    const int room = width() - 12 - kNameGap - kChevronSide;
    const QString shown = metrics.elidedText(shownName(), Qt::ElideMiddle, std::max(room, 0));
    painter.setFont(font);
    painter.setPen(palette.text);
    const QRect text(6, 0, metrics.horizontalAdvance(shown), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shown);
    // Placed after the text as drawn, so the chevron follows an elided name closely.
    const QRect chevron(text.right() + 1 + kNameGap, (height() - kChevronSide) / 2, kChevronSide, kChevronSide);
    // The chevron in the secondary colour: the symbol's shape filled with that colour.
    QImage glyph = Icons::icon(QStringLiteral("chevron.down"))
                       .pixmap(chevron.size(), devicePixelRatioF())
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&glyph);
    // SourceIn keeps the glyph's own alpha and replaces its colour, so the soft edges survive.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(glyph.rect(), palette.secondaryText);
    // Painting on the image has to be finished before the image is drawn.
    tint.end();
    painter.drawImage(chevron, glyph);
}

} // namespace tavrin
