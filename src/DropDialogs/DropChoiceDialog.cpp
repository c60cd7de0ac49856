/*
 * Lays out and runs the question about a dropped file: a header, two self-painted cards and a
 * footer. A click on a card or a digit key ends in setChoice, which stores the answer and calls
 * updateChoice to repaint the cards and reword the primary button. The answer leaves through
 * chosen() when the primary button is clicked. Each card measures its text with the same helpers
 * for its height and for its painting, so the space the layout grants matches what is drawn.
 */
#include "DropDialogs/DropChoiceDialog.h"

#include "DropDialogs/SheetFooter.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Shell/QuestionPlacement.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// The paddings and the bar height enter both the height sums and the painting, so changing one
// here keeps the two in step.
constexpr int kMargin = 22;
constexpr int kCardPadding = 14;
constexpr int kPicturePadding = 10;
constexpr int kBarHeight = 10;
constexpr double kBarGap = 3;

// Works on its own copy of the colour, so the palette entry passed in stays as it was. The alpha,
// from 0 to 1, replaces the colour's old one instead of multiplying it.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// The lengths matter for an added video alone, whose caption runs from the recording's length to
// the sum: 60 and 30 give the clock texts of 60 and 90. The other texts ignore them, so callers
// may leave them at zero.
DropChoiceDialog::CardText DropChoiceDialog::cardText(
    DropChoice choice, ClipImport::Kind kind, double recordingLength, double clipLength)
{
    const bool video = kind == ClipImport::Kind::video;
    if (choice == DropChoice::add)
        return { video ? QStringLiteral("video.badge.plus") : QStringLiteral("photo.badge.plus"),
            QStringLiteral("Add to this project"),
            video ? QStringLiteral("Plays after the current recording, with the same background and frame.")
                  : QStringLiteral("Placed on the video where you dropped it, from the playhead on."),
            video ? QStringLiteral("Recording %1 → %2")
                        .arg(ClipImport::shortClock(recordingLength),
                            ClipImport::shortClock(recordingLength + clipLength))
                  : QStringLiteral("An image on the video, like any other") };
    return { QStringLiteral("macwindow.badge.plus"), QStringLiteral("Open as a new project"),
        video ? QStringLiteral("Starts a fresh edit with the default settings.")
              : QStringLiteral("Opens it in Screenshots, on a canvas of its own."),
        QStringLiteral("Separate window · this one stays open") };
}

QString DropChoiceDialog::question(const QString& name)
{
    // A single arg() call scans the template and not the inserted name, so a file name containing
    // “%1” is shown unchanged.
    return QStringLiteral("What should we do with “%1”?").arg(name);
}

QStringList DropChoiceDialog::captionLines(const QString& caption, double width)
{
    // Broken at spaces, each line as long as fits; a word longer than the width keeps a line of its own.
    const QFontMetricsF metrics(lookFont(11));
    QStringList lines;
    for (const QString& word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Stays empty for the first word, which the check below then sends to a new line.
        const QString longer = lines.isEmpty() ? QString() : lines.last() + QLatin1Char(' ') + word;
        // The advance is rounded up before comparing: 100.2 counts as 101 and does not fit a width
        // of 100.5, so a line is broken slightly early rather than drawn too wide.
        if (!lines.isEmpty() && std::ceil(metrics.horizontalAdvance(longer)) <= width)
            lines.last() = longer;
        else
            lines.append(word);
    }
    return lines;
}

double DropChoiceDialog::recordingWidth(double barWidth, double recordingLength, double clipLength)
{
    // A bar of 200 with a recording of 30 and a clip of 10 gives 200 * 30 / 40 = 150. With both
    // lengths zero the divisor is 0.01 and the result 0, not a division by zero.
    return barWidth * recordingLength / std::max(recordingLength + clipLength, 0.01);
}

// One answer: symbol tile, key badge, title, detail and a picture of the result; a click only selects it.
class DropChoiceDialog::Card : public QAbstractButton {
public:
    Card(DropChoice choice, QString key, CardText text, double recordingLength, double clipLength, bool video,
        QWidget* parent)
        : QAbstractButton(parent)
        , m_choice(choice)
        , m_key(std::move(key))
        , m_text(std::move(text))
        , m_recordingLength(recordingLength)
        , m_clipLength(clipLength)
        , m_video(video)
    {
        // The title is painted by hand and never set as the button's text, so assistive tools need
        // it given here. It is read from m_text because the parameter has been moved from.
        setAccessibleName(m_text.title);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // Tab skips the cards and a click takes no focus; the keyboard selects them through the
        // dialog's digit shortcuts.
        setFocusPolicy(Qt::NoFocus);
    }

