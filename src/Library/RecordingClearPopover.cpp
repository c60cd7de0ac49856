/*
 * Lays out a fixed-width panel of labels, an age selector and two buttons, and keeps its figures
 * in step with the library. The chosen age is the one piece of state kept beside the widgets;
 * refresh() turns it into a cutoff, asks the library for a preview and writes the count, size and
 * button state. It runs at the end of construction, after an age change and when the library's
 * entries change. The panel does not close itself: it emits dismissed() and leaves closing to
 * whoever shows it.
 */
#include "Library/RecordingClearPopover.h"

#include "Controls/Look.h"
#include "Project/RecordingLibrary.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Sizes are in pixels, not points. The palette is touched just for secondary text, so other labels
// go on inheriting their parent's colours.
QLabel* text(const QString& words, int pixels, QWidget* parent, bool bold = false, bool secondary = false)
{
    auto* label = new QLabel(words, parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Palette::current().secondaryText);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

RecordingClearPopover::RecordingClearPopover(RecordingLibrary& library, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
{
    setFixedWidth(330);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(text(QStringLiteral("Clear recording history"), 15, this, true));
    QLabel* about = text(QStringLiteral("Raw clips \u2014 recordings and imported videos you haven't edited or "
                                        "exported \u2014 go to the Trash. Projects, and anything open, are never "
                                        "affected."),
        12, this, false, true);
    about->setWordWrap(true);
    column->addWidget(about);

    auto* summary = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(text(QStringLiteral("Raw clips"), 13, this));
    m_count = text(QString(), 11, this, false, true);
    names->addWidget(m_count);
    summary->addLayout(names);
    summary->addStretch();
    m_bytes = text(QString(), 12, this, false, true);
    QFont mono = m_bytes->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    m_bytes->setFont(mono);
    summary->addWidget(m_bytes);
    column->addLayout(summary);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    auto* ageRow = new QHBoxLayout;
    ageRow->addWidget(text(QStringLiteral("Older than"), 13, this));
    ageRow->addStretch();
    m_ages = new QComboBox(this);
    m_ages->setAccessibleName(QStringLiteral("Older than"));
    // The ages are added before the signal is connected. The first addItem() moves the current
    // index from -1 to 0, which would otherwise call setAge() and refresh() while m_clear is not
    // yet made.
    for (ClearAge age : ClearAges::all)
        m_ages->addItem(ClearAges::label(age), int(age));
    connect(m_ages, &QComboBox::currentIndexChanged, this,
        [this](int index) { setAge(ClearAge(m_ages->itemData(index).toInt())); });
    ageRow->addWidget(m_ages);
    column->addLayout(ageRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &RecordingClearPopover::dismissed);
    buttons->addWidget(cancel);
    m_clear = new QPushButton(this);
    m_clear->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor red = Palette::current().red;
    // A style sheet replaces the native button look, so the disabled state needs its own rule;
    // darker(180) divides the red's brightness by 1.8.
    m_clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                          "padding: 6px 10px; font-weight: 600; }"
                                          "QPushButton:disabled { background: %2; color: rgba(255,255,255,0.6); }")
                               .arg(red.name(), red.darker(180).name()));
    connect(m_clear, &QPushButton::clicked, this, &RecordingClearPopover::clear);
    buttons->addWidget(m_clear, 1);
    column->addLayout(buttons);

    connect(&library, &RecordingLibrary::entriesChanged, this, &RecordingClearPopover::refresh);
    refresh();
}

// Reached both from the selector and from callers. When the index differs, setCurrentIndex() emits
// and calls back in here; by then m_age and the index agree, so the nested call just refreshes and
// the recursion ends.
void RecordingClearPopover::setAge(ClearAge age)
{
    m_age = age;
    const int index = m_ages->findData(int(age));
    if (m_ages->currentIndex() != index)
        m_ages->setCurrentIndex(index);
    refresh();
}

QString RecordingClearPopover::countText() const
{
    return m_count->text();
}

QString RecordingClearPopover::clearText() const
{
    return m_clear->text();
}

bool RecordingClearPopover::canClear() const
{
    return m_clear->isEnabled();
}

void RecordingClearPopover::refresh()
{
    const RecordingLibrary::ClearPreview preview = m_library.clearPreview(ClearAges::cutoff(m_age));
    const QString amount = LibraryText::bytes(preview.bytes);
    m_count->setText(LibraryText::clearCount(preview.count));
    m_bytes->setText(amount);
    m_clear->setText(QStringLiteral("Clear \u00b7 free ") + amount);
    // Goes by the count, not the size, so clips that add up to 0 bytes can still be cleared.
    // canClear() reads this state back.
    m_clear->setEnabled(preview.count > 0);
}

void RecordingClearPopover::clear()
{
    // The list is asked for again at the click instead of being kept from the preview, so it holds
    // what the library counts as clearable now. The panel is dismissed whatever trash() achieved.
    m_library.trash(m_library.clearable(ClearAges::cutoff(m_age)));
    emit dismissed();
}

void RecordingClearPopover::keyPressEvent(QKeyEvent* event)
{
    // Returning without the base class leaves the event accepted, so Escape does not travel on to
    // the parent widget.
    if (event->key() == Qt::Key_Escape) {
        emit dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tavrin
