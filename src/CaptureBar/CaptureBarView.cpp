/*
 * Shows the capture bar as a frameless window that paints its tabs, targets, buttons and library
 * cards, with child widgets for the option chips and the permission checklist. The model holds the
 * state; its signals lead back here to refilled chips, a fitted window height and a repaint.
 * Painting, hit testing and tooltips take their rectangles from the same geometry functions, so a
 * part answers where it is drawn. The checklist counts in that geometry until its way out has
 * ended. Order matters: microphone access is checked before the chips are filled, and the
 * checklist updated before the height.
 */
#include "CaptureBar/CaptureBarView.h"

#include "Capture/MicrophoneLevelMonitor.h"
#include "CaptureBar/BarPlacement.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarModel.h"
#include "CaptureBar/CaptureTabs.h"
#include "CaptureBar/OptionChips.h"
#include "Controls/CaptureChip.h"
#include "Controls/FittedText.h"
#include "Controls/Icons.h"
#include "Controls/LevelBars.h"
#include "Controls/LiveCameraBadge.h"
#include "Controls/Look.h"
#include "Project/RecordingThumbnails.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/AppModel.h"
#include "Shell/CameraMirroring.h"
#include "Shell/Preferences.h"
#include "Shell/QuestionPlacement.h"
#include "Shell/WindowLevel.h"
#include "Support/Continuation.h"
#include "Support/LocaleDates.h"
#include "Support/PlainText.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

constexpr double kTabRow = 28;
// With the tab row this makes a bar 28 + 68 = 96 px high, or 28 + 112 = 140 px on the library tab.
// preferredSize() and barRect() both add up these constants and must keep doing so alike.
constexpr double kRow = 68;
constexpr double kLibraryRow = 112;
constexpr double kRowPadding = 8;
constexpr double kTabPadding = 20; // the tab row's inset from the bar's left and right
constexpr double kTabSpacing = 4;
constexpr double kTabInset = 11; // inside a tab button, left and right
constexpr double kCloseSide = 24;
constexpr double kTargetWidth = 62; // at least; wider where a shortcut's text needs it
constexpr double kTargetHeight = 56;
constexpr double kSeparator = 13; // 6 + 1 + 6
constexpr double kSettingsWidth = 44;
constexpr double kSettingsHeight = 30;
constexpr double kButtonsColumn = 126; // 4 + 118 + 4
constexpr double kCardWidth = 94;
constexpr double kCardSpacing = 8;
constexpr double kThumbnailHeight = 53; // 94 × 9 / 16, rounded
// 53 + 4 + 15 + 13 = 85 px, which leaves 13.5 px above and below a card in the 112 px library row.
// paintCardFrame() uses the same 4, 15 and 13 for its text lines.
constexpr double kCardHeight = kThumbnailHeight + 4 + 15 + 13; // the thumbnail, the name and the date
constexpr double kChipSpacing = 6;
// The key under which the bar registers with the shared level monitor; updateMicrophoneMeter() and
// the destructor must use the same one, or the registration would stay behind.
const QString kMeterClient = QStringLiteral("bar");
const QString kChipClient = QStringLiteral("bar-chip"); // the camera chip's badge in the camera preview

// The chips' slots: the recording tab's three, then the screenshot tab's three.
enum ChipSlot { camera, microphone, systemAudio, timer, pointer, afterCapture };

// Multiplies the colour's own alpha instead of replacing it: a colour at 0.5 asked for 0.12 ends
// at 0.06, while an opaque one ends at 0.12.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// The outline of an unselected tab: rounded top corners, square bottom ones, reaching 1 px below the row.
QPainterPath inactiveTabShape(const QRectF& rect)
{
    // The extra pixel reaches into the row below, so no gap shows between an unselected tab and
    // the bar's body.
    const QRectF r = rect.adjusted(0, 0, 0, 1);
    constexpr double radius = 9;
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    // Qt counts arc angles counterclockwise from three o'clock: this runs from 180 (left) back to
    // 90 (top), and the second arc from 90 to 0 (right), so the path goes clockwise round both top
    // corners.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

// The spring that brings the checklist in and out (response 0.25 s, damping fraction 0.85, let go at rest), as an
// easing curve over the 0.35 s it takes to settle within 0.1 % of its end.
constexpr int kChecklistSpringMs = 350;
// The step response of an underdamped spring: it starts at 0, stands at about 0.988 halfway
// through the duration, overshoots by about 0.6 % near 0.24 s and comes back to 1. QEasingCurve
// calls it with the progress from 0 to 1, which is turned into seconds through kChecklistSpringMs,
// so the animation's duration must be that same constant.
qreal checklistSpring(qreal progress)
{
    // At 0.35 s the formula is still about 0.001 away from 1, so the end is set exactly; the
    // checklist then rests at full presence.
    if (progress >= 1)
        return 1;
    constexpr double response = 0.25;
    constexpr double damping = 0.85;
    const double natural = 2 * M_PI / response;
    const double decay = damping * natural;
    const double damped = natural * std::sqrt(1 - damping * damping);
    const double t = progress * kChecklistSpringMs / 1000.0;
    return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

// Draws the checklist moved down by the share of its height it has still to rise, faded as much, and cut at its
// own bottom edge, so it comes up from behind the bar and sinks back there. Its geometry, and so the layout
// and the window's mask, stay where it rests.
class RiseEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setPresence(double presence)
    {
        // The spring runs slightly past its end value, below 0 on the way out and above 1 on the
        // way in. Clamped, the overshoot never gives a negative opacity or lifts the checklist
        // above its resting place.
        m_presence = std::clamp(presence, 0.0, 1.0);
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        // At rest the source is drawn directly, without the detour through a pixmap.
        if (m_presence >= 1) {
            drawSource(painter);
            return;
        }
        if (m_presence <= 0)
            return;
        QPoint offset;
        // NoPad keeps the pixmap to the source's own bounds, with no transparent rim that would
        // add to the shift below.
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        // The clip stays at the resting place while the picture moves. With presence 0.75 and a
        // height of 200 px the picture is drawn 50 px lower at three quarters of its opacity, and
        // its lowest 50 px are cut off.
        painter->setClipRect(bounds, Qt::IntersectClip);
        painter->setOpacity(painter->opacity() * m_presence);
        painter->drawPixmap(QPointF(offset) + QPointF(0, (1 - m_presence) * bounds.height()), pixmap);
        painter->restore();
    }

private:
    // Starts at full presence, so a checklist that is shown without animation needs no call to
    // setPresence().
    double m_presence = 1;
};

} // namespace

