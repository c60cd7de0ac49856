/*
 * Builds the popover's widgets once and keeps their texts in step with the library through
 * refresh(), where the library's signals, the check boxes and the age choice all end up. A click
 * on an option row is turned into a change of its check box, so it takes the same path as a click
 * on the box itself. The preview and the clearing read the same state: the two boxes and m_age.
 * Nothing here hides or deletes the popover; that is left to whoever listens to dismissed().
 */
#include "ScreenshotWindow/ScreenshotClearPopover.h"

#include "Controls/Look.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// The label belongs to parent. The default colour is an invalid QColor, which leaves the label's
// own palette alone.
QLabel* text(const QString& words, double pixels, QWidget* parent, QFont::Weight weight = QFont::Normal,
    const QColor& colour = {})
{
    auto* label = new QLabel(words, parent);
    label->setFont(lookFont(pixels, weight));
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain QWidget paints no background of its own; without this the separator colour set below
    // would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Palette::current().separator);
    line->setPalette(palette);
    return line;
}

// An age without a cutoff stays an empty optional, which is passed on to the library as it is. The
// date is worked out at each call and not stored, so a popover left open does not go on using an
// old one.
std::optional<ReferenceDate> cutoffDate(ClearAge age)
{
    if (const std::optional<QDateTime> cutoff = ClearAges::cutoff(age))
        return ReferenceDate::fromDateTime(*cutoff);
    return std::nullopt;
}

} // namespace

// The order matters: refresh() writes to the labels, the clear button and the canvas note, so
// whatever can trigger it is connected only once these exist or cannot fire before then. The
// colours are read from the palette here, once.
ScreenshotClearPopover::ScreenshotClearPopover(ScreenshotLibrary& library, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
{
    const Palette palette = Palette::current();
    setFixedWidth(330);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(text(QStringLiteral("Clear screenshot history"), 15, this, QFont::Bold));
    QLabel* about = text(QStringLiteral("Pick what to remove. Projects keep their own copy of every image they use, "
                                        "so they\u2019re never affected."),
        12, this, QFont::Normal, palette.secondaryText);
    about->setWordWrap(true);
    column->addWidget(about);

    m_rawRow = option(m_raw, QStringLiteral("Raw screenshots"), m_rawDetail, m_rawBytes);
    m_raw->setChecked(true);
    column->addWidget(m_rawRow);
    column->addWidget(divider(this));
    m_exportsRow = option(m_exports, QStringLiteral("Exports"), m_exportsDetail, m_exportsBytes);
    column->addWidget(m_exportsRow);
    column->addWidget(divider(this));

    auto* ageRow = new QHBoxLayout;
    ageRow->addWidget(text(QStringLiteral("Older than"), 13, this));
    ageRow->addStretch();
    m_ages = new QComboBox(this);
    m_ages->setAccessibleName(QStringLiteral("Older than"));
    for (ClearAge age : ClearAges::all)
        m_ages->addItem(ClearAges::label(age), int(age));
    // Connected after the ages were added, because the first addItem() already changes the current
    // index. Connected earlier, that would run setAge() and refresh() before the clear button and
    // the note are made.
    connect(m_ages, &QComboBox::currentIndexChanged, this,
        [this](int index) { setAge(ClearAge(m_ages->itemData(index).toInt())); });
    ageRow->addWidget(m_ages);
    column->addLayout(ageRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &ScreenshotClearPopover::dismissed);
    buttons->addWidget(m_cancel);
    m_clear = new QPushButton(this);
    m_clear->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // darker(180) divides the colour's brightness by 1.8, so the disabled button is a dimmed form
    // of the same red.
    m_clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                          "padding: 6px 10px; font-weight: 600; }"
                                          "QPushButton:disabled { background: %2; color: rgba(255,255,255,0.6); }")
                               .arg(palette.red.name(), palette.red.darker(180).name()));
    connect(m_clear, &QPushButton::clicked, this, &ScreenshotClearPopover::clear);
    buttons->addWidget(m_clear, 1);
    column->addLayout(buttons);

    QColor tertiary = palette.secondaryText;
    tertiary.setAlphaF(0.7);
    m_canvasNote = text(QStringLiteral("What\u2019s on the canvas you\u2019re editing is kept."), 10.5, this,
        QFont::Normal, tertiary);
    m_canvasNote->setWordWrap(true);
    column->addWidget(m_canvasNote);

    // One list can hold these signals because they share a signature; one with other parameters
    // needs its own connect().
    for (const auto signal : { &ScreenshotLibrary::rawChanged, &ScreenshotLibrary::canvasesChanged,
             &ScreenshotLibrary::protectedItemsChanged, &ScreenshotLibrary::protectedCanvasChanged })
        connect(&library, signal, this, &ScreenshotClearPopover::refresh);
    connect(m_raw, &QCheckBox::toggled, this, &ScreenshotClearPopover::refresh);
    connect(m_exports, &QCheckBox::toggled, this, &ScreenshotClearPopover::refresh);
    // Fills the texts, which are still empty, and sets the clear button's state for the starting
    // choice.
    refresh();
}

