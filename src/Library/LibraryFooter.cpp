/*
 * Lays out the storage meter, the auto-clear row and the clear button, and passes the user's
 * actions on as signals. Data comes in through present(), which fills all the widgets at once; the
 * switch and the button answer through autoClearToggled and clearRequested. The note's minimum
 * height is worked out again when its text or its width changes, so toggling the switch does not
 * shift what lies below.
 */
#include "Library/LibraryFooter.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/OwnWidthSize.h"
#include "Controls/ToggleSwitch.h"
#include "Library/StorageMeter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

QLabel* label(const QString& text, double pixels, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* result = new QLabel(text, parent);
    result->setFont(lookFont(pixels, weight));
    return result;
}

void colour(QWidget* widget, const QColor& color)
{
    // The rest of the widget's palette is kept; a label draws its text in WindowText.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

LibraryFooter::LibraryFooter(const QString& storageLabel, QWidget* parent)
    : QWidget(parent)
{
    const Palette palette = Palette::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    m_storage = new StorageMeter(storageLabel, this);
    column->addWidget(m_storage);

    auto* autoRow = new QHBoxLayout;
    auto* autoTexts = new QVBoxLayout;
    autoTexts->setSpacing(2);
    autoTexts->addWidget(label(QStringLiteral("Auto-clear history"), 12.5, this, QFont::DemiBold));
    m_note = label(QString(), 10.5, this);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    // Under the title, whatever room is kept below it for the other state's note.
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The layout decides the note's width later, and the wrapped height depends on it, so
    // eventFilter() watches for the resize.
    m_note->installEventFilter(this);
    autoTexts->addWidget(m_note);
    autoTexts->addStretch(1);
    autoRow->addLayout(autoTexts, 1);
    autoRow->addSpacing(8);
    m_switch = new ToggleSwitch(this);
    m_switch->setAccessibleName(QStringLiteral("Auto-clear history"));
    m_switch->setToolTip(QStringLiteral("Auto-clear history"));
    connect(m_switch, &ToggleSwitch::toggled, this, &LibraryFooter::autoClearToggled);
    autoRow->addWidget(m_switch, 0, Qt::AlignTop);
    column->addLayout(autoRow);

    m_clear = new QPushButton(this);
    // The button has no text of its own, since its words are labels laid inside it, so assistive
    // tools need this name.
    m_clear->setAccessibleName(QStringLiteral("Clear history"));
    m_clear->setCursor(Qt::PointingHandCursor);
    QColor outline = palette.text;
    outline.setAlphaF(0.18);
    // HexArgb keeps the 0.18 alpha in the colour's name; the default format would drop it and give
    // a solid outline.
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; border: 1px solid %1; }")
                               .arg(outline.name(QColor::HexArgb)));
    auto* clearRow = new QHBoxLayout(m_clear);
    clearRow->setContentsMargins(12, 8, 12, 8);
    auto* trash = new QLabel(m_clear);
    trash->setPixmap(Icons::tinted(QStringLiteral("trash"), palette.text, 14, devicePixelRatioF()));
    clearRow->addWidget(trash);
    clearRow->addWidget(label(QStringLiteral("Clear history"), 12, m_clear, QFont::DemiBold));
    clearRow->addStretch(1);
    m_clearSize = label(QString(), 11.5, m_clear);
    QFont mono = m_clearSize->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_clearSize->setFont(mono);
    colour(m_clearSize, palette.secondaryText);
    clearRow->addWidget(m_clearSize);
    // The whole button takes the clicks, its texts included.
    for (QLabel* part : m_clear->findChildren<QLabel*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button's size hint comes from its own text and icon, not from a layout inside it.
    // Without this minimum the row of labels could be cut off.
    m_clear->setMinimumHeight(clearRow->sizeHint().height());
    connect(m_clear, &QPushButton::clicked, this, &LibraryFooter::clearRequested);
    column->addWidget(m_clear);
}

void LibraryFooter::present(qint64 used, qint64 limit, const LibraryText::AutoClearNote& note,
    const LibraryText::AutoClearNote& toggledNote, bool autoClear, qint64 clearable)
{
    const Palette palette = Palette::current();
    m_storage->setUsage(used, limit);
    m_note->setText(note.text);
    m_toggledNote = toggledNote.text;
    // Must follow the two lines above, since it measures both the shown text and m_toggledNote.
    reserveNoteRoom();
    colour(m_note, note.warning ? palette.orange : palette.secondaryText);
    {
        // Setting the switch from the library's state must not look like a click: its toggled
        // signal is wired straight to autoClearToggled.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(autoClear);
    }
    m_clearSize->setText(LibraryText::bytes(clearable));
}

bool LibraryFooter::eventFilter(QObject* watched, QEvent* event)
{
    // The note is watched, not taken over: the event still goes on to it through the base class's
    // answer.
    if (watched == m_note && event->type() == QEvent::Resize)
        reserveNoteRoom();
    return QWidget::eventFilter(watched, event);
}

// Measures both notes wrapped at the current width and keeps the taller height: if one takes two
// lines and the other three, room for three stays in either state. The result depends on the width
// and not on the height, so the resize this may cause gives the same value again and the matter
// settles.
void LibraryFooter::reserveNoteRoom()
{
    // At the width the note has now; a later width comes with a resize of the note.
    const QFontMetrics metrics(m_note->font());
    // At least 1 px wide for a note not laid out yet, and tall enough that the height does not
    // limit the wrapped text.
    const QRect room(0, 0, std::max(m_note->width(), 1), 100000);
    int height = 0;
    for (const QString& text : { m_note->text(), m_toggledNote })
        height = std::max(height, metrics.boundingRect(room, Qt::TextWordWrap, text).height());
    m_note->setMinimumHeight(height);
}

QString LibraryFooter::clearSizeText() const
{
    return m_clearSize->text();
}

QPoint LibraryFooter::popoverPosition(QSize size) const
{
    // Worked out in the button's own coordinates, then mapped to the screen. For a button of 200 ×
    // 36 and a popover of 260 × 120 the corner is (208, -84), which puts both feet at 36.
    return m_clear->mapToGlobal(QPoint(m_clear->width() + 8, m_clear->height() - size.height()));
}

void LibraryFooter::presentPopover(QWidget* popover) const
{
    popover->setWindowFlags(Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    // At its own width, with every line of its wrapped words, whatever they say later.
    keepSizedAtOwnWidth(popover);
    // Placed after the sizing, because the position depends on the popover's final height.
    popover->move(popoverPosition(popover->size()));
    popover->show();
}

} // namespace tavrin
