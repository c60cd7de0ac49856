/*
 * Builds two translucent panels from labels and buttons in one dark look, each painting its own
 * rounded ground behind its child widgets. Button clicks leave the panels as signals of their own,
 * and what may be pressed or shown is set from outside. They are sized differently: the empty
 * state only works out a size for the room it is given and leaves the resizing to the caller,
 * while the crop bar resizes itself whenever its content is set.
 */
#include "ScreenshotWindow/StagePanels.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    // QLabel draws its text in the WindowText role. The change is made on a copy of the palette,
    // so it has no effect until it is set back.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Buttons in the stage's dark look: a light translucent face, or the accent for the prominent one.
QPushButton* button(const QString& title, bool prominent, double fontSize, QWidget* parent)
{
    auto* result = new QPushButton(title, parent);
    result->setFont(lookFont(fontSize));
    // Without a cursor of its own a child widget shows its parent's, whatever that is over the
    // stage.
    result->setCursor(Qt::ArrowCursor);
    const QColor fill = prominent ? Palette::dark_().accent : CaptureStyle::hoverFill();
    // The colours are written with their alpha, as a plain name() would drop it and turn the
    // translucent faces opaque. The disabled rule comes last so that it wins over the hover rule
    // when the pointer is on a disabled button.
    result->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px; padding: 3px 10px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { color: %4; background: %5; }")
            .arg(CaptureStyle::primary().name(QColor::HexArgb), fill.name(QColor::HexArgb),
                fill.lighter(125).name(QColor::HexArgb), CaptureStyle::tertiary().name(QColor::HexArgb),
                CaptureStyle::chipFill().name(QColor::HexArgb)));
    return result;
}

} // namespace

StageEmptyState::StageEmptyState(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(12);

    auto* symbol = new QLabel(this);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(
        Icons::tinted(QStringLiteral("photo.on.rectangle.angled"), CaptureStyle::white(0.85), 40, devicePixelRatioF()));
    stack->addWidget(symbol);
    m_lines[0] = textLabel(
        QStringLiteral("Paste a screenshot, or drop images here"), lookFont(15, QFont::DemiBold), Qt::white, this);
    m_lines[1] = textLabel(QStringLiteral("Everything you add is kept in the library, so you can come back to it."),
        lookFont(12), CaptureStyle::white(0.7), this);
    for (QLabel* line : m_lines)
        stack->addWidget(line);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_capture = button(QStringLiteral("Capture Area"), false, 13, this);
    m_paste = button(QStringLiteral("Paste"), false, 13, this);
    m_choose = button(QStringLiteral("Choose Images…"), false, 13, this);
    buttons->addStretch(1);
    for (QPushButton* b : { m_capture, m_paste, m_choose })
        buttons->addWidget(b);
    buttons->addStretch(1);
    stack->addSpacing(4);
    stack->addLayout(buttons);

    connect(m_capture, &QPushButton::clicked, this, &StageEmptyState::captureArea);
    connect(m_paste, &QPushButton::clicked, this, &StageEmptyState::paste);
    connect(m_choose, &QPushButton::clicked, this, &StageEmptyState::chooseImages);
}

// Leaves the lines wrapped or whole to match the size it returns, so the panel should be given
// that size, and asked again when the room changes.
QSize StageEmptyState::fitWithin(int most)
{
    // Laid out with the lines whole first and measured; only where that is wider than the room do they wrap.
    const auto wrap = [this](bool wraps) {
        for (QLabel* line : m_lines)
            line->setWordWrap(wraps);
        // Drops the layout's cached sizes, so that the next measurement sees the new wrapping.
        layout()->invalidate();
    };
    // An earlier call may have left the lines wrapped; measured like that, they would not go back
    // to one line in a wider stage.
    wrap(false);
    const QSize whole = sizeHint();
    if (whole.width() <= most)
        return whole;
    wrap(true);
    // With 200 to fit in and a row of buttons that needs 320, the panel is 320 wide and sticks out
    // of the room rather than squeezing the buttons.
    const int width = std::max(most, layout()->minimumSize().width());
    return { width, heightForWidth(width) };
}

void StageEmptyState::setCaptureEnabled(bool enabled)
{
    m_capture->setEnabled(enabled);
}

void StageEmptyState::setPasteEnabled(bool enabled)
{
    m_paste->setEnabled(enabled);
}

void StageEmptyState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CaptureStyle::black(0.35));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

StageCropBar::StageCropBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    m_label = textLabel(QString(), lookFont(12, QFont::Medium), Qt::white, this);
    m_reset = button(QStringLiteral("Reset"), false, 11, this);
    m_done = button(QStringLiteral("Done"), true, 11, this);
    row->addWidget(m_label);
    row->addWidget(m_reset);
    row->addWidget(m_done);
    connect(m_reset, &QPushButton::clicked, this, &StageCropBar::reset);
    connect(m_done, &QPushButton::clicked, this, &StageCropBar::done);
}

// A hidden Reset takes no room in the row, so the size is adjusted last, once text and visibility
// are settled. The top-left corner stays where it is, so a caller that centres the bar has to
// place it again afterwards.
void StageCropBar::present(const QString& label, bool canReset)
{
    m_label->setText(label);
    m_reset->setVisible(canReset);
    adjustSize();
}

void StageCropBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CaptureStyle::black(0.70));
    const QRectF bar(rect());
    painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
}

} // namespace tavrin