// The height flags and the last tab start from the model's present state, so the first
// followHeight() and the first tab slide compare against what the window was built for.
CaptureBarView::CaptureBarView(CaptureBarModel& model, CaptureBarController& controller, int barWidth, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_model(model)
    , m_controller(controller)
    , m_barWidth(barWidth)
    , m_heightLibrary(model.tab() == CaptureTab::library)
    , m_heightChecklist(model.showsChecklist())
    , m_lastTab(model.tab())
{
    setWindowTitle(QStringLiteral("Tavrin"));
    setAccessibleName(QStringLiteral("Capture bar"));
    WindowLevel::set(this, WindowLevel::captureBar);
    // Showing the bar leaves the keyboard with the window that has it; the bar's own keys work
    // once it has been activated.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, moves arrive only while a button is held, and neither the hover fill nor
    // the grip's hand cursor would follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    Glass::prepareWindow(this);
    m_checklistTransition.setDuration(kChecklistSpringMs);
    QEasingCurve spring;
    spring.setCustomType(checklistSpring);
    m_checklistTransition.setEasingCurve(spring);
    // The cast relies on updateChecklist() having given the checklist a RiseEffect, which it does
    // before it first starts this animation. The null test covers the time when there is no
    // checklist.
    connect(&m_checklistTransition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_checklist)
            static_cast<RiseEffect*>(m_checklist->graphicsEffect())->setPresence(value.toDouble());
    });
    connect(&m_checklistTransition, &QVariantAnimation::finished, this, &CaptureBarView::checklistMoved);
    // A checklist there from the start is simply there.
    updateChecklist(false);
    // Comes after the checklist was made, because preferredSize() includes the checklist's height.
    resize(preferredSize());

    m_settingsMenu = new QMenu(this);
    // The menu is filled again at each opening, so it shows the preferences as they are then and
    // needs no updates in between.
    connect(m_settingsMenu, &QMenu::aboutToShow, this, [this] {
        SettingsMenu::fill(*m_settingsMenu, m_model.preferences(), m_controller.hooks().settings);
    });
    buildChips();

    // The bar's own keys, on every tab while it has the keyboard.
    for (const CaptureTab tab : CaptureTabs::all)
        connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + CaptureTabs::info(tab).digit)), this),
            &QShortcut::activated, this, [this, tab] { m_model.setTab(tab); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this,
        &CaptureBarView::openEditorRequested);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this,
        &CaptureBarView::importRequested);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
        &CaptureBarView::closeRequested);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, [this] {
        // The quit hook may be left unset, and calling an empty std::function would throw.
        if (m_controller.hooks().settings.quit)
            m_controller.hooks().settings.quit();
    });

    // A tab switch slides the raised tab to the new one and fits it to its width (a spring of 0.22 s, as near as
    // an easing curve comes); the recording tab's ring swells from the dot and fades, again and again.
    m_tabSlide.setDuration(220);
    // OutBack runs past 1 before it settles, so outline() carries the tab a little beyond its goal
    // and back.
    m_tabSlide.setEasingCurve(QEasingCurve::OutBack);
    m_tabSlide.setStartValue(0.0);
    m_tabSlide.setEndValue(1.0);
    connect(&m_tabSlide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The mask taken at the switch was cut from an outline still under way; at rest it is cut once
    // more, to the final place of the tab.
    connect(&m_tabSlide, &QVariantAnimation::finished, this, &CaptureBarView::updateMask);
    m_pulse.setDuration(1600);
    m_pulse.setEasingCurve(QEasingCurve::OutCubic);
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    // -1 loops without end, so finished is of no use here; the repaints are limited in the handler
    // below instead.
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] {
        if (m_model.tab() == CaptureTab::recording)
            update(dotRect().adjusted(-8, -8, 8, 8).toAlignedRect());
    });
    m_pulse.start();

    connect(&m_model, &CaptureBarModel::tabChanged, this, [this] {
        // The starting rectangle is taken before m_lastTab is overwritten. The model is on the new
        // tab by now, so the widths are measured as they stand after the switch.
        m_slideFrom = tabRect(m_lastTab);
        m_lastTab = m_model.tab();
        m_tabSlide.stop();
        m_tabSlide.start();
        refreshChips();
        updateChecklist();
        updateMask();
        update();
        // Comes after updateChecklist(), because it compares whether a checklist exists. A
        // checklist that comes in exists at once; one that leaves still exists here, and
        // checklistMoved() calls followHeight() again when it is gone.
        followHeight();
    });
    connect(&m_model, &CaptureBarModel::checklistChanged, this, [this] {
        updateChecklist();
        followHeight();
    });
    connect(&m_model, &CaptureBarModel::canRecordChanged, this, qOverload<>(&QWidget::update));
    connect(&m_model, &CaptureBarModel::recentsChanged, this, [this] {
        // The previews are read before the repaint, since paintCard() draws what is already loaded
        // and loads nothing itself.
        loadPosters();
        update();
    });
    loadPosters();
    connect(&m_model, &CaptureBarModel::selectedRecentChanged, this, qOverload<>(&QWidget::update));
    Preferences& preferences = m_model.preferences();
    connect(&preferences, &Preferences::captureChanged, this, [this] {
        // The chips' titles and the meter both depend on the capture options: another microphone
        // must also move the meter to that device.
        refreshChips();
        updateMicrophoneMeter();
    });
    connect(&preferences, &Preferences::screenshotChanged, this, &CaptureBarView::refreshChips);
    connect(&preferences, &Preferences::shortcutsChanged, this, [this] {
        placeChips(); // the targets' width follows their shortcuts' text
        update();
    });
    AppModel& app = m_model.app();
    // A device that comes or goes is announced; the checklist, which polls only the screen, checks again then.
    const auto devicesChanged = [this] {
        // The chips name devices from the app's lists, so a chosen device that was unplugged or
        // came back changes its chip. A checklist on its way out is left alone, as its states no
        // longer matter.
        refreshChips();
        if (m_checklist && !m_checklistLeaving)
            m_checklist->refresh();
    };
    connect(&app, &AppModel::microphonesChanged, this, devicesChanged);
    connect(&app, &AppModel::camerasChanged, this, devicesChanged);
    connect(&app, &AppModel::availableDisplaysChanged, this, qOverload<>(&QWidget::update));
    MicrophoneLevelMonitor& meter = MicrophoneLevelMonitor::shared();
    connect(&meter, &MicrophoneLevelMonitor::historyChanged, this, [this] {
        // The level bars exist only while the microphone is on and its access was granted; without
        // them the history is dropped here.
        if (m_levels)
            m_levels->setLevels(MicrophoneLevelMonitor::shared().history());
    });
    connect(&meter, &MicrophoneLevelMonitor::hasSignalChanged, this, &CaptureBarView::refreshChips);
    // The microphone's access (a stream opened and closed) is checked before the first paint only when its level
    // bars are part of it; the device listing waits for the first paint too (refreshChips).
    if (m_model.preferences().capture().captureMicrophone)
        checkMicrophoneAccess();
    // Needs the result of the access check above, as refreshChips() decides by it whether the
    // microphone chip gets level bars.
    refreshChips();
    updateMicrophoneMeter();
    updateMask();
}

CaptureBarView::~CaptureBarView()
{
    // The monitor is shared and outlives this view, so the bar has to sign itself off or the
    // microphone would go on being metered for it.
    MicrophoneLevelMonitor::shared().removeClient(kMeterClient);
}

// ---- geometry

QSize CaptureBarView::preferredSize() const
{
    const double row = m_model.tab() == CaptureTab::library ? kLibraryRow : kRow;
    // The margin is added on all four sides and holds the shadow. A bar of 800 px on the
    // screenshot tab without a checklist asks for 800 × 96 plus twice the margin each way; a
    // checklist adds its height and the spacing.
    return QSize(m_barWidth, int(kTabRow + row + checklistSpace())) + QSize(2, 2) * int(BarPlacement::margin);
}

QRectF CaptureBarView::barRect() const
{
    // Must add up to the same height as preferredSize(). The checklist's space lies above the bar,
    // so it moves the top down by as much as the window grew.
    const double row = m_model.tab() == CaptureTab::library ? kLibraryRow : kRow;
    return { BarPlacement::margin, BarPlacement::margin + checklistSpace(), double(m_barWidth), kTabRow + row };
}

// ---- the checklist

double CaptureBarView::checklistSpace() const
{
    // Asks for the widget, not for whether it is wanted: a checklist that is fading out still
    // takes its space, so the bar does not jump before checklistMoved() takes the widget away.
    if (!m_checklist)
        return 0;
    // The texts wrap, so the height depends on the width; sizeHint() serves a layout that does not
    // tie the two together.
    const int height = m_checklist->hasHeightForWidth() ? m_checklist->heightForWidth(m_checklist->width())
                                                        : m_checklist->sizeHint().height();
    return height + checklistSpacing;
}

void CaptureBarView::updateChecklist(bool animated)
{
    const bool wanted = m_model.showsChecklist();
    // A repeated signal ends here, so a running transition is not started anew by a change that
    // asks for the same thing.
    if (wanted == bool(checklist()))
        return;
    // The widget stays in place and keeps its space during the fade. checklistMoved() removes it
    // when the transition has ended, and it acts on m_checklistLeaving.
    if (!wanted) {
        // It takes no clicks on its way out.
        m_checklistLeaving = true;
        m_checklist->setAttribute(Qt::WA_TransparentForMouseEvents);
        moveChecklist(0);
        return;
    }
    // Wanted again while it was still leaving: the same widget takes clicks again and turns round,
    // instead of a second one being made beside it.
    if (m_checklist) {
        m_checklistLeaving = false;
        m_checklist->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        moveChecklist(1);
        return;
    }
    // Its change is handled in a later turn of the loop, never inside the checklist's own poll, show or click.
    m_checklist = new PermissionChecklist(
        m_controller.permissions(), m_model.preferences().fileName(),
        [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The model goes first, since its answer may send the checklist away. The
                    // microphone's access is checked before refreshChips(), so a permission
                    // granted a moment ago brings the level bars at once.
                    m_model.permissionsChanged();
                    updateMicrophoneMeter();
                    checkMicrophoneAccess();
                    refreshChips();
                },
                Qt::QueuedConnection);
        },
        this, m_model.screenAccess().atLaunch);
    auto* rise = new RiseEffect(m_checklist);
    // The checklist takes ownership of the effect, which goes when the checklist is deleted.
    m_checklist->setGraphicsEffect(rise);
    // Lets eventFilter() see the checklist's layout requests, by which a change of its height is
    // noticed.
    m_checklist->installEventFilter(this);
    placeChecklist();
    m_checklist->show();
    // The presence goes to 0 before the move starts, so no frame shows the checklist in full
    // first. Without animation the effect keeps its presence of 1.
    if (animated) {
        rise->setPresence(0);
        moveChecklist(1);
    }
}

