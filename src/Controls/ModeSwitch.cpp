/*
 * Shows two mode segments, with an optional library button before them, and slides a highlight to
 * the segment that is picked. A click or shortcut goes to select(), which moves the highlight at
 * once and leaves the real switch to a timer that calls m_perform. A second timer, started just
 * before that call, clears the highlight again. The segments paint only their symbol and text, and
 * the switch paints the capsule beneath them; both ask shownMode(), so they agree. follow()
 * refreshes tooltips, the library icon and the painting after a change of state.
 */
#include "Controls/ModeSwitch.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/Spring.h"
#include "Project/OneShotTimer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>

namespace tavrin {

namespace {

constexpr int kHeight = 32;
constexpr int kMargin = 3;
constexpr int kSlideMilliseconds = 300; // the slide's spring has settled to within 0.1 % by then

// What a segment shows and the key it answers to. The shortcut text is only displayed while key is
// what gets bound, so the two must be changed together.
struct ModeLook {
    const char* title;
    const char* symbol;
    const char* shortcut;
    Qt::Key key;
};

ModeLook lookOf(WorkspaceMode mode)
{
    return mode == WorkspaceMode::recordings ? ModeLook { "Recordings", "film", "Ctrl+1", Qt::Key_1 }
                                             : ModeLook { "Screenshots", "photo", "Ctrl+2", Qt::Key_2 };
}

// The symbol drawn in one colour at size × size points.
QPixmap tinted(const char* symbol, int size, const QColor& colour, qreal pixelRatio)
{
    const QPixmap shape = Icons::icon(QString::fromLatin1(symbol)).pixmap(QSize(size, size), pixelRatio);
    QPixmap tinted(shape.size());
    // Carries the ratio over so that the pixmap is painted at size points, not at its larger count
    // of device pixels.
    tinted.setDevicePixelRatio(shape.devicePixelRatio());
    tinted.fill(Qt::transparent);
    QPainter tint(&tinted);
    tint.drawPixmap(0, 0, shape);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill below recolours
    // the symbol and leaves its surroundings transparent.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted.rect(), colour);
    return tinted;
}

// One segment: the mode's symbol and title in 13-point semibold, then its shortcut in 11 points in the text colour
// at 36 %; in the text colour while its mode is the shown one, else in the secondary colour.
class Segment : public QAbstractButton {
public:
    Segment(WorkspaceMode mode, const ModeSwitch* owner, QWidget* parent)
        : QAbstractButton(parent)
        , m_mode(mode)
        , m_owner(owner)
    {
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(26);
        setAccessibleName(QString::fromLatin1(lookOf(mode).title));
    }

    QSize sizeHint() const override
    {
        const ModeLook look = lookOf(m_mode);
        // Left margin 12, symbol 14, gap 6, title, gap 6, shortcut, right margin 12. paintEvent()
        // steps through the same offsets, so a change here must be made there too, or the text
        // gets cut off.
        const int width = 12 + 14 + 6 + QFontMetrics(titleFont()).horizontalAdvance(QString::fromLatin1(look.title))
            + 6 + QFontMetrics(shortcutFont()).horizontalAdvance(QString::fromLatin1(look.shortcut)) + 12;
        return { width, 26 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ModeLook look = lookOf(m_mode);
        const Palette palette = Palette::current();
        // Asked from the owner at each paint, so a segment holds no state of its own that could
        // disagree with the highlight. It must be updated whenever the shown mode changes.
        const QColor colour = m_owner->shownMode() == m_mode ? palette.text : palette.secondaryText;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        int x = 12;
        painter.drawPixmap(x, (height() - 14) / 2, tinted(look.symbol, 14, colour, devicePixelRatioF()));
        x += 14 + 6;
        painter.setFont(titleFont());
        painter.setPen(colour);
        const QString title = QString::fromLatin1(look.title);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        x += QFontMetrics(titleFont()).horizontalAdvance(title) + 6;
        painter.setFont(shortcutFont());
        QColor tertiary = palette.text;
        tertiary.setAlphaF(0.36);
        painter.setPen(tertiary);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
            QString::fromLatin1(look.shortcut));
    }

private:
    static QFont titleFont() { return lookFont(13, QFont::DemiBold); }
    static QFont shortcutFont() { return lookFont(11, QFont::Medium); }

