/*
 * Builds the row of controls above the timeline lanes and keeps it in step with the model. Buttons
 * and shortcut keys call the model, whose signals come back to refresh(), which reads the state
 * again rather than tracking it here. Movement of the playhead takes a shorter path that updates
 * the time and measures the row again only when the speed title changes. Titles shrink to a
 * compact form when the lanes ask for it or the full row is too wide, and this is decided anew on
 * each refresh and resize.
 */
#include "Timeline/TimelineToolbar.h"

#include "Playback/PreviewController.h"
#include "Project/ClipSegment.h"
#include "Support/NumberText.h"
#include "Timeline/AudioMenu.h"
#include "Timeline/ShortcutButton.h"
#include "Timeline/TimelineFonts.h"
#include "Timeline/TimelineLanes.h"
#include "Timeline/TimelineModel.h"
#include "Timeline/TimelinePalette.h"
#include "Timeline/TimelineSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>

namespace tavrin {

namespace {

// Hides a menu button's arrow.
constexpr const char* kNoIndicator = "QToolButton::menu-indicator { image: none; width: 0; }";

// Writes a colour as style sheet text, with the alpha as a fraction to three decimals: white at
// 0.126 becomes "rgba(255, 255, 255, 0.126)".
QString rgba(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

// The toolbar's own button states, so that no button takes the desktop style's panel (light, under white
// symbols and titles) when the pointer is over it, it is pressed or its menu is open: no fill at rest, the
// lane's quaternary fill under the pointer, a stronger one pressed or open. The symbols and titles keep their
// colours.
QString buttonStates()
{
    // withAlpha() multiplies the opacity a colour already has. From the quaternary 0.18 the
    // pointer's fill gets 0.18 × 0.7 = 0.126 and the pressed one 0.18 × 1.3 = 0.234.
    const QColor hover = TimelinePalette::withAlpha(TimelinePalette::quaternary(), 0.7);
    const QColor down = TimelinePalette::withAlpha(TimelinePalette::quaternary(), 1.3);
    return QStringLiteral("QToolButton { border: none; border-radius: 5px; background: transparent; padding: 2px 3px; }"
                          "QToolButton:hover { background: %1; }"
                          "QToolButton:pressed, QToolButton:open, QToolButton:checked { background: %2; }"
                          "QToolButton:disabled { background: transparent; }")
        .arg(rgba(hover), rgba(down));
}

// The transport's capsule behind its buttons and time.
class TransportGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TimelinePalette::withAlpha(TimelinePalette::quaternary(), 0.45));
        // A corner radius of half the height makes both ends full half circles, whatever height
        // the layout gives.
        const QRectF box(rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), TimelinePalette::quaternary()); }
};

// Labels draw their text with WindowText and tool buttons with ButtonText, so setting these roles
// together lets one helper serve both. The palette is a copy of the widget's own, which keeps its
// other roles.
void setForeground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// An icon-only button: with no title to read out, its help text doubles as the accessible name.
// Tab can reach it, but a click does not move the keyboard focus to it.
QToolButton* plainButton(QWidget* parent, const QString& symbol, int side, const QString& help)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(side, side));
    button->setIcon(TimelineSymbols::icon(symbol, side, parent->devicePixelRatioF(), TimelinePalette::foreground()));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// A borderless button of symbol and title in one colour.
QToolButton* labelButton(QWidget* parent, const QString& symbol, int side, double fontSize, const QColor& colour)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(side, side));
    button->setIcon(TimelineSymbols::icon(symbol, side, parent->devicePixelRatioF(), colour));
    button->setFont(TimelineFonts::sized(*parent, fontSize, QFont::Normal));
    setForeground(button, colour);
    return button;
}

