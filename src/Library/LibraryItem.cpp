/*
 * Implements the library's entries: a shared base for mouse and menu, and two looks, a tile for
 * clips and a row for projects. The base remembers where the left button went down; a move past
 * the drag distance turns the press into a drag and forgets it, and a release with the press still
 * remembered is a click. Opening and revealing are just signalled, with the entry's path. The
 * subclasses place the base's thumbnail and paint the words around it with the same fixed measures
 * their size hints use.
 */
#include "Library/LibraryItem.h"

#include "Controls/Look.h"
#include "Library/LibraryText.h"
#include "Library/ScrubbingThumbnail.h"
#include "Support/PlainText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUrl>

namespace tavrin {

namespace {

constexpr int kCaptionHeight = 16;

QString moviePath(const RecordingLibrary::Entry& entry)
{
    // entry.url is used as a plain path to the bundle folder, and the movie lies inside it.
    return entry.url + QStringLiteral("/capture.mov");
}

QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The text wrapped onto at most two lines of width, the second ending in an ellipsis when more would follow.
QStringList twoLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes all the remaining text, not just its own wrapped part, so the
            // elision can tell that more follows. A text that would wrap onto three lines gives
            // the first as wrapped and the rest cut with an ellipsis.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Trimmed of the space at which the line broke.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// The thumbnail reads m_entry, not the moved-from parameter, and so relies on m_entry being
// declared before m_thumbnail.
LibraryItem::LibraryItem(RecordingLibrary::Entry entry, bool current, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_current(current)
    , m_thumbnail(new ScrubbingThumbnail(moviePath(m_entry), m_entry.duration, this))
{
    setToolTip(PlainText::toolTip(m_entry.name));
    setAccessibleName(m_entry.name);
}

void LibraryItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = event->position().toPoint();
}

void LibraryItem::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    // Small shakes of the hand stay a click. With a start distance of 10, a move by (6, 3) counts
    // 9 and does nothing; (6, 4) counts 10 and starts the drag.
    if ((event->position().toPoint() - *m_pressed).manhattanLength() < QApplication::startDragDistance())
        return;
    // Forgotten before exec(), which runs until the drop, so a release that arrives afterwards
    // does not open the entry as well.
    m_pressed.reset();
    std::unique_ptr<QMimeData> data = RecordingLibrary::dragData(m_entry);
    // Copied out now, because the drag takes ownership of the mime data, while dragEnded() needs
    // the URLs after the drag is over.
    const QList<QUrl> carried = data ? data->urls() : QList<QUrl>();
    auto* drag = new QDrag(this);
    drag->setMimeData(data ? data.release() : new QMimeData);
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // Told in either case, dropped or called off, so that what dragData() prepared can be let go;
    // IgnoreAction means that nothing took the drop.
    RecordingLibrary::dragEnded(carried, done != Qt::IgnoreAction);
}

void LibraryItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A press must have begun here and not become a drag, and the release must fall inside the
    // item. The press is forgotten whatever the outcome.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed.reset();
    if (click)
        emit openRequested(m_entry.url);
}

void LibraryItem::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const QString bundle = m_entry.url;
    menu.addAction(QStringLiteral("Open"), this, [this, bundle] { emit openRequested(bundle); });
    menu.addAction(QStringLiteral("Show in File Manager"), this, [this, bundle] { emit revealRequested(bundle); });
    menu.exec(event->globalPos());
}

