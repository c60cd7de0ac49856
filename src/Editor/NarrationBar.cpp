/*
 * Runs the strip that controls a narration take: part of it is painted by hand (stop disc, clock,
 * label, divider) and the rest is ordinary child widgets in a row. Choices and commands go to the
 * narration object, while the recorder's signals come back to enable or lock the controls and to
 * repaint the clock. The stop disc and Done both finish the take; Escape and the discard button
 * both drop it. The bar keeps a plain pointer to the narration and reads it on each repaint, so
 * the narration must outlive the bar.
 */
#include "Editor/NarrationBar.h"

#include "Controls/Icons.h"
#include "Controls/LevelBars.h"
#include "Controls/Look.h"
#include "Editor/EditorNarration.h"
#include "Export/ClipImport.h"
#include "Support/PlainText.h"
#include "Timeline/TimelinePalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QToolTip>

#include <cmath>

namespace tavrin {

namespace {

// Both the layout's margins and the painted rectangles start from this inset, so the two halves of
// the bar stay aligned.
constexpr int kInset = 10;
constexpr int kSpacing = 10;
constexpr double kRadius = 9;
constexpr int kDividerHeight = 22;

QFont clockFont()
{
    // In a fixed-pitch font the digits share one width, so the clock does not jitter as it counts.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont labelFont()
{
    QFont font;
    font.setPixelSize(9);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// The clock column is as wide as its widest text, so the row does not move as the phase changes.
int clockWidth()
{
    const QFontMetrics clock(clockFont());
    const QFontMetrics label(labelFont());
    // The label "SAVING" is left out because it is shorter than the two measured here; a longer
    // label or clock text has to be added to this list.
    return std::max({ clock.horizontalAdvance(QStringLiteral("00:00")),
        label.horizontalAdvance(QStringLiteral("GET READY")), label.horizontalAdvance(QStringLiteral("RECORDING")) });
}

int leadingWidth()
{
    // Stop disc, gap, clock column, gap and one pixel for the divider. This sum must match
    // stopRect(), clockRect() and the divider in paintEvent(), or the microphone chip would
    // overlap the painted part or drift away from it.
    return NarrationBar::kStopDiameter + kSpacing + clockWidth() + kSpacing + 1;
}

} // namespace

// The microphone chip: the green microphone, the short name and the live levels; a click opens the choice.
class NarrationBar::MicrophoneChip : public QWidget {
public:
    MicrophoneChip(EditorNarration* narration, QWidget* parent)
        : QWidget(parent)
        , m_narration(narration)
        , m_name(new QLabel(this))
        , m_levels(new LevelBars(2, 2, 9, true, this))
    {
        setToolTip(QStringLiteral("Which microphone the take is recorded from"));
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(24);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 6, 2);
        row->setSpacing(6);
        auto* icon = new QLabel(this);
        icon->setPixmap(Icons::tinted(QStringLiteral("mic"), CaptureStyle::green(), 11, devicePixelRatioF()));
        m_name->setTextFormat(Qt::PlainText); // a device's name, as it stands
        QFont font = m_name->font();
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        m_name->setFont(font);
        row->addWidget(icon);
        row->addWidget(m_name);
        row->addWidget(m_levels);
        // The signal is used only as a prompt; the levels themselves are read from the recorder.
        connect(narration->recorder(), &NarrationRecorder::levelsChanged, this,
            [this] { m_levels->setLevels(m_narration->recorder()->levels()); });
        // The name follows the narration's device and not the menu, so a change made elsewhere
        // shows here too.
        connect(narration, &EditorNarration::deviceIDChanged, this, &MicrophoneChip::refresh);
        // The signals report later changes only, so the first name and levels are fetched here.
        refresh();
    }

    void refresh()
    {
        m_name->setText(NarrationBar::microphoneName(m_narration->deviceID(), m_narration->microphones()));
        m_levels->setLevels(m_narration->recorder()->levels());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // follow() disables the chip while recording, so the microphone cannot be switched in the
        // middle of a take.
        if (event->button() != Qt::LeftButton || !isEnabled())
            return;
        QMenu menu(this);
        // No id at all stands for the default microphone, as distinct from picking a listed
        // device.
        menu.addAction(QStringLiteral("Default microphone"), this, [this] { m_narration->setDeviceID(std::nullopt); });
        if (!m_narration->microphones().isEmpty())
            menu.addSeparator();
        // The list is asked for at each press. Every action copies its device's id, because the
        // loop's reference is gone by the time the action runs.
        for (const CaptureDeviceOption& microphone : m_narration->microphones())
            menu.addAction(
                PlainText::title(microphone.name), this, [this, id = microphone.id] { m_narration->setDeviceID(id); });
        // exec() runs its own event loop until the menu closes, which is why the menu can live on
        // the stack. The point given is the chip's lower left corner.
        menu.exec(mapToGlobal(QPoint(0, height())));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(underMouse() && isEnabled() ? CaptureStyle::hoverFill() : CaptureStyle::chipFill());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    EditorNarration* m_narration;
    QLabel* m_name;
    LevelBars* m_levels;
};

NarrationBar::NarrationBar(EditorNarration* narration, QWidget* parent)
    : QWidget(parent)
    , m_narration(narration)
    , m_chip(new MicrophoneChip(narration, this))
    , m_countdown(new QComboBox(this))
    , m_playsVideo(new QCheckBox(QStringLiteral("Play the video"), this))
    , m_discard(new QPushButton(QStringLiteral("Discard take"), this))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
{
    setFixedHeight(kHeight);
    // The bar lies on the timeline's dark material: its labels are light whatever the desktop's scheme.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, TimelinePalette::foreground());
    // setColor() without a group writes the colour to every group, so the disabled shade has to be
    // set after it or it would be overwritten.
    colours.setColor(QPalette::Disabled, QPalette::WindowText, TimelinePalette::tertiary());
    setPalette(colours);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, 0, kInset, 0);
    row->setSpacing(kSpacing);
    // The stop button, the clock and the divider are painted in this room.
    row->addSpacing(leadingWidth());
    row->addWidget(m_chip);

    m_countdown->setAccessibleName(QStringLiteral("Count in"));
    m_countdown->setToolTip(QStringLiteral("A moment before recording starts, so the first word is not a click"));
    // Each item carries its seconds as data, so the setting is matched and stored by value and
    // does not depend on the order of the items.
    for (const auto& [title, seconds] : { std::pair { "No count-in", 0 }, { "3s count-in", 3 }, { "5s count-in", 5 } })
        m_countdown->addItem(QString::fromUtf8(title), seconds);
    // A count-in of 3 selects the second item. A value that is not listed gives index -1, which
    // leaves the box without a selection.
    m_countdown->setCurrentIndex(m_countdown->findData(narration->countdown()));
    connect(m_countdown, &QComboBox::activated, this,
        [this] { m_narration->setCountdown(m_countdown->currentData().toInt()); });
    row->addWidget(m_countdown);

    QFont small = m_playsVideo->font();
    small.setPixelSize(11);
    m_playsVideo->setFont(small);
    m_playsVideo->setToolTip(QStringLiteral("Run the video from the playhead while you talk over it"));
    // Set before the connection below is made, so the initial state is not sent back to the
    // narration as a change.
    m_playsVideo->setChecked(narration->playsVideo());
    connect(m_playsVideo, &QCheckBox::toggled, narration, &EditorNarration::setPlaysVideo);
    row->addWidget(m_playsVideo);
    row->addStretch(1);
    // The stretch above can shrink to nothing in a narrow window; this fixed gap still holds the
    // two buttons away from the checkbox.
    row->addSpacing(8);

    m_discard->setToolTip(QStringLiteral("Throw this take away (esc)"));
    connect(m_discard, &QPushButton::clicked, narration, &EditorNarration::discard);
    row->addWidget(m_discard);
    m_done->setToolTip(QStringLiteral("Stop and put the take on the timeline"));
    m_done->setDefault(true);
    m_done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px;"
                                         " padding: 3px 14px; }")
                              .arg(TimelinePalette::accent().name()));
    connect(m_done, &QPushButton::clicked, narration, &EditorNarration::finish);
    row->addWidget(m_done);

    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With the window context Escape discards the take wherever the focus is in the window, so
    // setEscapeEnabled() is the way to free the key for another use.
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, narration, &EditorNarration::discard);

    NarrationRecorder* recorder = narration->recorder();
    connect(recorder, &NarrationRecorder::phaseChanged, this, &NarrationBar::follow);
    // Elapsed time changes only the painted clock, so a repaint is enough; a phase change goes
    // through follow(), which also updates the controls.
    connect(recorder, &NarrationRecorder::elapsedChanged, this, qOverload<>(&QWidget::update));
    follow();
}