    DropChoice choice() const { return m_choice; }
    // Changes the look alone. The dialog calls it for both cards together, which keeps exactly one
    // of them marked.
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

    QSize sizeHint() const override { return { 240, heightForWidth(240) }; }
    bool hasHeightForWidth() const override { return true; }
    // Adds up the same pieces, in the same order, as paintEvent steps through with y, so a changed
    // gap or font must be changed in both. With a title of 17, a detail of 30 and a picture of 50
    // the sum is 14 + 34 + 8 + 17 + 8 + 30 + 8 + 50 + 14 = 183, which is raised to 200.
    int heightForWidth(int width) const override
    {
        const int inner = width - 2 * kCardPadding;
        const int height = kCardPadding + 34 + 8 + QFontMetrics(lookFont(14, QFont::DemiBold)).height() + 8
            + detailHeight(inner) + 8 + pictureHeight(inner) + kCardPadding;
        return std::max(200, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Palette palette = Palette::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so a disabled card fades as a whole.
        if (!isEnabled())
            painter.setOpacity(0.45);
        // The selected outline is 2 wide and centred on this rectangle's edge, so an inset of 1
        // keeps its outer half inside the widget.
        const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(m_selected ? QPen(palette.accent, 2) : QPen(withAlpha(palette.text, 0.1), 1));
        painter.setBrush(m_selected ? withAlpha(palette.accent, 0.12) : withAlpha(palette.text, 0.05));
        painter.drawRoundedRect(bounds, 12, 12);

        const double inner = width() - 2 * kCardPadding;
        double y = kCardPadding;
        // The symbol's tile and the key badge.
        const QRectF tile(kCardPadding, y, 34, 34);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? palette.accent : withAlpha(palette.text, 0.1));
        painter.drawRoundedRect(tile, 8, 8);
        const QColor symbolColour = m_selected ? QColor(Qt::white) : palette.text;
        const QPixmap symbol = Icons::tinted(m_text.symbol, symbolColour, 18, devicePixelRatioF());
        // The target is in logical units, while symbol.rect() counts the pixmap's own pixels,
        // which differ on a high-density screen.
        painter.drawPixmap(QRectF(tile.center() - QPointF(9, 9), QSizeF(18, 18)), symbol, symbol.rect());
        painter.setFont(lookFont(10, QFont::DemiBold));
        const QFontMetricsF keyMetrics(painter.font());
        // Placed from the right: with a card 252 wide and a key text 7 wide, the left edge is 14 +
        // 224 - 7 - 10 = 221 and the right edge 238, which is the card's width less its padding.
        const QRectF badge(kCardPadding + inner - keyMetrics.horizontalAdvance(m_key) - 10, y,
            keyMetrics.horizontalAdvance(m_key) + 10, keyMetrics.height() + 2);
        painter.setPen(QPen(withAlpha(palette.secondaryText, 0.5), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a unit inwards puts the thin outline on pixel centres at a scale of 1, so it is
        // drawn sharp.
        painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.setPen(palette.secondaryText);
        painter.drawText(badge, Qt::AlignCenter, m_key);
        y += 34 + 8;

        painter.setPen(palette.text);
        painter.setFont(lookFont(14, QFont::DemiBold));
        const int titleHeight = painter.fontMetrics().height();
        painter.drawText(QRectF(kCardPadding, y, inner, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, m_text.title);
        y += titleHeight + 8;
        painter.setPen(palette.secondaryText);
        painter.setFont(lookFont(12));
        const int detail = detailHeight(int(inner));
        painter.drawText(QRectF(kCardPadding, y, inner, detail), Qt::AlignLeft | Qt::TextWordWrap, m_text.detail);
        y += detail + 8;
        paintPicture(painter, QRectF(kCardPadding, y, inner, pictureHeight(int(inner))), palette);
    }

    // The selection is kept in m_selected and set by the dialog, so a click has no state of its
    // own to flip here.
    void nextCheckState() override { }

public:
    // The caption's lines under the picture's bar at the card's width.
    QStringList captionLines() const { return captionLinesFor(width() - 2 * kCardPadding); }

private:
    static int captionHeight() { return QFontMetrics(lookFont(11)).height(); }
    // The caption sits inside the picture's own padding, so its lines are broken at a width
    // smaller than the card's inner one.
    QStringList captionLinesFor(int inner) const
    {
        return DropChoiceDialog::captionLines(m_text.caption, inner - 2 * kPicturePadding);
    }
    // Padding, bar and gap make 20 + 10 + 6 = 36, and each caption line adds its height: two lines
    // of 14 give 64.
    int pictureHeight(int inner) const
    {
        return 2 * kPicturePadding + kBarHeight + 6 + int(captionLinesFor(inner).size()) * captionHeight();
    }
    int detailHeight(int width) const
    {
        // The 1000 is just room to lay the text out in; the height returned is that of the wrapped
        // lines.
        return QFontMetrics(lookFont(12))
            .boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, m_text.detail)
            .height();
    }

    void paintPicture(QPainter& painter, const QRectF& area, const Palette& palette) const
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25));
        painter.drawRoundedRect(area, 8, 8);
        const QRectF bar(area.left() + kPicturePadding, area.top() + kPicturePadding,
            area.width() - 2 * kPicturePadding, kBarHeight);
        const QColor orange = withAlpha(palette.orange, 0.8);
        // A file opened on its own has no recording beside it, so its colour fills the whole bar.
        if (m_choice == DropChoice::openNew) {
            painter.setBrush(orange);
            painter.drawRoundedRect(bar, 3, 3);
        } else {
            const double recording = recordingWidth(bar.width(), m_recordingLength, m_clipLength);
            painter.setBrush(withAlpha(palette.accent, 0.7));
            if (recording > 0)
                painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(recording, kBarHeight)), 3, 3);
            // With a bar of 204, a recording of 30 and a clip of 10 take 153 and 204 - 153 - 3 =
            // 48. A very short clip can vanish: lengths of 300 and 3 leave about -1, and no
            // segment is drawn.
            const double rest = bar.width() - recording - kBarGap;
            // The check on m_video matters when both lengths are zero: the recording's width is
            // then 0, and an image would otherwise get a segment of 201.
            if (m_video && rest > 0) {
                painter.setBrush(orange);
                painter.drawRoundedRect(QRectF(bar.left() + recording + kBarGap, bar.top(), rest, kBarHeight), 3, 3);
            }
        }
        painter.setPen(palette.secondaryText);
        painter.setFont(lookFont(11));
        double lineTop = bar.bottom() + 6;
        for (const QString& line : captionLines()) {
            painter.drawText(
                QRectF(bar.left(), lineTop, bar.width(), captionHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            lineTop += captionHeight();
        }
    }

    DropChoice m_choice;
    QString m_key;
    CardText m_text;
    double m_recordingLength;
    double m_clipLength;
    bool m_video;
    // Kept apart from the button's checked state, which the cards do not use.
    bool m_selected = false;
};