// Runs the spring towards presence 1 (in) or 0 (out). At rest it starts from the opposite end.
// Turned at 0.4 on the way in, it goes from 0.4 to 0, with no jump to 1 first; the duration is the
// same for a shorter way.
void CaptureBarView::moveChecklist(double presence)
{
    // A turn mid-way starts from where the checklist stands.
    const double from = m_checklistTransition.state() != QAbstractAnimation::Stopped
        ? m_checklistTransition.currentValue().toDouble()
        : 1 - presence;
    // The current value was read above, before the start and end values are replaced; setting them
    // on a running animation would change that value.
    m_checklistTransition.stop();
    m_checklistTransition.setStartValue(from);
    m_checklistTransition.setEndValue(presence);
    m_checklistTransition.start();
}

void CaptureBarView::checklistMoved()
{
    // The animation also finishes after the checklist came in, and then there is nothing to take
    // down.
    if (!m_checklistLeaving || !m_checklist)
        return;
    // The checklist's own poll or button may have led to its leaving: it goes once that returned.
    m_checklist->removeEventFilter(this);
    // The widget is hidden now and deleted in a later turn of the loop. The pointer is cleared at
    // once, so the geometry stops counting its space.
    m_checklist->hide();
    m_checklist->deleteLater();
    m_checklist = nullptr;
    m_checklistLeaving = false;
    // Called last: it must find m_checklist empty to give back the height above the bar.
    followHeight();
}

void CaptureBarView::placeChecklist()
{
    if (!m_checklist)
        return;
    // checklistSpace() includes the gap to the bar, which is taken off again here. The checklist
    // is centred over the window and starts at the top margin.
    const double height = checklistSpace() - checklistSpacing;
    m_checklist->setGeometry(
        QRectF((width() - m_checklist->width()) / 2.0, BarPlacement::margin, m_checklist->width(), height).toRect());
}

void CaptureBarView::followHeight()
{
    // The height depends on two things alone, the library row and the presence of a checklist. A
    // switch between the recording and screenshot tabs with the checklist unchanged therefore ends
    // at the test below.
    const bool library = m_model.tab() == CaptureTab::library;
    const bool checklist = bool(m_checklist);
    if (library == m_heightLibrary && checklist == m_heightChecklist)
        return;
    // Only the library row is taller: with the checklist as it was, the bar keeps its top edge and grows or
    // shrinks at the bottom; the checklist comes and goes above the bar, which stays where it is. A row that
    // changes while the checklist fades out keeps the bottom edge too, so the bar ends where it would have had
    // the checklist gone at once.
    const bool growsDownward = checklist == m_heightChecklist && !m_checklistLeaving;
    // Noted before the window is resized, so a call that comes back here with the same state
    // during the resize returns at once.
    m_heightLibrary = library;
    m_heightChecklist = checklist;
    // True keeps the top edge, false the bottom one. From the screenshot to the library tab
    // without a checklist the bar grows by 140 - 96 = 44 px downward.
    m_controller.fitToContent(growsDownward);
    placeChips();
    updateMask();
    update();
}

bool CaptureBarView::eventFilter(QObject* watched, QEvent* event)
{
    // A state that rewraps the checklist's texts changes its height: the bar stays, the window grows upward.
    if (watched == m_checklist && event->type() == QEvent::LayoutRequest) {
        // A filter sees the event before the checklist itself does, so the new height is not
        // settled yet. The queued call measures after the layout has been done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                placeChecklist();
                // A view the controller no longer shows must not resize the bar that took its
                // place, and an unchanged size needs no fitting.
                if (m_controller.view() == this && size() != preferredSize())
                    m_controller.fitToContent(false);
                placeChips();
                updateMask();
                update();
            },
            Qt::QueuedConnection);
    }
    // The event is passed on, since the checklist has to handle its own layout request.
    return QWidget::eventFilter(watched, event);
}

QRectF CaptureBarView::rowRect() const
{
    const QRectF bar = barRect();
    return bar.adjusted(0, kTabRow, 0, 0);
}

double CaptureBarView::targetWidth() const
{
    // Linux names its keys in full ("Ctrl+Shift+D"), which the symbols' 62 px do not hold.
    const QFontMetricsF metrics(lookFont(9.5, QFont::DemiBold));
    // All three targets take the width of the widest shortcut, so optionsRect() can reckon with
    // three equal columns.
    double widest = 0;
    for (const ScreenshotKind kind : { ScreenshotKind::display, ScreenshotKind::window, ScreenshotKind::area })
        if (const std::optional<KeyCombo> combo = m_model.targetShortcut(kind))
            widest = std::max(widest, metrics.horizontalAdvance(combo->displayText()));
    // 5 px of room on each side of the text: up to 52 px of text the targets stay at 62, while
    // 71.3 px gives 72 + 10 = 82. With no shortcut set, widest is 0 and the minimum holds.
    return std::max(kTargetWidth, std::ceil(widest) + 10);
}