void NarrationBar::setEscapeEnabled(bool enabled)
{
    // Only the key is switched; the discard button keeps working.
    m_escape->setEnabled(enabled);
}

QWidget* NarrationBar::microphoneChip() const
{
    return m_chip;
}

QString NarrationBar::clockText(const NarrationRecorder::Phase& phase, double elapsed)
{
    // During the count-in the clock shows what remains, for example "3…", and in the other phases
    // the time elapsed.
    if (phase.kind == NarrationRecorder::PhaseKind::countingIn)
        return QString::number(phase.remaining) + QStringLiteral("…");
    return ClipImport::shortClock(elapsed);
}

QString NarrationBar::label(const NarrationRecorder::Phase& phase)
{
    switch (phase.kind) {
    case NarrationRecorder::PhaseKind::countingIn:
        return QStringLiteral("GET READY");
    case NarrationRecorder::PhaseKind::finishing:
        return QStringLiteral("SAVING");
    case NarrationRecorder::PhaseKind::recording:
    // Idle shares the recording label, so the column is not left blank before a take starts.
    // Without a default case, compilers can warn when a new phase is not handled.
    case NarrationRecorder::PhaseKind::idle:
        break;
    }
    return QStringLiteral("RECORDING");
}

QString NarrationBar::microphoneName(const std::optional<QString>& id, const QList<CaptureDeviceOption>& microphones)
{
    const std::optional<QString> device = CaptureDevices::name(id, microphones);
    if (!device)
        return QStringLiteral("Default microphone");
    // The bracketed part goes first, so that the ending can be recognised: "Desk Camera (12)"
    // becomes "Desk Camera" and then, with the 7 characters of " Camera" cut, "Desk".
    QString name = device->section(QStringLiteral(" ("), 0, 0);
    if (name.endsWith(QLatin1String(" Camera")))
        name.chop(7);
    // A name such as " (2)" is cut down to nothing, and then the full device name is shown
    // instead.
    return name.isEmpty() ? *device : name;
}