// Makes one row and hands its check box and two labels back through the reference parameters,
// which are the caller's member pointers. The row itself is returned, and eventFilter() later
// compares against that pointer.
QWidget* ScreenshotClearPopover::option(QCheckBox*& box, const QString& title, QLabel*& detail, QLabel*& bytes)
{
    const Palette palette = Palette::current();
    auto* row = new QWidget(this);
    row->setAccessibleName(title);
    row->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    box = new QCheckBox(row);
    box->setAccessibleName(title);
    layout->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(title, 13, row));
    detail = text(QString(), 11, row, QFont::Normal, palette.secondaryText);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    bytes = text(QString(), 12, row, QFont::Normal, palette.secondaryText);
    QFont mono = bytes->font();
    mono.setFamily(QStringLiteral("monospace"));
    // The hint lets Qt choose another fixed-width font where no family named "monospace" is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    bytes->setFont(mono);
    // Room for the widest amount, so the wrapping detail never squeezes it.
    bytes->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QStringLiteral("999.9 MB")));
    bytes->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(bytes, 0, Qt::AlignTop);
    // A click anywhere on the row flips the box, as a click on the box does.
    row->installEventFilter(this);
    // With the labels out of the mouse's way, a press on the words goes straight to the row. The
    // check box is not a label and keeps handling its own clicks.
    for (QLabel* label : row->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// Acts on the release, not the press. The row keeps receiving the mouse while the button is held,
// so a release can arrive from outside it; the rect check makes dragging off the row a way to call
// the click off.
bool ScreenshotClearPopover::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_rawRow || watched == m_exportsRow) && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* row = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && row->rect().contains(mouse->position().toPoint())) {
            QCheckBox* box = watched == m_rawRow ? m_raw : m_exports;
            // setChecked() emits toggled, which runs refresh(); no call is needed here.
            box->setChecked(!box->isChecked());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ScreenshotClearPopover::includesRaw() const
{
    return m_raw->isChecked();
}

// Refreshes through the box's toggled signal, so setting the value it already has does nothing.
void ScreenshotClearPopover::setIncludesRaw(bool on)
{
    m_raw->setChecked(on);
}

bool ScreenshotClearPopover::includesExports() const
{
    return m_exports->isChecked();
}

void ScreenshotClearPopover::setIncludesExports(bool on)
{
    m_exports->setChecked(on);
}

// Serves both the combo box and callers in code. When the age comes from code, setCurrentIndex()
// emits and enters this method a second time with the same age; the index then matches, which ends
// the recursion. m_age is set first so that each refresh() on the way sees the new age.
void ScreenshotClearPopover::setAge(ClearAge age)
{
    m_age = age;
    const int index = m_ages->findData(int(age));
    if (m_ages->currentIndex() != index)
        m_ages->setCurrentIndex(index);
    refresh();
}

QString ScreenshotClearPopover::rawDetail() const
{
    return m_rawDetail->text();
}

QString ScreenshotClearPopover::rawBytes() const
{
    return m_rawBytes->text();
}

QString ScreenshotClearPopover::exportsDetail() const
{
    return m_exportsDetail->text();
}

QString ScreenshotClearPopover::exportsBytes() const
{
    return m_exportsBytes->text();
}

QString ScreenshotClearPopover::countText(int count, const QString& rest)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) + rest;
}

// Asks for two previews with one cutoff: all counts both kinds for the rows, chosen only the
// ticked ones for the button. With 2 MB of raw screenshots and 1 MB of exports, and only raw
// ticked, the rows show 2 MB and 1 MB while the button offers to free 2 MB.
void ScreenshotClearPopover::refresh()
{
    const std::optional<ReferenceDate> cutoff = cutoffDate(m_age);
    const ScreenshotLibrary::ClearPreview all = m_library.clearPreview(true, true, cutoff);
    const ScreenshotLibrary::ClearPreview chosen = m_library.clearPreview(includesRaw(), includesExports(), cutoff);
    m_rawDetail->setText(countText(all.rawCount, QStringLiteral(" \u00b7 captured, imported, pasted")));
    m_rawBytes->setText(LibraryText::bytes(all.rawByteCount));
    m_exportsDetail->setText(
        countText(all.exportCount, QStringLiteral(" \u00b7 files you saved elsewhere are untouched")));
    m_exportsBytes->setText(LibraryText::bytes(all.exportByteCount));
    const qint64 freed = chosen.rawByteCount + chosen.exportByteCount;
    m_clear->setText(QStringLiteral("Clear \u00b7 free ") + LibraryText::bytes(freed));
    // Either a count or an amount of bytes is enough, so items that add up to zero bytes can still
    // be cleared.
    m_clear->setEnabled(chosen.rawCount + chosen.exportCount > 0 || freed > 0);
    m_canvasNote->setVisible(m_library.protectedCanvas().has_value());
}

// Uses the boxes and the age as they stand now, not the last preview. Changes the library signals
// meanwhile still reach refresh(), as dismissed() comes after the clearing.
void ScreenshotClearPopover::clear()
{
    m_library.clear(includesRaw(), includesExports(), cutoffDate(m_age));
    emit dismissed();
}

// Gets the keys that a focused child did not take. Returning without the base class leaves Escape
// accepted, so it does not travel on to the parent widget.
void ScreenshotClearPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tavrin