// A count shown as symbol and text, taking no input.
QToolButton* countLabel(QWidget* parent, const QString& symbol)
{
    QToolButton* label = labelButton(parent, symbol, 11, 10, TimelinePalette::secondary());
    label->setFocusPolicy(Qt::NoFocus);
    // Mouse events pass through, so the hover and pressed fills of the toolbar's style sheet do
    // not appear on a mere count.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QString TimelineToolbar::timeText(double current, double duration)
{
    return NumberText::timecode(current) + QStringLiteral(" / ") + NumberText::timecode(duration);
}

// Zero or one clip gives an empty text, which refresh() takes as the sign to hide the label; two
// give "2 clips".
QString TimelineToolbar::clipCountText(int clips)
{
    return clips < 2 ? QString() : QStringLiteral("%1 clips").arg(clips);
}

// One gives "1 zoom" and three give "3 zooms"; zero gives an empty text, and refresh() then hides
// the label.
QString TimelineToolbar::zoomCountText(int zooms)
{
    if (zooms <= 0)
        return {};
    return QStringLiteral("%1 zoom%2").arg(zooms).arg(zooms == 1 ? QString() : QStringLiteral("s"));
}

QString TimelineToolbar::deleteTitle(bool deletesRecording)
{
    return deletesRecording ? QStringLiteral("Delete recording") : QStringLiteral("Delete");
}

QString TimelineToolbar::deleteHelp(bool deletesRecording)
{
    return deletesRecording
        ? QStringLiteral("Delete the recording, with its zooms, annotations and subtitles (Backspace)")
        : QStringLiteral("Remove the selected clip, annotation or zoom (Backspace)");
}

QString TimelineToolbar::playHelp(bool playing)
{
    return playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)");
}