double CaptureBarView::tabWidth(CaptureTab tab) const
{
    const CaptureTabInfo info = CaptureTabs::info(tab);
    // Adds up what paintTabs() draws, with the same fonts and gaps: inset, 12 px icon, 6, title,
    // 6, shortcut, inset. A title of 60 px and a shortcut of 35 px give 22 + 12 + 6 + 60 + 6 + 35
    // = 141. A change in one place needs the same change in the other.
    double width = 2 * kTabInset + 12 + 6 + QFontMetricsF(lookFont(12, QFont::Bold)).horizontalAdvance(info.title) + 6
        + QFontMetricsF(lookFont(10, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Ctrl+%1").arg(info.digit));
    if (tab == CaptureTab::recording && m_model.tab() == CaptureTab::recording)
        width += 6 + 5; // the recording dot
    return std::ceil(width);
}

QRectF CaptureBarView::tabRect(CaptureTab tab) const
{
    const QRectF bar = barRect();
    double x = bar.left() + kTabPadding;
    // The tabs stand one after another, so a tab's place depends on the widths before it. The
    // recording dot widens its tab by 11 px and moves the tabs after it.
    for (const CaptureTab each : CaptureTabs::all) {
        if (each == tab)
            return { x, bar.top(), tabWidth(each), kTabRow };
        x += tabWidth(each) + kTabSpacing;
    }
    return {};
}

FolderShape CaptureBarView::outline() const
{
    QRectF tab = tabRect(m_model.tab());
    // m_slideFrom is null until the first switch, so a new bar shows its tab in place. While the
    // slide runs, left edge and width are blended: from 20 with 140 to 164 with 120, halfway gives
    // 92 with 130.
    if (m_tabSlide.state() == QAbstractAnimation::Running && !m_slideFrom.isNull()) {
        const double t = m_tabSlide.currentValue().toDouble();
        tab = QRectF(m_slideFrom.left() + (tab.left() - m_slideFrom.left()) * t, tab.top(),
            m_slideFrom.width() + (tab.width() - m_slideFrom.width()) * t, tab.height());
    }
    FolderShape shape;
    // The shape counts from the bar's left edge, while tabRect() includes the window's margin.
    shape.tabX = tab.left() - barRect().left();
    shape.tabWidth = tab.width();
    return shape;
}

QRectF CaptureBarView::dotRect() const
{
    const QRectF tab = tabRect(CaptureTab::recording);
    // Fills the last 5 px before the right inset, which tabWidth() adds only while the recording
    // tab is the selected one.
    return { tab.right() - kTabInset - 5, tab.center().y() - 2.5, 5, 5 };
}

QRectF CaptureBarView::optionsRect() const
{
    const QRectF row = rowRect();
    // Ends where the parts on the left end: 8 + 24 + 4 = 36 px on the library tab. On the others
    // the three targets follow, and at 62 px each that makes 36 + 4 + 186 + 4 + 2 + 13 = 245.
    const double left = row.left() + kRowPadding + kCloseSide + 4
        + (m_model.tab() == CaptureTab::library ? 0 : 4 + 3 * targetWidth() + 2 * 2 + 2 + kSeparator);
    // The gear and its separator take 8 + 44 + 13 = 65 px. The library tab also gives 13 + 126 px
    // to its two buttons, 204 px together.
    const double right = row.right() - kRowPadding - kSettingsWidth - kSeparator
        - (m_model.tab() == CaptureTab::library ? kSeparator + kButtonsColumn : 0);
    return { left, row.top(), right - left, row.height() };
}

QRectF CaptureBarView::partRect(Hit hit) const
{
    const QRectF row = rowRect();
    const double middle = row.center().y();
    // The one place that knows where a part lies. A part that the current tab does not have gets
    // an empty rectangle, which contains no point, so hitAt() can ask for every part without
    // looking at the tab.
    switch (hit.part) {
    case Part::tab:
        return tabRect(CaptureTabs::all[size_t(hit.index)]);
    case Part::grip:
        return { barRect().right() - kTabPadding - 34, barRect().top(), 34, kTabRow };
    case Part::close:
        return { row.left() + kRowPadding, middle - kCloseSide / 2, kCloseSide, kCloseSide };
    case Part::target:
        if (m_model.tab() == CaptureTab::library)
            return {};
        // Targets stand 2 px apart, starting 40 px into the row; optionsRect() counts the same 4 +
        // 4 and 2 px gaps and must change with them.
        return { row.left() + kRowPadding + kCloseSide + 4 + 4 + hit.index * (targetWidth() + 2),
            middle - kTargetHeight / 2, targetWidth(), kTargetHeight };
    case Part::settings:
        return { row.right() - kRowPadding - kSettingsWidth, middle - kSettingsHeight / 2, kSettingsWidth,
            kSettingsHeight };
    case Part::card: {
        // A hover or click may still carry the index of a card that a refresh has removed; it gets
        // no rectangle.
        if (m_model.tab() != CaptureTab::library || hit.index >= m_model.recents().size())
            return {};
        const QRectF area = optionsRect();
        // Cards follow each other every 94 + 8 = 102 px after a 10 px inset, so the third one
        // starts 214 px into the area.
        return { area.left() + 10 + hit.index * (kCardWidth + kCardSpacing), area.center().y() - kCardHeight / 2,
            kCardWidth, kCardHeight };
    }
    case Part::openEditor:
    case Part::importFile: {
        if (m_model.tab() != CaptureTab::library)
            return {};
        const double left = optionsRect().right() + kSeparator + 4;
        // Two buttons of 30 px with 6 px between them, 66 px centred on the row: the first starts
        // 33 px above the middle, the second 3 px below it.
        const double top = middle - 30 - 3 + (hit.part == Part::importFile ? 36 : 0);
        return { left, top, 118, 30 };
    }
    case Part::none:
        break;
    }
    return {};
}

CaptureBarView::Hit CaptureBarView::hitAt(QPointF point) const
{
    // Lists the parts without regard to the tab; those that are not there fall out through their
    // empty rectangles.
    QList<Hit> candidates = { { Part::close, 0 }, { Part::settings, 0 }, { Part::grip, 0 }, { Part::openEditor, 0 },
        { Part::importFile, 0 } };
    for (int i = 0; i < int(CaptureTabs::all.size()); ++i)
        candidates.append({ Part::tab, i });
    for (int i = 0; i < 3; ++i)
        candidates.append({ Part::target, i });
    for (int i = 0; i < m_model.recents().size(); ++i)
        candidates.append({ Part::card, i });
    for (const Hit& hit : candidates) {
        // The close button answers on its circle only.
        const QRectF rect = partRect(hit);
        if (hit.part == Part::close) {
            // A point 10 px right and 10 px below the centre lies in the 24 px square but 14.1 px
            // away, beyond the radius of 12, so it does not close the bar.
            if (QLineF(rect.center(), point).length() <= kCloseSide / 2)
                return hit;
        } else if (rect.contains(point))
            return hit;
    }
    return {};
}

QList<CaptureChip*> CaptureBarView::chips() const
{
    QList<CaptureChip*> shown;
    // isVisibleTo() tells whether a chip would show with the bar shown. isVisible() would be false
    // for every chip before the window's first show, and nothing would be placed.
    for (CaptureChip* chip : m_chips)
        if (chip->isVisibleTo(this))
            shown << chip;
    return shown;
}

// ---- chips

void CaptureBarView::buildChips()
{
    // The six chips are made once, for both tabs; refreshChips() shows the three of the current
    // tab. Their order in the enum matters, as tests against systemAudio split the two groups.
    for (const int slot : { camera, microphone, systemAudio, timer, pointer, afterCapture }) {
        auto* chip = new CaptureChip(this);
        chip->setMetrics(32, 12);
        auto* menu = new QMenu(this);
        chip->setMenu(menu);
        m_chipMenus << menu;
        // The entries are built when the menu opens, from the options and device lists of that
        // moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, slot] {
            Preferences& preferences = m_model.preferences();
            AppModel& app = m_model.app();
            // The entries keep these functions after this handler has returned. The captured
            // reference leads to the Preferences object itself, not to the local name, so it stays
            // good as long as the model's preferences do.
            const auto storeCapture = [&preferences](const CaptureOptions& options) { preferences.setCapture(options); };
            const auto storeShot = [&preferences](const ScreenshotOptions& options) {
                preferences.setScreenshot(options);
            };
            const CaptureOptions capture = preferences.capture();
            const ScreenshotOptions shot = preferences.screenshot();
            QList<ChipMenuEntry> entries;
            switch (slot) {
            case camera:
                entries = OptionChips::cameraMenu(
                    app.cameras(), capture, storeCapture, [&app](const QString& id) { app.selectCamera(id); });
                break;
            case microphone:
                entries = OptionChips::microphoneMenu(app.microphones(), capture, storeCapture,
                    [&app](const QString& id) { app.selectMicrophone(id); });
                break;
            case systemAudio:
                entries = OptionChips::systemAudioMenu(capture, storeCapture);
                break;
            case timer:
                entries = OptionChips::timerMenu(shot, storeShot);
                break;
            case pointer:
                entries = OptionChips::pointerMenu(shot, storeShot);
                break;
            case afterCapture:
                entries = OptionChips::afterCaptureMenu(shot, storeShot);
                break;
            }
            // The device menus mark no current choice; the screenshot pickers check theirs.
            fillMenu(*menu, entries);
            // fillMenu() makes each action checkable, so the mark is taken off again for the three
            // slots up to systemAudio.
            if (slot <= systemAudio)
                for (QAction* action : menu->actions())
                    action->setCheckable(false);
        });
        m_chips.insert(slot, chip);
    }
}