    WorkspaceMode m_mode;
    const ModeSwitch* m_owner;
};

} // namespace

ModeSwitch::ModeSwitch(WorkspaceMode current, bool library, std::function<void(WorkspaceMode)> perform,
    QWidget* parent, std::function<std::unique_ptr<OneShotTimer>()> makeTimer)
    : QWidget(parent)
    , m_current(current)
    , m_perform(std::move(perform))
{
    // A caller may pass its own timer factory; without one both timers come from
    // OneShotTimer::make().
    if (!makeTimer)
        makeTimer = [] { return OneShotTimer::make(); };
    m_switchTimer = makeTimer();
    m_clearTimer = makeTimer();
    // Time runs evenly through the slide; the spring turns it into the highlight's position as it paints.
    m_slide = new QVariantAnimation(this);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(kSlideMilliseconds);
    connect(m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));

    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(2);
    if (library) {
        m_library = new QToolButton(this);
        m_library->setIconSize(QSize(16, 16));
        m_library->setFixedSize(32, 26);
        m_library->setAutoRaise(true);
        m_library->setFocusPolicy(Qt::NoFocus);
        m_library->setAccessibleName(QStringLiteral("Library"));
        connect(m_library, &QToolButton::clicked, this, [this] {
            // The state changes first, so the signal carries the new one and the icon already
            // matches it.
            setLibraryShown(!m_libraryShown);
            emit libraryToggled(m_libraryShown);
        });
        row->addWidget(m_library);
        auto* line = new QWidget(this);
        line->setFixedSize(1, 16);
        line->setAutoFillBackground(true);
        QPalette hairline = line->palette();
        hairline.setColor(QPalette::Window, Palette::current().separator);
        line->setPalette(hairline);
        row->addSpacing(3);
        row->addWidget(line, 0, Qt::AlignVCenter);
        row->addSpacing(3);
    }
    for (const WorkspaceMode mode : { WorkspaceMode::recordings, WorkspaceMode::screenshots }) {
        auto* segment = new Segment(mode, this, this);
        // Stored under the mode's integer value, the index that segment() and follow() use.
        m_segments[int(mode)] = segment;
        connect(segment, &QAbstractButton::clicked, this, [this, mode] { select(mode); });
        // The shortcut works anywhere in the window that shows the switch.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | lookOf(mode).key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, mode] { select(mode); });
        row->addWidget(segment);
    }
    // Must come after the loop, since it uses both segment pointers.
    follow();
}

ModeSwitch::~ModeSwitch() = default;

QAbstractButton* ModeSwitch::segment(WorkspaceMode mode) const
{
    return m_segments[int(mode)];
}

void ModeSwitch::select(WorkspaceMode mode)
{
    // m_highlighted stays set from a press until the clear timer fires, so further clicks and
    // shortcuts are dropped meanwhile and m_perform runs once for a press.
    if (mode == m_current || m_highlighted)
        return;
    // Taken before m_highlighted changes, because highlightRect() would otherwise start from the
    // new state and not from where the capsule is now.
    m_slideFrom = highlightRect();
    m_highlighted = mode;
    // A slide still running is stopped so that start() begins again from time 0.
    m_slide->stop();
    m_slide->start();
    update();
    for (QAbstractButton* segment : m_segments)
        segment->update();
    m_switchTimer->start(kSwitchDelay, [this, mode] {
        // Started first: the switch may close the window that shows this control, and the timer goes with it.
        m_clearTimer->start(kClearDelay, [this] {
            // Without a highlighted mode highlightRect() returns the segment's plain geometry, and
            // select() accepts a press again.
            m_highlighted.reset();
            follow();
        });
        // Last in the lambda, as the control may be gone when it returns; nothing may use a member
        // after it.
        m_perform(mode);
    });
}

QRectF ModeSwitch::highlightRect() const
{
    // Read from the segment's geometry at each call, so the capsule follows the layout when the
    // switch is resized.
    const QRectF target(segment(shownMode())->geometry());
    if (m_slide->state() != QAbstractAnimation::Running || !m_highlighted)
        return target;
    // The animation counts in milliseconds and the spring is given seconds, so 150 becomes 0.15.
    // The result is used as the share of the way covered.
    const double t = springPosition(m_slide->currentTime() / 1000.0, kSlideResponse, kSlideDamping);
    // From x = 3 to x = 133 with t = 0.5 this gives 68; the width is mixed the same way, so the
    // capsule also grows or shrinks between segments of unequal width.
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return { mix(m_slideFrom.x(), target.x()), mix(m_slideFrom.y(), target.y()),
        mix(m_slideFrom.width(), target.width()), mix(m_slideFrom.height(), target.height()) };
}

void ModeSwitch::setLibraryShown(bool shown)
{
    // No signal is emitted here, only from the button's click handler, so a window can set the
    // state without being called back.
    m_libraryShown = shown;
    follow();
}

void ModeSwitch::follow()
{
    if (m_library) {
        const Palette palette = Palette::current();
        // The colour is fixed in the pixmap when it is made, so the button shows a new state only
        // once follow() has run.
        m_library->setIcon(QIcon(tinted("sidebar.left", 16, m_libraryShown ? palette.text : palette.secondaryText,
            m_library->devicePixelRatioF())));
        m_library->setToolTip(m_libraryShown ? QStringLiteral("Hide the library") : QStringLiteral("Show the library"));
    }
    for (const WorkspaceMode mode : { WorkspaceMode::recordings, WorkspaceMode::screenshots }) {
        const ModeLook look = lookOf(mode);
        const QString title = QString::fromLatin1(look.title);
        // The current mode gets its bare title, because selecting it does nothing; the other one
        // names the action and its shortcut.
        m_segments[int(mode)]->setToolTip(mode == m_current
                ? title
                : QStringLiteral("Switch to %1 (%2)").arg(title, QString::fromLatin1(look.shortcut)));
        m_segments[int(mode)]->update();
    }
    update();
}

// Child widgets paint after their parent, so both shapes lie beneath the segments' symbols and
// text. The body comes first because the translucent highlight is blended over it.
void ModeSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor back = Palette::current().text;
    back.setAlphaF(0.05);
    painter.setBrush(back);
    const QRectF body = QRectF(rect());
    // A radius of half the height rounds both ends into full half circles.
    painter.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    // The shown mode's segment lies on a capsule of the text colour at 13 %.
    const QRectF shown = highlightRect();
    QColor highlight = Palette::current().text;
    highlight.setAlphaF(0.13);
    painter.setBrush(highlight);
    painter.drawRoundedRect(shown, shown.height() / 2, shown.height() / 2);
}

} // namespace tavrin