// The model and the lanes are kept as plain pointers and read on every refresh and resize, so both
// must outlive the toolbar.
TimelineToolbar::TimelineToolbar(TimelineModel* model, TimelineLanes* lanes, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_lanes(lanes)
{
    // Set on the toolbar itself, the sheet reaches every tool button below it, including those
    // inside the transport group.
    setStyleSheet(buttonStates());
    auto* transport = new TransportGroup(this);
    m_play = plainButton(transport, QStringLiteral("play.fill"), 13, playHelp(false));
    m_play->setFixedSize(28, 24);
    m_back = plainButton(transport, QStringLiteral("backward.frame.fill"), 11, QStringLiteral("Back one frame"));
    m_forward = plainButton(transport, QStringLiteral("forward.frame.fill"), 11, QStringLiteral("Forward one frame"));
    m_time = new QLabel(transport);
    m_time->setFont(TimelineFonts::sized(*this, 12, QFont::Normal, true));
    m_time->setContentsMargins(6, 0, 8, 0);
    setForeground(m_time, TimelinePalette::secondary());
    auto* transportRow = new QHBoxLayout(transport);
    transportRow->setContentsMargins(3, 2, 3, 2);
    transportRow->setSpacing(2);
    transportRow->addWidget(m_play);
    transportRow->addWidget(m_back);
    transportRow->addWidget(m_forward);
    transportRow->addWidget(m_time);

    m_split = new ShortcutButton(QStringLiteral("scissors"), QStringLiteral("Split"), QStringLiteral("S"), this);
    m_split->setToolTip(QStringLiteral("Split the clip at the playhead (S)"));
    m_split->setAccessibleName(m_split->toolTip());

    m_speed
        = labelButton(this, QStringLiteral("gauge.with.dots.needle.67percent"), 12, 11, TimelinePalette::foreground());
    // A click opens the menu at once; the button has no action of its own.
    m_speed->setPopupMode(QToolButton::InstantPopup);
    // The menu's indicator is hidden: the title says what it is.
    m_speed->setStyleSheet(QString::fromLatin1(kNoIndicator));
    // setMenu() does not take ownership, so the button is made the menu's parent. The actions pass
    // a rate without a clip index, which leaves the model to choose its speedTarget() at the
    // moment of the click.
    auto* speeds = new QMenu(m_speed);
    for (const double rate : ClipSegment::speedChoices)
        speeds->addAction(TimelineLayout::speedTitle(rate), this, [this, rate] { m_model->setSpeed(rate); });
    m_speed->setMenu(speeds);

    m_audio = labelButton(this, QStringLiteral("waveform"), 12, 11, TimelinePalette::foreground());
    m_audio->setText(QStringLiteral("Audio"));
    m_audio->setPopupMode(QToolButton::InstantPopup);
    m_audio->setToolTip(AudioMenu::help());
    m_audio->setAccessibleName(AudioMenu::help());
    m_audioMenu = new AudioMenu(model, m_audio);
    m_audio->setMenu(m_audioMenu);

    m_delete = new ShortcutButton(QStringLiteral("trash"), deleteTitle(false), QStringLiteral("Backspace"), this);
    m_delete->setCompactKey(QStringLiteral("\u232B"));

    m_fit = labelButton(this, QStringLiteral("arrow.left.and.right"), 12, 11, TimelinePalette::foreground());
    m_fit->setText(QStringLiteral("Fit"));
    m_fit->setToolTip(QStringLiteral("Show the whole recording again (pinch to zoom)"));
    m_clips = countLabel(this, QStringLiteral("square.stack"));
    m_zooms = countLabel(this, QStringLiteral("sparkles"));

    setFixedHeight(kHeight);
    // Only the compact row's width is asked for (refreshCompact()); the toolbar takes the width it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(transport, 0, Qt::AlignVCenter);
    row->addWidget(new Divider(this), 0, Qt::AlignVCenter);
    row->addWidget(m_split, 0, Qt::AlignVCenter);
    row->addWidget(m_speed, 0, Qt::AlignVCenter);
    row->addWidget(m_audio, 0, Qt::AlignVCenter);
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    // This gap remains when the stretch after it has shrunk to nothing; with room to spare, the
    // stretch pushes Fit and the counts to the right end.
    row->addSpacing(8);
    row->addStretch(1);
    row->addWidget(m_fit, 0, Qt::AlignVCenter);
    row->addWidget(m_clips, 0, Qt::AlignVCenter);
    row->addWidget(m_zooms, 0, Qt::AlignVCenter);

    connect(m_play, &QToolButton::clicked, model, &TimelineModel::togglePlayback);
    // The model is the context object, so the connection ends with the model whose pointer the
    // lambda holds.
    connect(m_back, &QToolButton::clicked, model, [model] { model->stepFrames(-1); });
    connect(m_forward, &QToolButton::clicked, model, [model] { model->stepFrames(1); });
    connect(m_split, &ShortcutButton::clicked, model, &TimelineModel::split);
    connect(m_delete, &ShortcutButton::clicked, model, &TimelineModel::deleteSelection);
    connect(m_delete, &ShortcutButton::hovered, model, &TimelineModel::setDeleteHovered);
    // Fit's own visibility is not touched here: the viewport's zoomChanged signal leads to
    // refresh(), which shows the button only above a zoom of 1.
    connect(m_fit, &QToolButton::clicked, this, [this] { m_lanes->viewport().fit(); });

    // The keys act within the editor's window; a text field that takes a key (typing "s") keeps it.
    const auto key = [this](auto action) {
        // The shortcut starts without a key; refreshKeys() assigns it. With auto-repeat off,
        // holding Space toggles playback once instead of flickering between play and pause.
        auto* shortcut = new QShortcut(this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    m_playKey = key([this] { m_model->togglePlayback(); });
    m_splitKey = key([this] { m_model->split(); });
    // Backspace and Delete do the same but need a shortcut each. Disabling the Delete button does
    // not stop these keys, so they ask canDelete() themselves when pressed.
    m_backspaceKey = key([this] {
        if (m_model->canDelete())
            m_model->deleteSelection();
    });
    m_deleteKey = key([this] {
        if (m_model->canDelete())
            m_model->deleteSelection();
    });

    connect(model, &TimelineModel::editsChanged, this, &TimelineToolbar::refresh);
    connect(model, &TimelineModel::selectionChanged, this, &TimelineToolbar::refresh);
    connect(model, &TimelineModel::zoomSegmentsChanged, this, &TimelineToolbar::refresh);
    connect(model, &TimelineModel::shortcutsActiveChanged, this, &TimelineToolbar::refreshKeys);
    connect(&lanes->viewport(), &TimelineViewport::zoomChanged, this, &TimelineToolbar::refresh);
    connect(lanes, &TimelineLanes::compactToolbarChanged, this, &TimelineToolbar::refresh);
    // The model may have no preview; the transport then simply gets no updates from one.
    if (PreviewController* controller = model->controller()) {
        // The title is compared in the mode applied last. Comparing with the other mode's title
        // would find a difference on every tick and measure the whole row each time.
        connect(controller, &PreviewController::currentTimeChanged, this, [this] {
            refreshTime();
            // The speed menu shows the clip under the playhead when none is selected; a longer title may no
            // longer fit.
            if (m_speed->text() != m_model->speedMenuTitle(m_compact))
                refreshCompact();
        });
        connect(controller, &PreviewController::durationChanged, this, &TimelineToolbar::refreshTime);
        connect(controller, &PreviewController::isPlayingChanged, this, &TimelineToolbar::refresh);
    }
    // Both calls come last because they touch the widgets and shortcuts created above, and they
    // bring them to the model's present state before any signal arrives.
    refresh();
    refreshKeys();
}

void TimelineToolbar::refreshTime()
{
    // The model holds the preview through a QPointer, which becomes null when the preview is
    // destroyed, so it is tested on every call and not only at construction.
    m_time->setText(timeText(m_model->currentTime(), m_model->controller() ? m_model->controller()->duration() : 0));
}

void TimelineToolbar::refresh()
{
    const bool playing = m_model->isPlaying();
    // The icon is requested at the widget's present pixel ratio; TimelineSymbols keeps the drawn
    // pixmaps, so repeated refreshes do not render it again.
    m_play->setIcon(TimelineSymbols::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 13,
        devicePixelRatioF(), TimelinePalette::foreground()));
    m_play->setToolTip(playHelp(playing));
    m_play->setAccessibleName(m_play->toolTip());
    refreshTime();

    refreshCompact();
    const bool recording = m_model->deletesRecording();
    m_delete->setEnabled(m_model->canDelete());
    m_delete->setTitle(deleteTitle(recording));
    m_delete->setToolTip(deleteHelp(recording));
    m_delete->setAccessibleName(m_delete->toolTip());

    m_speed->setToolTip(m_model->speedMenuHelp());
    m_speed->setEnabled(m_model->speedMenuEnabled());

    // At a zoom of 1 or less there is nothing to fit, so the button leaves the row.
    m_fit->setVisible(m_lanes->viewport().zoom() > 1);
    const QString clips = clipCountText(int(m_model->edits().cuts.segments.size()));
    m_clips->setText(clips);
    m_clips->setVisible(!clips.isEmpty());
    const QString zooms = zoomCountText(int(m_model->zoomSegments().size()));
    m_zooms->setText(zooms);
    m_zooms->setVisible(!zooms.isEmpty());
}

// Puts every title that has a short form into the given mode. It only changes the widgets and does
// not record the mode, since refreshCompact() also calls it just to measure.
void TimelineToolbar::applyCompact(bool compact)
{
    m_audio->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    const QString audioStyle = compact ? QString::fromLatin1(kNoIndicator) : QString();
    // Setting a style sheet makes Qt style the widget again even when the text is the same, and
    // this runs several times per refresh, so an unchanged sheet is skipped.
    if (m_audio->styleSheet() != audioStyle)
        m_audio->setStyleSheet(audioStyle);
    m_split->setCompact(compact);
    m_delete->setCompact(compact);
    m_speed->setText(m_model->speedMenuTitle(compact));
}

void TimelineToolbar::refreshCompact()
{
    // Compact below the lanes' compact width, and also wherever the full row does not fit the toolbar (the
    // lanes are narrower than the row, as with the library open). The row is laid out both ways and measured
    // (nothing is painted in between); the toolbar asks for no more than the compact row, so that a narrower
    // editor gets the compact row rather than a row cut off at its end.
    const auto rowWidth = [this](bool compact) {
        applyCompact(compact);
        // The layout caches its sizes; without this the second measurement could return the width
        // of the first mode.
        layout()->invalidate();
        return layout()->minimumSize().width();
    };
    // The compact width is needed in either case, as the minimum set below. The full row is
    // measured only when the lanes do not already ask for compact: a full row of 640 in a toolbar
    // 600 wide gives compact, one of 560 stays full.
    const int compactWidth = rowWidth(true);
    const bool compact = m_lanes->compactToolbar() || rowWidth(false) > width();
    // Measuring leaves the row in whichever mode was tried last, so the chosen one has to be
    // applied again.
    applyCompact(compact);
    m_compact = compact;
    // The compact width does not depend on the toolbar's current width, so a resize caused by this
    // minimum comes back through resizeEvent() to the same value and settles.
    setMinimumWidth(compactWidth);
}

void TimelineToolbar::resizeEvent(QResizeEvent* event)
{
    // width() already gives the new size here, so the choice of mode is made against the width
    // just received.
    QWidget::resizeEvent(event);
    refreshCompact();
}

// Runs once at construction and again whenever the model's shortcutsActive() changes; the four
// keys are given or taken away together.
void TimelineToolbar::refreshKeys()
{
    // A key whose condition is false is cleared, not just disabled: a disabled shortcut still claims its key
    // from a focused text field.
    const bool active = m_model->shortcutsActive();
    const auto set
        = [active](QShortcut* shortcut, Qt::Key key) { shortcut->setKey(active ? QKeySequence(key) : QKeySequence()); };
    set(m_playKey, Qt::Key_Space);
    set(m_splitKey, Qt::Key_S);
    set(m_backspaceKey, Qt::Key_Backspace);
    set(m_deleteKey, Qt::Key_Delete);
}

} // namespace tavrin