void CaptureBarView::fillMenu(QMenu& menu, const QList<ChipMenuEntry>& entries)
{
    // Deletes the actions the menu owns, and their connections with them, so reopening the menu
    // does not pile up entries or handlers.
    menu.clear();
    for (const ChipMenuEntry& entry : entries) {
        if (entry.isDivider()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(PlainText::title(entry.title));
        action->setCheckable(true);
        action->setChecked(entry.checked);
        // The choice is copied into the handler, because the list of entries is gone by the time
        // an action is triggered.
        connect(action, &QAction::triggered, &menu, [choose = entry.choose] { choose(); });
    }
}

void CaptureBarView::refreshChips()
{
    const Preferences& preferences = m_model.preferences();
    const AppModel& app = m_model.app();
    const CaptureOptions& capture = preferences.capture();
    const ScreenshotOptions& shot = preferences.screenshot();
    // Until the bar has painted once, the devices are listed only when a chip names a chosen one: listing loads the
    // media backend and asks the sound server, which the bar's first appearance does not wait for otherwise.
    const bool namesDevices = app.devicesListed() || capture.cameraDeviceID
        || (capture.captureMicrophone && capture.microphoneDeviceID);
    // Stands in for the device lists while they are not to be asked for; the chips are then
    // described from the options alone.
    const QList<CaptureDeviceOption> none;
    const QMap<int, ChipFace> faces = {
        { camera, OptionChips::cameraChip(capture, namesDevices ? app.cameras() : none) },
        { microphone,
            OptionChips::microphoneChip(capture, namesDevices ? app.microphones() : none,
                capture.captureMicrophone && MicrophoneLevelMonitor::shared().hasSignal()) },
        { systemAudio, OptionChips::systemAudioChip(capture) },
        { timer, OptionChips::timerChip(shot) },
        { pointer, OptionChips::pointerChip(shot) },
        { afterCapture, OptionChips::afterCaptureChip(shot) },
    };
    // The chips of the hidden tab are filled as well, so a tab switch has only to change which
    // ones are visible.
    for (auto it = faces.begin(); it != faces.end(); ++it) {
        CaptureChip* chip = m_chips.value(it.key());
        chip->setTitle(it->title);
        chip->setLeadingSymbol(it->symbol);
        setLeadingBadge(*chip, it->badgeCamera);
        chip->setOn(it->isOn);
        chip->setLive(it->live);
        chip->setHelp(it->help);
        // Relies on the enum's order: slots 0 to 2 belong to the recording tab, 3 to 5 to the
        // screenshot tab.
        const bool recordingChip = it.key() <= systemAudio;
        chip->setVisible(m_model.tab() == (recordingChip ? CaptureTab::recording : CaptureTab::screenshot));
    }
    // The chip owns what it shows below its title and deletes it when given another. Without access to the
    // microphone the meter hears nothing, so it shows no bars.
    const bool levels = capture.captureMicrophone && m_microphoneAllowed;
    // Bars that already exist are kept. New ones start with the history so far, so they do not
    // stand empty until the next change.
    if (levels && !m_levels) {
        m_levels = new LevelBars(2, 2, 7, true);
        m_levels->setLevels(MicrophoneLevelMonitor::shared().history());
        m_chips[microphone]->setBelow(m_levels, false);
    } else if (!levels && m_levels) {
        m_chips[microphone]->setBelow(nullptr, false);
    }
    // Titles, badges and visibility change the chips' widths, so each refresh ends in a new
    // layout.
    placeChips();
}

void CaptureBarView::setLeadingBadge(CaptureChip& chip, const QString& camera)
{
    // Giving the chip no leading view takes the badge away, and with it the camera's use by this
    // chip.
    if (camera.isEmpty()) {
        chip.setLeadingView(nullptr);
        return;
    }
    // The badge runs the camera under its client only while it is shown, so the chip of a hidden tab holds none.
    if (auto* badge = qobject_cast<LiveCameraBadge*>(chip.leadingView())) {
        // An existing badge is pointed at the other camera instead of being replaced, so its
        // mirroring connection stays too.
        badge->setDeviceID(camera);
        return;
    }
    auto* badge = new LiveCameraBadge(camera, kChipClient, 26, 8);
    followMirroring(*badge, m_model.preferences());
    chip.setLeadingView(badge);
}

void CaptureBarView::placeChips()
{
    const QList<CaptureChip*> shown = chips();
    const QRectF area = optionsRect();
    std::vector<int> widths;
    std::vector<int> compact;
    for (const CaptureChip* chip : shown) {
        widths.push_back(chip->sizeHint().width());
        compact.push_back(chip->compactWidth());
    }
    // What is left for the chips after the 6 px gaps between them: three chips lose 12 px. With
    // none shown the count of gaps is held at 0.
    const int room = int(std::floor(area.width() - kChipSpacing * std::max<qsizetype>(shown.size() - 1, 0)));
    // Serves the squeeze below. Widths 130, 100 and 90 with compact widths 120, 92 and 84 and room
    // for 300 start at 320; after seven rounds they are 123, 93 and 84, which is 300. Chips at
    // their compact width stay there while the others go on giving.
    const auto sum = [](const std::vector<int>& values) { return std::accumulate(values.begin(), values.end(), 0); };
    // Chips wider than the row leaves them first give up the same part of their padding each, down to their compact
    // widths, so that no title loses a letter while tighter padding would show it whole.
    for (int squeeze = 1; sum(widths) > room && sum(widths) > sum(compact); ++squeeze)
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] = std::max(compact[i], shown[qsizetype(i)]->sizeHint().width() - squeeze);
    // Still too wide, they share the row's room: the widest are narrowed to one width, at which they elide their
    // titles, so a long device name never pushes a chip under its neighbour or the gear.
    const auto totalAt = [&widths](int most) {
        int total = 0;
        for (const int width : widths)
            total += std::min(width, most);
        return total;
    };
    int most = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    // Lowers the common limit pixel by pixel until the row fits. Widths 200, 120 and 80 with room
    // for 340 end at a limit of 140: the first becomes 140 and the other two keep their widths. If
    // everything fits already, the limit stays at the widest chip and nothing changes.
    while (most > 0 && totalAt(most) > room)
        --most;
    // Starts one gap below zero, because the loop adds a gap after the last chip as well.
    double total = -kChipSpacing;
    for (int& width : widths) {
        width = std::min(width, most);
        total += width + kChipSpacing;
    }
    // The row is centred in its area; the maximum keeps it from starting left of the area, over
    // the targets.
    double x = area.left() + std::max(0.0, (area.width() - total) / 2);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QSize size(widths[size_t(i)], shown[i]->sizeHint().height());
        shown[i]->setGeometry(QRect(QPoint(qRound(x), qRound(area.center().y() - size.height() / 2.0)), size));
        // The position is kept unrounded and rounded only where a chip is set, so rounding errors
        // do not add up along the row.
        x += size.width() + kChipSpacing;
    }
    // The camera preview hangs on the camera chip's geometry, so its anchor is passed on after
    // every placement.
    syncCameraPreview();
}

void CaptureBarView::syncCameraPreview()
{
    // A view already taken down (deleted later) no longer speaks for the bar.
    if (m_controller.view() != this)
        return;
    const std::optional<QString>& chosen = m_model.preferences().capture().cameraDeviceID;
    // The camera list is asked for only with a camera chosen, in keeping with refreshChips(),
    // which puts off listing devices before the first paint. A chosen camera that is not in the
    // list counts as absent.
    const bool found = chosen && CaptureDevices::name(chosen, m_model.app().cameras()).has_value();
    // The anchor exists on the recording tab with a camera that was found; in other cases the
    // controller is told that there is none.
    m_controller.setCameraAnchor(m_model.tab() == CaptureTab::recording && found
            ? std::optional<QRectF>(QRectF(m_chips[camera]->geometry()))
            : std::nullopt);
}

void CaptureBarView::checkMicrophoneAccess()
{
    // The answer is kept, because asking opens a stream, while refreshChips() needs it often, such
    // as each time the microphone's signal comes or goes.
    m_microphoneAllowed
        = m_controller.permissions().status(OrvelPermission::microphone).state == PermissionState::granted;
    // Tells the first paint that the check has been done, so it is not made twice at startup.
    m_microphoneChecked = true;
}

void CaptureBarView::updateMicrophoneMeter()
{
    const CaptureOptions& capture = m_model.preferences().capture();
    MicrophoneLevelMonitor& meter = MicrophoneLevelMonitor::shared();
    // The client is set again on each call, so a change of device takes effect; with the
    // microphone switched off the bar gives up its place at the meter.
    if (capture.captureMicrophone)
        meter.setClient(kMeterClient, capture.microphoneDeviceID);
    else
        meter.removeClient(kMeterClient);
}

void CaptureBarView::updateMask()
{
    // Without a compositing manager the transparent margin would show black: the window is cut to the outline
    // and the unselected tabs.
    if (Glass::compositing()) {
        // A mask left from a time without compositing would cut off the shadow.
        clearMask();
        return;
    }
    QPainterPath shape = outline().path(QRectF(QPointF(), barRect().size())).translated(barRect().topLeft());
    for (const CaptureTab tab : CaptureTabs::all)
        if (tab != m_model.tab())
            shape.addPath(inactiveTabShape(tabRect(tab)));
    // The row is added as a plain rectangle except for 16 px at each end, where the outline alone
    // decides the shape. The grip is included because paintTabs() draws it as a tab of its own in
    // this case.
    QRegion region = QRegion(shape.toFillPolygon().toPolygon())
        + QRegion(rowRect().toAlignedRect().adjusted(16, 0, -16, 0))
        + QRegion(inactiveTabShape(partRect({ Part::grip, 0 })).toFillPolygon().toPolygon());
    if (m_checklist) {
        // The checklist lies outside the outline and would be cut away without its own part of the
        // region.
        QPainterPath panel;
        panel.addRoundedRect(QRectF(m_checklist->geometry()), 16, 16);
        region += QRegion(panel.toFillPolygon().toPolygon());
    }
    setMask(region);
}

void CaptureBarView::resizeEvent(QResizeEvent*)
{
    // The checklist and the chips are set by the new size first; the mask reads the checklist's
    // geometry and so comes after.
    placeChecklist();
    placeChips();
    updateMask();
    keepQuestionsClearOfPanels();
}

// The bar stays above every window: a question waiting where the bar now stands moves out from under it.
void CaptureBarView::showEvent(QShowEvent*)
{
    keepQuestionsClearOfPanels();
}