QRectF NarrationBar::stopRect() const
{
    // Painting, the tooltip and the click test all use this rectangle, so moving the disc here
    // moves its hit area with it.
    return QRectF(kInset, (height() - kStopDiameter) / 2.0, kStopDiameter, kStopDiameter);
}

QRectF NarrationBar::clockRect() const
{
    return QRectF(kInset + kStopDiameter + kSpacing, 0, clockWidth(), height());
}

QSize NarrationBar::sizeHint() const
{
    // The width comes from the layout, which already includes the room reserved for the painted
    // part.
    return QSize(QWidget::sizeHint().width(), kHeight);
}

void NarrationBar::follow()
{
    const NarrationRecorder::PhaseKind phase = m_narration->recorder()->phase().kind;
    const bool recording = phase == NarrationRecorder::PhaseKind::recording;
    m_chip->setEnabled(!recording);
    // The count-in is open to change only while idle. The chip and the checkbox lock only while
    // recording, so they stay usable during the count-in and while the take is being saved.
    m_countdown->setEnabled(phase == NarrationRecorder::PhaseKind::idle);
    m_playsVideo->setEnabled(!recording);
    update();
}

void NarrationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = CaptureStyle::red();
    QColor fill = red;
    fill.setAlphaF(0.10);
    QColor border = red;
    border.setAlphaF(0.55);
    // Half a pixel of inset puts the one-pixel border fully inside the widget and on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, kRadius, kRadius);

    const QRectF stop = stopRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(stop);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0, 0, 9, 9).translated(stop.center() - QPointF(4.5, 4.5)), 2, 2);

    const NarrationRecorder* recorder = m_narration->recorder();
    const QRectF clock = clockRect();
    const QFontMetrics clockMetrics(clockFont());
    const QFontMetrics labelMetrics(labelFont());
    // Clock and label are centred as one block: in a bar 50 high with lines of 16 and 12, the
    // clock starts at 11 and the label at 27.
    const double top = (height() - clockMetrics.height() - labelMetrics.height()) / 2.0;
    painter.setFont(clockFont());
    painter.setPen(TimelinePalette::foreground());
    painter.drawText(QRectF(clock.left(), top, clock.width(), clockMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        clockText(recorder->phase(), recorder->elapsed()));
    painter.setFont(labelFont());
    painter.setPen(red);
    painter.drawText(QRectF(clock.left(), top + clockMetrics.height(), clock.width(), labelMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, label(recorder->phase()));

    painter.setPen(QPen(TimelinePalette::quaternary(), 1));
    // The half pixel is the middle of the one-pixel column that leadingWidth() keeps for the
    // divider, so the line stays sharp.
    const double x = clock.right() + kSpacing + 0.5;
    painter.drawLine(QPointF(x, (height() - kDividerHeight) / 2.0), QPointF(x, (height() + kDividerHeight) / 2.0));
}

bool NarrationBar::onStop(QPointF point) const
{
    const QPointF offset = point - stopRect().center();
    // The distance from the centre is compared with the radius, so the corners of the square
    // around the disc do not count as the button.
    return std::hypot(offset.x(), offset.y()) <= kStopDiameter / 2.0;
}

bool NarrationBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (onStop(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Stop recording"), this);
        else
            QToolTip::hideText();
        // The disc is painted and has no widget of its own to carry a tooltip, so the event is
        // answered here and does not reach the base class.
        return true;
    }
    return QWidget::event(event);
}

void NarrationBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onStop(event->position())) {
        // The take ends on the press, not on the release. Other presses go to the base class.
        m_narration->finish();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace tavrin