ClipTile::ClipTile(RecordingLibrary::Entry entry, bool current, QWidget* parent)
    : LibraryItem(std::move(entry), current, parent)
{
    // The constructor's entry has been moved into the base by now, so m_entry is read instead.
    m_thumbnail->setOriginBadge(m_entry.isImported ? QStringLiteral("document") : QStringLiteral("record.circle"),
        m_entry.isImported ? QStringLiteral("Imported") : QStringLiteral("Captured"));
    m_thumbnail->setCurrent(current);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ClipTile::caption() const
{
    QString text = LibraryText::skeleton(m_entry.created, "jmm");
    if (m_entry.fileType && !m_entry.fileType->isEmpty())
        text += QStringLiteral(" ") + *m_entry.fileType;
    return text;
}

int ClipTile::heightForWidth(int width) const
{
    // The picture at 1.6 : 1, a 4 px gap and the caption: a width of 109 gives 68 + 4 + 16 = 88.
    // resizeEvent() rounds the picture's height the same way, so the caption fits exactly below
    // it.
    return qRound(width / 1.6) + 4 + kCaptionHeight;
}

QSize ClipTile::sizeHint() const
{
    return { 109, heightForWidth(109) };
}

void ClipTile::resizeEvent(QResizeEvent*)
{
    m_thumbnail->setGeometry(0, 0, width(), qRound(width() / 1.6));
}

void ClipTile::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    const QFont font = sized(this->font(), 11);
    painter.setFont(font);
    const QRect line(0, m_thumbnail->height() + 4, width(), kCaptionHeight);
    // Drawn in two parts, since the time and the file type differ in colour; keep the parts in
    // step with caption(), which gives the same words as one string.
    const QString time = LibraryText::skeleton(m_entry.created, "jmm");
    painter.setPen(palette.secondaryText);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, time);
    if (m_entry.fileType && !m_entry.fileType->isEmpty()) {
        QColor tertiary = palette.secondaryText;
        tertiary.setAlphaF(tertiary.alphaF() * 0.6);
        painter.setPen(tertiary);
        // The type begins 4 px after the time's measured end: a time 32 px wide puts it at 36.
        painter.drawText(line.adjusted(QFontMetrics(font).horizontalAdvance(time) + 4, 0, 0, 0),
            Qt::AlignLeft | Qt::AlignVCenter, *m_entry.fileType);
    }
}

ProjectRow::ProjectRow(RecordingLibrary::Entry entry, bool current, QWidget* parent)
    : LibraryItem(std::move(entry), current, parent)
{
    // The 6 px margin and the 96 × 54 size come back in sizeHint(), where 6 + 54 + 6 = 66, and in
    // paintEvent(), where the text starts at 6 + 96 + 10 = 112. Change them together.
    m_thumbnail->setGeometry(6, 6, 96, 54);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ProjectRow::detail() const
{
    // Measured against the present moment, so the text may change from one paint to the next.
    return LibraryText::projectDetail(m_entry, QDateTime::currentDateTime());
}

QSize ProjectRow::sizeHint() const
{
    return { 228, 66 };
}

void ProjectRow::paintEvent(QPaintEvent*)
{
    const Palette palette = Palette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_current) {
        QPainterPath shape;
        // Half a pixel in, so the 1 px border fills whole pixels and is not clipped at the edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor tint = palette.accent;
        tint.setAlphaF(0.16);
        painter.fillPath(shape, tint);
        QColor edge = palette.accent;
        edge.setAlphaF(0.6);
        painter.strokePath(shape, QPen(edge, 1));
    }
    const int left = 6 + 96 + 10;
    const int textWidth = width() - left - 6;
    const QFont nameFont = sized(font(), 12, QFont::DemiBold);
    const QFont detailFont = sized(font(), 11);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    const QStringList lines = twoLines(detail(), detailFont, textWidth);
    // The height of what is really drawn, with one or two detail lines, so that name and detail
    // are centred together beside the thumbnail.
    const int block = nameMetrics.height() + 3 + detailMetrics.height() * int(lines.size());
    int y = (height() - block) / 2;
    painter.setFont(nameFont);
    painter.setPen(palette.text);
    painter.drawText(QRect(left, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(PlainText::oneLine(m_entry.name), Qt::ElideMiddle, textWidth));
    y += nameMetrics.height() + 3;
    painter.setFont(detailFont);
    painter.setPen(palette.secondaryText);
    for (const QString& line : lines) {
        painter.drawText(QRect(left, y, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += detailMetrics.height();
    }
}

} // namespace tavrin