DropChoiceDialog::DropChoiceDialog(PendingDrop drop, double recordingLength, bool canOpenNew, QWidget* parent)
    : QDialog(parent)
    , m_drop(std::move(drop))
{
    setWindowTitle(QStringLiteral("Add or Open"));
    setWindowModality(Qt::WindowModal);
    // It steps aside with its editor for a capture and comes back over it.
    followItsWindow(this);
    setFixedWidth(kWidth);
    // Taken from m_drop, since the parameter was moved from in the initialiser list.
    const ClipImport::Summary& summary = m_drop.summary;
    const bool video = summary.kind == ClipImport::Kind::video;
    // An image adds no time, so the recording fills the whole bar on the first card.
    const double clipLength = video ? summary.duration : 0;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(18);

    // The header: the file's thumbnail (or its kind's symbol), the question and the summary.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* thumbnail = new QLabel(this);
    thumbnail->setFixedSize(84, 48);
    thumbnail->setAlignment(Qt::AlignCenter);
    const Palette palette = Palette::current();
    // Sized in device pixels and then given the ratio, so the painter below works in logical
    // units: at a ratio of 2 the pixmap has 168 by 96 pixels but is drawn on as 84 by 48.
    QPixmap box(QSize(84, 48) * devicePixelRatioF());
    box.setDevicePixelRatio(devicePixelRatioF());
    {
        box.fill(Qt::transparent);
        QPainter painter(&box);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, 84, 48), 7, 7);
        painter.fillPath(shape, withAlpha(palette.text, 0.06));
        // Set before the image is drawn, to cut it to the rounded corners and to trim what
        // overhangs.
        painter.setClipPath(shape);
        if (!summary.thumbnail.isNull()) {
            // Scaled to cover the box, then centred. A square image at a ratio of 1 becomes 84 by
            // 84 and starts at 24 - 42 = -18, so 18 rows are cut off at the top and at the bottom.
            const QImage filled = summary.thumbnail.scaled(
                QSize(84, 48) * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QSizeF size = QSizeF(filled.size()) / devicePixelRatioF();
            painter.drawImage(QRectF(QPointF(42 - size.width() / 2, 24 - size.height() / 2), size), filled);
        } else {
            const QPixmap symbol = Icons::tinted(video ? QStringLiteral("film") : QStringLiteral("photo"),
                palette.secondaryText, 22, devicePixelRatioF());
            painter.drawPixmap(QRectF(31, 13, 22, 22), symbol, symbol.rect());
        }
    }
    thumbnail->setPixmap(box);
    header->addWidget(thumbnail, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* questionLabel = new QLabel(this);
    questionLabel->setObjectName(QStringLiteral("question"));
    questionLabel->setTextFormat(Qt::PlainText); // names the file dropped, as it stands
    questionLabel->setText(question(summary.name));
    questionLabel->setFont(lookFont(17, QFont::Bold));
    questionLabel->setWordWrap(true);
    auto* detailLabel = new QLabel(this);
    detailLabel->setObjectName(QStringLiteral("detail"));
    detailLabel->setTextFormat(Qt::PlainText);
    detailLabel->setText(summary.detail());
    detailLabel->setFont(lookFont(12));
    detailLabel->setStyleSheet(QStringLiteral("color: %1").arg(palette.secondaryText.name()));
    titles->addWidget(questionLabel);
    titles->addWidget(detailLabel);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    m_add = new Card(DropChoice::add, QStringLiteral("1"),
        cardText(DropChoice::add, summary.kind, recordingLength, clipLength), recordingLength, clipLength, video, this);
    m_openNew = new Card(DropChoice::openNew, QStringLiteral("2"), cardText(DropChoice::openNew, summary.kind),
        recordingLength, clipLength, video, this);
    for (Card* card : { m_add, m_openNew }) {
        // The equal stretch shares the row evenly: 560 less two margins of 22 and the gap of 12
        // leaves 504, or 252 a card.
        cards->addWidget(card, 1);
        // The pointer is captured by value, because the loop variable is gone by the time a click
        // arrives.
        connect(card, &QAbstractButton::clicked, this, [this, card] { setChoice(card->choice()); });
    }
    column->addLayout(cards);
    m_openNew->setEnabled(canOpenNew);

    const SheetFooter footer = SheetFooter::add(*this, *column, {}, palette.accent);
    m_cancel = footer.cancel;
    m_primary = footer.primary;
    connect(m_primary, &QPushButton::clicked, this, [this] {
        // Copied first, because accept() runs its own signal handlers, which could change
        // m_choice. chosen() follows accept(), so its receivers find the dialog already hidden.
        const DropChoice choice = m_choice;
        accept();
        emit chosen(choice);
    });

    // The digits select a card without confirming.
    auto* one = new QShortcut(QKeySequence(Qt::Key_1), this);
    connect(one, &QShortcut::activated, this, [this] { setChoice(DropChoice::add); });
    auto* two = new QShortcut(QKeySequence(Qt::Key_2), this);
    connect(two, &QShortcut::activated, this, [this] { setChoice(DropChoice::openNew); });
    // Comes last because it uses both cards and the primary button, whose pointers are unset until
    // created above. It marks the default choice and gives the button its first text.
    updateChoice();
}

QWidget* DropChoiceDialog::card(DropChoice choice) const
{
    return choice == DropChoice::add ? static_cast<QWidget*>(m_add) : m_openNew;
}

void DropChoiceDialog::setChoice(DropChoice choice)
{
    // A disabled card sends no clicks, but the digit shortcuts and other callers get here without
    // it. The request is then ignored and the earlier choice stays.
    if (!card(choice)->isEnabled())
        return;
    m_choice = choice;
    updateChoice();
}

// Brings the cards and the button text into line with m_choice. It must run after each change of
// that member, as nothing else refreshes them.
void DropChoiceDialog::updateChoice()
{
    m_add->setSelected(m_choice == DropChoice::add);
    m_openNew->setSelected(m_choice == DropChoice::openNew);
    m_primary->setText(
        m_choice == DropChoice::add ? QStringLiteral("Add to project ↩") : QStringLiteral("Open as new ↩"));
}

QStringList DropChoiceDialog::shownCaption(DropChoice choice) const
{
    // The lines are broken at the card's present width, so the result can change once the layout
    // has resized the card.
    return (choice == DropChoice::add ? m_add : m_openNew)->captionLines();
}

} // namespace tavrin