void CaptureBarView::moveEvent(QMoveEvent*)
{
    // Moves made before the bar is shown are covered by showEvent().
    if (isVisible())
        keepQuestionsClearOfPanels();
}

// ---- input

void CaptureBarView::click(Hit hit)
{
    switch (hit.part) {
    case Part::tab:
        m_model.setTab(CaptureTabs::all[size_t(hit.index)]);
        break;
    case Part::close:
        emit closeRequested();
        break;
    case Part::target:
        // An inert target takes the click and does nothing with it; its tooltip gives the reason.
        if (m_model.targetsDisabled())
            break;
        // Index 0 is the display. The indexes are cast straight to ScreenshotKind, so they must
        // follow the order of its values, as the symbols and titles in paintRow() do.
        if (hit.index == 0 && m_model.displayIsMenu())
            showDisplayMenu();
        else
            m_model.capture(ScreenshotKind(hit.index));
        break;
    case Part::settings:
        // popup() returns at once, while exec() would hold up this mouse event until the menu
        // closed.
        m_settingsMenu->popup(mapToGlobal(partRect(hit).bottomLeft().toPoint()));
        break;
    case Part::card:
        m_model.openRecent(hit.index);
        break;
    case Part::openEditor:
        emit openEditorRequested();
        break;
    case Part::importFile:
        emit importRequested();
        break;
    case Part::grip:
    case Part::none:
        break;
    }
}

void CaptureBarView::showDisplayMenu()
{
    auto* menu = new QMenu(this);
    // A new menu is made for each click, with the displays of that moment, and deletes itself when
    // closed; otherwise they would gather under the bar.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QStringList titles = m_model.displayTitles();
    // The position in the menu is the display's index for recordDisplay(), which holds because
    // displayTitles() keeps the order of the state's displays.
    for (int i = 0; i < titles.size(); ++i)
        connect(menu->addAction(PlainText::title(titles.at(i))), &QAction::triggered, this,
            [this, i] { m_model.recordDisplay(i); });
    menu->popup(mapToGlobal(partRect({ Part::target, 0 }).bottomLeft().toPoint()));
}

void CaptureBarView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position());
    // Only a press on the grip or on an empty part can become a drag; elsewhere m_pressGlobal
    // stays empty and moving the pointer does not move the bar.
    if (hit.part == Part::none || hit.part == Part::grip)
        m_pressGlobal = event->globalPosition().toPoint();
}

void CaptureBarView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_pressGlobal && (event->buttons() & Qt::LeftButton)) {
        // The drag starts at 2 px counted along both axes, so 1 px right and 1 px down is enough,
        // while a still click stays a click. beginDrag() gets the point of the press, so the
        // distance up to the threshold is not lost.
        if (!m_dragging && (global - *m_pressGlobal).manhattanLength() >= 2) {
            m_dragging = true;
            m_controller.beginDrag(*m_pressGlobal);
        }
        if (m_dragging)
            m_controller.drag(global);
        // No hover is worked out while the button is held on the bar's empty parts.
        return;
    }
    const Hit hover = hitAt(event->position());
    setCursor(hover.part == Part::grip ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // Repaints when the pointer enters another part, not for each pixel it moves within one.
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void CaptureBarView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The state is cleared before endDrag(), so the next press starts afresh whatever the
    // controller does there.
    const bool dragged = m_dragging;
    m_dragging = false;
    m_pressGlobal.reset();
    if (dragged) {
        m_controller.endDrag();
        // The end of a drag is not a click, whichever part lies under the pointer.
        return;
    }
    click(hitAt(event->position()));
}

void CaptureBarView::leaveEvent(QEvent*)
{
    // After the pointer has left no more moves arrive, so the last hover fill would stay.
    m_hover = {};
    update();
}

void CaptureBarView::keyPressEvent(QKeyEvent* event)
{
    // The cards' keys exist only on the library tab with cards.
    if (m_model.tab() == CaptureTab::library && !m_model.recents().isEmpty() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_model.openSelected();
            return;
        case Qt::Key_Left:
            m_model.selectPrevious();
            return;
        case Qt::Key_Right:
            m_model.selectNext();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

QString CaptureBarView::help(Hit hit) const
{
    switch (hit.part) {
    case Part::tab:
        return CaptureTabs::info(CaptureTabs::all[size_t(hit.index)]).tooltip();
    case Part::grip:
        return QStringLiteral("Drag the bar by here, or by any empty part of it");
    case Part::close:
        return QStringLiteral("Hide the capture bar (Esc)");
    case Part::target:
        // A working target has no text, and event() hides the tooltip for an empty one.
        return m_model.targetsDisabled() ? CaptureBarModel::disabledTargetsHelp() : QString();
    case Part::settings:
        return QStringLiteral("Settings and keyboard shortcuts");
    case Part::card:
        // The index is checked as well, since the card may have gone since the pointer was over
        // it.
        if (hit.index >= 0 && hit.index < m_model.recents().size() && m_model.recents().at(hit.index).canvas)
            return QStringLiteral("Open this screenshot in the editor");
        return QStringLiteral("Open this recording in the editor");
    case Part::openEditor:
        return QStringLiteral("Open the editor on your latest recording or screenshot (Ctrl+E)");
    case Part::importFile:
        return QStringLiteral("Open a Tavrin recording or a video, or images to edit (Ctrl+O)");
    case Part::none:
        break;
    }
    return {};
}

bool CaptureBarView::event(QEvent* event)
{
    // The painted parts are not widgets and have no tooltips of their own, so the text is looked
    // up by position. With the part's rectangle given, the tooltip goes when the pointer leaves
    // that part.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        const QString text = this->help(hit);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, partRect(hit).toAlignedRect());
        return true;
    }
    return QWidget::event(event);
}

// ---- painting

void CaptureBarView::paintEvent(QPaintEvent*)
{
    // exchange() returns the old value, so this runs at the first paint alone. The zero timer lets
    // the frame finish before the slow work: watching the devices and opening the microphone.
    // After it refreshChips() can name the devices.
    if (!std::exchange(m_painted, true))
        QTimer::singleShot(0, this, [this] {
            m_model.app().watchDevices();
            if (!m_microphoneChecked)
                checkMicrophoneAccess();
            refreshChips();
        });
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Built as in updateMask(), so without compositing the window's edge and the painted edge
    // agree.
    const QPainterPath shape = outline().path(QRectF(QPointF(), barRect().size())).translated(barRect().topLeft());
    // Painted from back to front: the body, then the tabs, then what stands in the row.
    paintBackdrop(painter, shape);
    paintTabs(painter);
    paintRow(painter);
}

void CaptureBarView::paintBackdrop(QPainter& painter, const QPainterPath& shape) const
{
    const QRectF bar = barRect();
    const QColor accent = CaptureTabs::info(m_model.tab()).accent;
    if (Glass::compositing()) {
        // A soft shadow under the outline, seen only outside it.
        painter.save();
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        // The body is translucent, so a shadow drawn beneath it would darken it; the clip leaves
        // the shadow outside.
        painter.setClipPath(outside.subtracted(shape));
        // Six strokes 4 to 24 px wide lie over each other. Close to the line all six add up, to
        // about 0.54 of an opaque colour; 11 px away only the widest still reaches, with 0.12.
        // Together they look blurred.
        for (int step = 1; step <= 6; ++step) {
            painter.setPen(QPen(withAlpha(CaptureStyle::shadow(), 0.12), step * 4.0));
            painter.drawPath(shape.translated(0, 6));
        }
        painter.restore();
    }
    painter.fillPath(shape, Glass::fill(CaptureStyle::tint()));
    painter.setPen(QPen(CaptureStyle::stroke(), 1));
    painter.drawPath(shape);

    // Fades from the top edge to nothing at the bar's middle, so the lower half of the line stays
    // unlit.
    QLinearGradient highlight(bar.topLeft(), QPointF(bar.left(), bar.center().y()));
    highlight.setColorAt(0, withAlpha(Qt::white, 0.10));
    highlight.setColorAt(1, Qt::transparent);
    painter.setPen(QPen(QBrush(highlight), 1));
    // The bright line runs 1 px inside the border, on a path built for the smaller size, so it
    // does not cover the border itself.
    const QRectF inner = bar.adjusted(1, 1, -1, -1);
    painter.drawPath(outline().path(QRectF(QPointF(), inner.size())).translated(inner.topLeft()));

    QLinearGradient glow(bar.topLeft(), QPointF(bar.left(), bar.center().y()));
    glow.setColorAt(0, withAlpha(accent, 0.13));
    glow.setColorAt(1, Qt::transparent);
    painter.save();
    // Plus adds the accent's light to what is there instead of covering it; restore() sets the
    // usual mode back for the strokes after it.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillPath(shape, glow);
    painter.restore();
    painter.setPen(QPen(withAlpha(accent, 0.32), 1));
    painter.drawPath(shape);
}

void CaptureBarView::paintTabs(QPainter& painter) const
{
    const double ratio = devicePixelRatioF();
    for (const CaptureTab tab : CaptureTabs::all) {
        const QRectF r = tabRect(tab);
        const bool selected = tab == m_model.tab();
        // The selected tab needs no shape here, as it is part of the outline that paintBackdrop()
        // filled.
        if (!selected) {
            const QPainterPath shape = inactiveTabShape(r);
            painter.fillPath(shape, Glass::fill(CaptureStyle::inactiveTint()));
            // Where the tab's lighter tint cannot show what lies behind it, a faint wash tells it from the body.
            if (!Glass::compositing())
                painter.fillPath(shape, CaptureStyle::chipFill());
            painter.setPen(QPen(CaptureStyle::stroke(), 1));
            painter.drawPath(shape);
        }
        const CaptureTabInfo info = CaptureTabs::info(tab);
        const QColor content = selected ? CaptureStyle::primary() : CaptureStyle::secondary();
        // x moves on by the same amounts that tabWidth() adds up; if the two differ, the text runs
        // into the dot or out of the tab.
        double x = r.left() + kTabInset;
        painter.drawPixmap(QPointF(x, r.center().y() - 6), Icons::tinted(info.symbol, content, 12, ratio));
        x += 12 + 6;
        const QFont title = lookFont(12, QFont::Bold);
        painter.setFont(title);
        painter.setPen(content);
        const double titleWidth = QFontMetricsF(title).horizontalAdvance(info.title);
        painter.drawText(QRectF(x, r.top(), titleWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, info.title);
        x += titleWidth + 6;
        const QFont digitFont = lookFont(10, QFont::DemiBold);
        const QString digit = QStringLiteral("Ctrl+%1").arg(info.digit);
        painter.setFont(digitFont);
        painter.setPen(CaptureStyle::tertiary());
        const double digitWidth = QFontMetricsF(digitFont).horizontalAdvance(digit);
        painter.drawText(QRectF(x, r.top(), digitWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, digit);
        if (tab == CaptureTab::recording && selected) {
            const QRectF dot = dotRect();
            painter.setPen(Qt::NoPen);
            painter.setBrush(CaptureStyle::red());
            painter.drawEllipse(dot);
            painter.setBrush(Qt::NoBrush);
            const double t = m_pulse.currentValue().toDouble();
            // The ring starts on the dot, 5 px wide with alpha 0.9, is 9 px at half the pulse with
            // 0.45, and ends at 13 px with none, so the jump back to the start is not seen.
            const double scale = 1 + 1.6 * t;
            painter.setPen(QPen(withAlpha(CaptureStyle::red(), 0.9 * (1 - t)), 1.5));
            painter.drawEllipse(QRectF(dot.center() - QPointF(2.5, 2.5) * scale, QSizeF(5, 5) * scale));
        }
    }
    const QRectF grip = partRect({ Part::grip, 0 });
    // Without a compositing manager the window is cut to what it draws, so the grip gets a tab of its own.
    if (!Glass::compositing()) {
        const QPainterPath handle = inactiveTabShape(grip);
        painter.fillPath(handle, Glass::fill(CaptureStyle::inactiveTint()));
        painter.fillPath(handle, CaptureStyle::chipFill());
        painter.setPen(QPen(CaptureStyle::stroke(), 1));
        painter.drawPath(handle);
    }
    painter.drawPixmap(QPointF(grip.center().x() - 6, grip.center().y() - 6),
        Icons::tinted(QStringLiteral("line.3.horizontal"), CaptureStyle::tertiary(), 12, ratio));
}

void CaptureBarView::paintRow(QPainter& painter) const
{
    const double ratio = devicePixelRatioF();
    const QRectF row = rowRect();
    const auto separatorAt = [&](double left) {
        // Drawn 6 px into the 13 px slot, 26 px high and centred on the row.
        painter.fillRect(QRectF(left + 6, row.center().y() - 13, 1, 26), withAlpha(Qt::white, 0.12));
    };

    const QRectF close = partRect({ Part::close, 0 });
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::white, 0.10));
    painter.drawEllipse(close);
    painter.setBrush(Qt::NoBrush);
    painter.drawPixmap(QPointF(close.center().x() - 5, close.center().y() - 5),
        Icons::tinted(QStringLiteral("xmark"), CaptureStyle::secondary(), 10, ratio));

    if (m_model.tab() == CaptureTab::library) {
        paintLibrary(painter);
    } else {
        // In the order of the target indexes 0 to 2, which are also the values cast to
        // ScreenshotKind.
        static const QString symbols[] = { QStringLiteral("display"), QStringLiteral("macwindow"),
            QStringLiteral("rectangle.dashed") };
        static const QString titles[] = { QStringLiteral("Display"), QStringLiteral("Window"), QStringLiteral("Area") };
        painter.save();
        // Dims the three targets together; the restore() after the loop keeps the separator and
        // the gear at full strength.
        if (m_model.targetsDisabled())
            painter.setOpacity(0.35);
        for (int i = 0; i < 3; ++i) {
            const Hit hit { Part::target, i };
            const QRectF r = partRect(hit);
            // As a menu the display target shows no hover fill and no shortcut, since its click
            // does not start a capture directly.
            const bool menu = i == 0 && m_model.displayIsMenu();
            if (m_hover == hit && !menu && !m_model.targetsDisabled()) {
                QPainterPath fill;
                fill.addRoundedRect(r, 11, 11);
                painter.fillPath(fill, CaptureStyle::hoverFill());
            }
            const double top = r.top() + 6;
            painter.drawPixmap(QPointF(r.center().x() - 10, top + 1),
                Icons::tinted(symbols[i], CaptureStyle::primary(), 20, ratio));
            painter.setPen(CaptureStyle::primary());
            painter.setFont(lookFont(11, QFont::DemiBold));
            painter.drawText(QRectF(r.left() - 10, top + 22 + 3, r.width() + 20, 14), Qt::AlignCenter, titles[i]);
            const std::optional<KeyCombo> combo = menu ? std::nullopt : m_model.targetShortcut(ScreenshotKind(i));
            if (combo) {
                painter.setPen(CaptureStyle::secondary());
                painter.setFont(lookFont(9.5, QFont::DemiBold));
                painter.drawText(
                    QRectF(r.left(), top + 22 + 3 + 14 + 3, r.width(), 11), Qt::AlignCenter, combo->displayText());
            }
        }
        painter.restore();
        separatorAt(partRect({ Part::target, 2 }).right() + 2);
    }

    const QRectF settings = partRect({ Part::settings, 0 });
    separatorAt(settings.left() - kSeparator);
    // The gear of 14, a gap of 4 and the chevron of 8 make 26 px, centred in the 44 px button with
    // 9 px on each side; the chevron starts 14 + 4 = 18 px after the gear.
    const double gearLeft = settings.center().x() - (14 + 4 + 8) / 2.0;
    painter.drawPixmap(QPointF(gearLeft, settings.center().y() - 7),
        Icons::tinted(QStringLiteral("gearshape"), CaptureStyle::secondary(), 14, ratio));
    painter.drawPixmap(QPointF(gearLeft + 18, settings.center().y() - 4),
        Icons::tinted(QStringLiteral("chevron.down"), CaptureStyle::secondary(), 8, ratio));
}

void CaptureBarView::paintLibrary(QPainter& painter) const
{
    const double ratio = devicePixelRatioF();
    const QRectF area = optionsRect();
    // The hint takes the cards' place only; the two buttons are painted either way.
    if (m_model.recents().isEmpty()) {
        painter.drawPixmap(QPointF(area.center().x() - 10, area.center().y() - 24),
            Icons::tinted(QStringLiteral("square.grid.2x2"), CaptureStyle::tertiary(), 20, ratio));
        painter.setPen(CaptureStyle::tertiary());
        painter.setFont(lookFont(12, QFont::Medium));
        painter.drawText(QRectF(area.left(), area.center().y(), area.width(), 18), Qt::AlignCenter,
            QStringLiteral("Your recordings and screenshots will show up here."));
    }
    for (int i = 0; i < m_model.recents().size(); ++i)
        paintCard(painter, i);

    painter.fillRect(QRectF(area.right() + 6, rowRect().center().y() - 13, 1, 26), withAlpha(Qt::white, 0.12));
    struct Button {
        Part part;
        QString title;
        QString symbol;
        QColor text;
        QColor fill;
    };
    const Button buttons[] = {
        { Part::openEditor, QStringLiteral("Open editor"), QStringLiteral("macwindow"), Qt::black, Qt::white },
        { Part::importFile, QStringLiteral("Import file…"), QStringLiteral("document.badge.plus"),
            CaptureStyle::primary(), CaptureStyle::hoverFill() },
    };
    // Painted from the same rectangles that hitAt() asks for, with icon, 6 px gap and title
    // centred as one group.
    for (const Button& button : buttons) {
        const QRectF r = partRect({ button.part, 0 });
        QPainterPath shape;
        shape.addRoundedRect(r, 9, 9);
        painter.fillPath(shape, button.fill);
        const QFont font = lookFont(12, QFont::DemiBold);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(button.title);
        const double left = r.center().x() - (14 + 6 + textWidth) / 2;
        painter.drawPixmap(QPointF(left, r.center().y() - 7), Icons::tinted(button.symbol, button.text, 14, ratio));
        painter.setPen(button.text);
        painter.setFont(font);
        painter.drawText(QRectF(left + 20, r.top(), textWidth + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            button.title);
    }
}

namespace {

// Where a canvas card's picture is kept: its file and that file's version.
QString previewKey(const RecentStripCard& card)
{
    return card.preview + u'#' + QString::number(card.previewDate.toMSecsSinceEpoch());
}

} // namespace

void CaptureBarView::loadPosters()
{
    // A canvas's preview is a small picture of its own, read as the list comes; a card without one stays blank.
    QHash<QString, QImage> previews;
    // A new table is built from the present cards, so pictures of cards that have left the list
    // are released when it replaces the old one.
    for (const RecentStripCard& item : m_model.recents()) {
        if (!item.canvas || item.preview.isEmpty())
            continue;
        // The key holds the file's date, so a preview that was written again is not found under
        // the old key and is read from disk, while an unchanged one is taken from m_previews.
        const QString key = previewKey(item);
        QImage picture = m_previews.value(key);
        if (picture.isNull())
            picture = QImage(item.preview);
        // A picture that could not be read is not kept, so the next change of the list tries it
        // again.
        if (!picture.isNull())
            previews.insert(key, picture);
    }
    m_previews = std::move(previews);
    RecordingThumbnails& thumbnails = RecordingThumbnails::shared();
    for (const RecentStripCard& item : m_model.recents())
        if (!item.canvas && !thumbnails.cached(item.bundle))
            continueWith(thumbnails.image(item.bundle), this, [this](const QImage& poster) {
                // The poster itself is not used here: the repaint takes it from the thumbnails'
                // cache. A null image would change nothing on the bar.
                if (!poster.isNull())
                    update();
            });
}

void CaptureBarView::paintCard(QPainter& painter, int index) const
{
    const RecentStripCard& item = m_model.recents().at(index);
    const QRectF card = partRect({ Part::card, index });
    const QRectF thumbnail(card.topLeft(), QSizeF(card.width(), kThumbnailHeight));
    QPainterPath frame;
    frame.addRoundedRect(thumbnail, 7, 7);
    painter.save();
    painter.setClipPath(frame);
    // Shows through until a poster is there, and stays as the card's ground when none comes.
    painter.fillRect(thumbnail, withAlpha(Qt::white, 0.08));
    // Looks in memory alone, so painting never waits for a file: canvases in m_previews,
    // recordings in the thumbnails' cache.
    const std::optional<QImage> poster = item.canvas
        ? (m_previews.contains(previewKey(item)) ? std::optional(m_previews.value(previewKey(item))) : std::nullopt)
        : RecordingThumbnails::shared().cached(item.bundle);
    if (poster) {
        // The poster fills the frame, its overhang cut away.
        const QSizeF size = QSizeF(poster->size()).scaled(thumbnail.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A 1600 × 1200 poster becomes 94 × 70.5 for the 94 × 53 frame; centred, it loses 8.75 px
        // at the top and at the bottom to the clip.
        painter.drawImage(QRectF(thumbnail.center() - QPointF(size.width(), size.height()) / 2, size), *poster);
    }
    // Lifts the rounded clip before the badges and the card's text, which lies below the thumbnail
    // and would otherwise be cut away.
    painter.restore();

    // The kind badge at the top left; a recording's length at the bottom right.
    const double ratio = devicePixelRatioF();
    const QRectF kind(thumbnail.left() + 4, thumbnail.top() + 4, 17, 17);
    QPainterPath kindShape;
    kindShape.addRoundedRect(kind, 5, 5);
    painter.fillPath(kindShape, withAlpha(Qt::black, 0.62));
    painter.drawPixmap(QPointF(kind.center().x() - 5, kind.center().y() - 5),
        Icons::tinted(item.canvas ? QStringLiteral("camera.viewfinder") : QStringLiteral("video"), Qt::white, 10, ratio));
    if (!item.canvas)
        paintLength(painter, thumbnail, item.duration);
    paintCardFrame(painter, index, card, thumbnail);
}

void CaptureBarView::paintLength(QPainter& painter, const QRectF& thumbnail, double duration) const
{
    const QFont digits = lookFont(9.5, QFont::Bold);
    const QString length = RecentStrip::shortDuration(duration);
    // 4 px on each side of the text. The right edge stays 4 px inside the thumbnail and a longer
    // text grows the badge to the left: 24 px of text makes it 32 px wide.
    const double lengthWidth = QFontMetricsF(digits).horizontalAdvance(length) + 8;
    const QRectF badge(thumbnail.right() - 4 - lengthWidth, thumbnail.bottom() - 4 - 15, lengthWidth, 15);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badge, 4, 4);
    painter.fillPath(badgeShape, withAlpha(Qt::black, 0.7));
    painter.setFont(digits);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, length);
}

void CaptureBarView::paintCardFrame(QPainter& painter, int index, const QRectF& card, const QRectF& thumbnail) const
{
    const bool selected = index == m_model.selectedRecent();
    const bool hovered = m_hover == Hit { Part::card, index };
    const double line = selected ? 2 : 1;
    QPainterPath outline;
    // A pen is centred on its path, so the path is moved in by half the line to keep the stroke
    // within the thumbnail. Selected, that is 1 px in with radius 6; otherwise 0.5 px with radius
    // 6.5. The outer edge keeps radius 7 both ways.
    outline.addRoundedRect(thumbnail.adjusted(line / 2, line / 2, -line / 2, -line / 2), 7 - line / 2, 7 - line / 2);
    // Selection goes before hover, so the selected card looks the same with the pointer on it.
    painter.setPen(QPen(withAlpha(Qt::white, selected ? 0.9 : hovered ? 0.45 : 0.12), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    const QFont nameFont = lookFont(11, QFont::DemiBold);
    painter.setFont(nameFont);
    painter.setPen(CaptureStyle::primary());
    const QRectF nameLine(card.left(), thumbnail.bottom() + 4, card.width(), 15);
    // The name comes already fitted to the card's width, while the date is shortened with an
    // ellipsis here.
    painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, shownCardName(index));
    const QFont dateFont = lookFont(10, QFont::Normal);
    painter.setFont(dateFont);
    painter.setPen(CaptureStyle::tertiary());
    painter.drawText(QRectF(card.left(), nameLine.bottom(), card.width(), 13), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(dateFont).elidedText(shownCardDate(index), Qt::ElideRight, int(card.width())));
}

QString CaptureBarView::shownCardName(int index) const
{
    // An index outside the list gives an empty text instead of reaching past its end.
    if (index < 0 || index >= m_model.recents().size())
        return {};
    // Measured with the font that paintCardFrame() draws the name in; a change to one must be made
    // to the other, or the name no longer fits its card.
    return fittedText(QFontMetricsF(lookFont(11, QFont::DemiBold)), { m_model.recents().at(index).name }, kCardWidth);
}

QString CaptureBarView::shownCardDate(int index) const
{
    if (index < 0 || index >= m_model.recents().size())
        return {};
    // Put into words against the current time at each call, so the text can change between two
    // paints of the same card.
    return LocaleDates::recentDate(m_model.recents().at(index).date, QDateTime::currentDateTime());
}

} // namespace tavrin
