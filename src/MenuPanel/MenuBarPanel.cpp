/*
 * Runs a frameless popup with capture tiles, device chips, recent recordings and menu rows. On
 * opening, appear reads permission, devices and recents into members, rebuild makes a fresh
 * content widget from them, and the refresh methods fill in the parts that can change while it is
 * open. Signals from the model, the preferences and the level monitor call those same methods,
 * which must cope with parts that are not built. Tiles leave through start and most other actions
 * through leaveFor, both of which dismiss the panel first. The microphone monitor knows the panel
 * by kClient, and that client is removed whenever the panel hides.
 */
#include "MenuPanel/MenuBarPanel.h"

#include "Capture/CameraPreviewSession.h"
#include "Capture/MicrophoneLevelMonitor.h"
#include "Capture/Permissions.h"
#include "CaptureBar/OptionChips.h"
#include "Controls/CaptureChip.h"
#include "Controls/LevelBars.h"
#include "Controls/LiveCameraBadge.h"
#include "Controls/Look.h"
#include "Controls/SectionHeader.h"
#include "Library/RecentCard.h"
#include "Library/RecentLibrary.h"
#include "MenuPanel/MenuTile.h"
#include "MenuPanel/PanelRow.h"
#include "MenuPanel/PermissionGate.h"
#include "Shell/AppModel.h"
#include "Shell/CameraMirroring.h"
#include "Shell/Preferences.h"
#include "Support/PlainText.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace tavrin {

namespace {

// How long after the panel hid a click on the tray icon still counts as the click that closed it.
constexpr qint64 kSameClickMs = 400;
// How many entries from the end of the level history refreshLevels hands to the bars.
constexpr int kLevelCount = 6;

// A hairline in white at 0.1 with 6 px of space above and below.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        // 6 px above, the 1 px line and 6 px below. MenuBarPanel::dividers relies on the line
        // being at y = 6.
        setFixedHeight(13);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect(0, 6, width(), 1), CaptureStyle::white(0.1));
    }
};

// A device chip's menu: the entry that turns the device off, then (with devices) a divider and one entry a
// device by its full name.
void fillDeviceMenu(QMenu* menu, const QString& none, std::function<void()> chooseNone,
    const QList<CaptureDeviceOption>& devices, const std::function<void(const QString&)>& choose)
{
    // The menus are filled each time they are about to show, so without this the entries would
    // pile up.
    menu->clear();
    menu->addAction(none, menu, std::move(chooseNone));
    if (!devices.isEmpty())
        menu->addSeparator();
    // The entry keeps copies of the id and the callback, because the device list may be replaced
    // and the callback's reference ends with this call.
    for (const CaptureDeviceOption& device : devices)
        menu->addAction(PlainText::title(device.name), menu, [choose, id = device.id] { choose(id); });
}

QString shortcutText(const ShortcutSettings& shortcuts, ShortcutAction action)
{
    // An action without a key combination gives an empty text, the same as the tiles that are
    // built with no shortcut.
    const std::optional<KeyCombo> combo = shortcuts.combo(action);
    return combo ? combo->displayText() : QString();
}

} // namespace

// Sets up the window, the connections and the shortcuts, but no content: that comes with the first
// appear. Until then a signal finds the part pointers null and the lists empty.
MenuBarPanel::MenuBarPanel(
    AppModel& model, Preferences& preferences, RecentLibrary& library, QString marksFile, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_model(model)
    , m_preferences(preferences)
    , m_library(library)
    , m_marksFile(std::move(marksFile))
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("MenuBarPanel"));
    setWindowTitle(QStringLiteral("Tavrin"));
    Glass::prepareWindow(this);
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Keeps the window at its layout's size, so it grows and shrinks as rows and the error text
    // come and go.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(&m_model, &AppModel::phaseChanged, this, &MenuBarPanel::refreshPhase);
    connect(&m_model, &AppModel::errorMessageChanged, this, &MenuBarPanel::refreshError);
    connect(&m_model, &AppModel::pendingRecoveryChanged, this, &MenuBarPanel::refreshRecovery);
    // A recording sent to the Trash while the panel is open leaves its cards at once.
    connect(&m_model, &AppModel::recentProjectsChanged, this, [this] {
        // A hidden panel needs no update, since appear reads the list again before the next
        // showing.
        if (!isVisible())
            return;
        QList<RecentItem> recents = m_library.items(kRecentCount);
        // An unchanged list must not cause a rebuild, which would replace all the widgets while
        // the user may be pointing at one of them.
        if (recents == m_recents)
            return;
        m_recents = std::move(recents);
        rebuild();
        adjustSize();
    });
    // The chips follow each change, but the monitor only while the panel is visible. Otherwise a
    // setting changed elsewhere would register a microphone client for a hidden panel.
    connect(&m_preferences, &Preferences::captureChanged, this, [this] {
        refreshChips();
        if (isVisible())
            updateMicrophoneMonitor();
    });
    MicrophoneLevelMonitor& level = MicrophoneLevelMonitor::shared();
    connect(&level, &MicrophoneLevelMonitor::historyChanged, this, &MenuBarPanel::refreshLevels);
    connect(&level, &MicrophoneLevelMonitor::hasSignalChanged, this, &MenuBarPanel::refreshChips);
    connect(&m_preferences, &Preferences::screenshotChanged, this, &MenuBarPanel::refreshTimerChip);

    // Makes a shortcut that belongs to the panel and works only while the panel's window is
    // active, which is why popUpAt activates it.
    const auto key = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        return shortcut;
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
        // Without recents the "Open editor" button is not built, and the key does nothing either.
        if (!m_recents.isEmpty())
            leaveFor([this] { m_library.openEditor(); });
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] { leaveFor([this] { m_library.importFile(); }); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { leaveFor(m_hooks.showSettings); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { m_hooks.quit(); });
}

MenuBarPanel::~MenuBarPanel()
{
    // If the panel is destroyed while showing, the hideEvent override is not reached, because
    // QWidget's own destructor runs after this one. The client is therefore removed here too.
    MicrophoneLevelMonitor::shared().removeClient(QLatin1String(kClient));
}

QPoint MenuBarPanel::placement(QSize size, const QRect& icon, const QPoint& pointer, const QRect& workArea)
{
    // Without a usable icon rectangle a single pixel at the pointer stands in for the icon.
    const QRect anchor = icon.isValid() ? icon : QRect(pointer, QSize(1, 1));
    // An anchor in the upper half of the work area opens the panel below it, otherwise above it.
    const bool below = anchor.center().y() < workArea.center().y();
    // QRect's bottom is its last row, hence the + 1. A 300 x 400 panel under a 24 x 24 icon at
    // (1800, 0), with a work area of 1920 x 1056 at (0, 24), starts at x = 1811 - 150 = 1661 and y
    // = 24; the clamp below then moves x to 1620.
    QPoint origin(anchor.center().x() - size.width() / 2, below ? anchor.bottom() + 1 : anchor.top() - size.height());
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. A panel larger than the work area is then held at its left or top edge.
    origin.setX(std::clamp(origin.x(), workArea.left(), std::max(workArea.left(), workArea.right() + 1 - size.width())));
    origin.setY(std::clamp(origin.y(), workArea.top(), std::max(workArea.top(), workArea.bottom() + 1 - size.height())));
    return origin;
}

void MenuBarPanel::toggleAt(const QRect& icon)
{
    if (isVisible()) {
        dismissPanel();
        return;
    }
    // The press on the icon closed the popup as an outside click before the icon reported it.
    const std::optional<QPoint> press = std::exchange(m_outsidePress, std::nullopt);
    // The click is swallowed only if the outside press fell on the icon and the panel hid less
    // than 400 ms ago. A press elsewhere followed by a quick click on the icon still opens it. The
    // exchange above has already used up the press, so it can swallow one click at most.
    if (press && m_closed.isValid() && m_closed.elapsed() < kSameClickMs && icon.contains(*press))
        return;
    popUpAt(icon);
}

void MenuBarPanel::popUpAt(const QRect& icon)
{
    // popUpAt can be called without toggleAt, so an old press is dropped here as well.
    m_outsidePress.reset();
    appear();
    // The content was just rebuilt, and placement needs the final size to centre the panel and
    // keep it in the work area.
    adjustSize();
    const QPoint pointer = QCursor::pos();
    const QPoint at = icon.isValid() ? icon.center() : pointer;
    // screenAt gives null for a point outside all screens; the primary screen is used then.
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    move(placement(size(), icon, pointer, screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

void MenuBarPanel::dismissPanel()
{
    // Both clients go before the window closes. The camera badge made in refreshChips is
    // registered under the same name, so the panel is off the camera session before start or
    // leaveFor moves on to its action.
    MicrophoneLevelMonitor::shared().removeClient(QLatin1String(kClient));
    CameraPreviewSession::shared().removeClient(QLatin1String(kClient));
    close();
}

void MenuBarPanel::appear()
{
    // An empty reason means the permission is granted.
    m_granted = Permissions::reason(OrvelPermission::screenRecording).isEmpty();
    m_microphones = CaptureDevices::microphones();
    m_cameras = CaptureDevices::cameras();
    const CaptureOptions& capture = m_preferences.capture();
    // The microphone permission is asked about only when the microphone is switched on; otherwise
    // the flag is false without a query.
    m_microphoneAuthorised = capture.captureMicrophone
        && Permissions::reason(OrvelPermission::microphone, capture.microphoneDeviceID).isEmpty();
    // On a normal opening the panel is still hidden here, so a recentProjectsChanged sent by this
    // call is ignored by its handler, and the next line picks up the fresh list.
    m_model.refreshRecentProjects();
    m_recents = m_library.items(kRecentCount);
    rebuild();
    if (m_granted)
        m_model.refreshShareableContent();
}

void MenuBarPanel::recheck()
{
    const bool granted = Permissions::reason(OrvelPermission::screenRecording).isEmpty();
    // Nothing changed, so the gate or the tiles stay as they are and no widget is replaced.
    if (granted == m_granted)
        return;
    m_granted = granted;
    rebuild();
    adjustSize();
    if (m_granted)
        m_model.refreshShareableContent();
}

void MenuBarPanel::rebuild()
{
    // Later: a rebuild may come from a click of a part (the gate's Recheck) that is still being handled.
    if (m_content) {
        // Deletion waits for the event loop, so the old content is taken out of the layout and
        // hidden now. Otherwise it would still count towards the size next to its successor.
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    // All of these point into the old content and would dangle once it is deleted. A new member
    // for a part of the content must be cleared here too.
    m_tiles.clear();
    m_screenshotTiles.clear();
    m_cards.clear();
    m_rows.clear();
    m_dividers.clear();
    m_gate = nullptr;
    m_showBarRow = m_recoveryRow = nullptr;
    m_microphoneChip = m_cameraChip = nullptr;
    m_microphoneMenu = m_cameraMenu = m_timerMenu = nullptr;
    m_timerChip = nullptr;
    m_levelBars = nullptr;
    m_error = nullptr;

    m_content = new QWidget(this);
    m_content->setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(kInset, kInset, kInset, kInset);
    stack->setSpacing(0);

    // Without the screen recording permission the gate takes the place of both capture sections
    // and the capture bar row. Their pointers stay null, while recents and the footer are still
    // built.
    if (!m_granted) {
        m_gate = new PermissionGate(m_marksFile, [this] { recheck(); }, m_content);
        stack->addWidget(m_gate);
    } else {
        buildRecordingSection(stack);
        buildScreenshotSection(stack);
        addDivider(stack);
        m_showBarRow = addRow(stack, QStringLiteral("Show capture bar"),
            QStringLiteral("rectangle.bottomhalf.inset.filled"),
            shortcutText(m_preferences.shortcuts(), ShortcutAction::showCaptureBar),
            [this] { leaveFor(m_hooks.showCaptureBar); });
    }
    if (!m_recents.isEmpty()) {
        addDivider(stack);
        buildRecentSection(stack);
    }
    addDivider(stack);
    buildFooter(stack);

    layout()->addWidget(m_content);
    m_content->show();
    // The new widgets carry no state yet, so every refresh runs once. They come after the content
    // is complete because they test which parts exist, and refreshChips also activates the
    // content's layout.
    refreshChips();
    refreshTimerChip();
    refreshPhase();
    refreshError();
    refreshRecovery();
    updateMicrophoneMonitor();
}

void MenuBarPanel::buildRecordingSection(QVBoxLayout* stack)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(9);
    section->setContentsMargins(0, 0, 0, 14);
    section->addWidget(new SectionHeader(QStringLiteral("Screen recording"), m_content));

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_microphoneChip = new CaptureChip(m_content);
    m_microphoneChip->setMetrics(26, 11.5);
    m_microphoneChip->setHelp(QStringLiteral("Microphone"));
    m_microphoneMenu = new QMenu(m_content);
    m_microphoneChip->setMenu(m_microphoneMenu);
    // Filled on opening rather than on building, so the entries come from the device list as it
    // stands at that moment.
    connect(m_microphoneMenu, &QMenu::aboutToShow, this, [this] {
        // "No microphone" switches the microphone off, then forgets the device, in two writes.
        const auto none = [this] {
            CaptureOptions off = m_preferences.capture();
            off.captureMicrophone = false;
            m_preferences.setCapture(off);
            // Read back instead of reusing the first copy, so the second write builds on whatever
            // the preferences hold after the first one.
            CaptureOptions forgotten = m_preferences.capture();
            forgotten.microphoneDeviceID.reset();
            m_preferences.setCapture(forgotten);
        };
        fillDeviceMenu(m_microphoneMenu, QStringLiteral("No microphone"), none, m_microphones,
            [this](const QString& id) { m_model.selectMicrophone(id); });
    });

    m_cameraChip = new CaptureChip(m_content);
    m_cameraChip->setMetrics(26, 11.5);
    m_cameraChip->setHelp(QStringLiteral("Camera"));
    // A long microphone name gives way (its title is cut); the camera chip keeps its natural size.
    m_cameraChip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_cameraMenu = new QMenu(m_content);
    m_cameraChip->setMenu(m_cameraMenu);
    connect(m_cameraMenu, &QMenu::aboutToShow, this, [this] {
        const auto none = [this] {
            CaptureOptions off = m_preferences.capture();
            // There is no separate switch to clear as for the microphone: forgetting the device is
            // all this entry does.
            off.cameraDeviceID.reset();
            m_preferences.setCapture(off);
        };
        fillDeviceMenu(m_cameraMenu, QStringLiteral("No camera"), none, m_cameras,
            [this](const QString& id) { m_model.selectCamera(id); });
    });
    chips->addWidget(m_microphoneChip);
    chips->addWidget(m_cameraChip);
    // Takes up the spare width so that the chips stay at the left at their own size.
    chips->addStretch(1);
    section->addLayout(chips);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    m_tiles << addTile(tiles, "display", "Display", true, {},
        [this] { m_model.startDisplayRecording(std::nullopt, false); });
    m_tiles << addTile(tiles, "macwindow", "Window", true, {}, [this] { m_model.startWindowRecording(false); });
    m_tiles << addTile(tiles, "rectangle.dashed", "Area", true,
        shortcutText(m_preferences.shortcuts(), ShortcutAction::recordArea),
        [this] { m_model.startAreaRecording(false); });
    section->addLayout(tiles);

    // Built with each recording section, with or without an error; refreshError sets its text and
    // hides it when there is none.
    m_error = new QLabel(m_content);
    m_error->setTextFormat(Qt::PlainText); // the system's words, as they stand
    m_error->setWordWrap(true);
    m_error->setFont(lookFont(11));
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, CaptureStyle::red());
    m_error->setPalette(red);
    section->addWidget(m_error);
    stack->addLayout(section);
}

MenuTile* MenuBarPanel::addTile(QHBoxLayout* row, const char* symbol, const char* title, bool records,
    QString shortcut, std::function<void()> capture)
{
    auto* tile = new MenuTile(QString::fromLatin1(symbol), QString::fromLatin1(title), records, std::move(shortcut),
        m_content);
    // A click goes through start, so the capture runs after the panel has been dismissed. The
    // callback is copied, not moved, because the connection can fire more than once.
    connect(tile, &MenuTile::clicked, this, [this, capture] { start(capture); });
    row->addWidget(tile);
    return tile;
}

void MenuBarPanel::buildScreenshotSection(QVBoxLayout* stack)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(9);
    section->setContentsMargins(0, 0, 0, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(new SectionHeader(QStringLiteral("Screenshot"), m_content));
    header->addStretch(1);
    m_timerChip = new CaptureChip(m_content);
    m_timerChip->setMetrics(24, 11);
    m_timerChip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timerMenu = new QMenu(m_content);
    m_timerChip->setMenu(m_timerMenu);
    // Asking OptionChips again on each opening keeps the check mark in line with the current
    // screenshot options.
    connect(m_timerMenu, &QMenu::aboutToShow, this, [this] {
        m_timerMenu->clear();
        const QList<ChipMenuEntry> entries = OptionChips::timerMenu(
            m_preferences.screenshot(), [this](const ScreenshotOptions& options) { m_preferences.setScreenshot(options); });
        for (const ChipMenuEntry& entry : entries) {
            QAction* action = m_timerMenu->addAction(entry.title);
            action->setCheckable(true);
            action->setChecked(entry.checked);
            // The action needs its own copy of choose, because the entries list is gone when this
            // slot returns.
            connect(action, &QAction::triggered, m_timerMenu, [choose = entry.choose] { choose(); });
        }
    });
    header->addWidget(m_timerChip);
    section->addLayout(header);

    // The screenshot flow, as a hot key starts it: a cancel or a failure leaves the bar away.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // stage is itself a reference, so the lambdas below refer to the object that stage() returned
    // and not to a local that ends with this method.
    AppStage& stage = m_model.stage();
    m_screenshotTiles << addTile(tiles, "display", "Display", false, {},
        [&stage] { stage.takeScreenshot(ScreenshotKind::display, false); });
    m_screenshotTiles << addTile(tiles, "macwindow", "Window", false, {},
        [&stage] { stage.takeScreenshot(ScreenshotKind::window, false); });
    m_screenshotTiles << addTile(tiles, "rectangle.dashed", "Area", false,
        shortcutText(m_preferences.shortcuts(), ShortcutAction::screenshotArea),
        [&stage] { stage.takeScreenshot(ScreenshotKind::area, false); });
    section->addLayout(tiles);
    stack->addLayout(section);
}

void MenuBarPanel::refreshTimerChip()
{
    // The chip is missing before the first opening and while the gate is shown, yet the
    // preferences signal can still arrive.
    if (!m_timerChip)
        return;
    const ChipFace face = OptionChips::timerChip(m_preferences.screenshot());
    m_timerChip->setTitle(face.title);
    m_timerChip->setLeadingSymbol(face.symbol);
    m_timerChip->setOn(face.isOn);
    m_timerChip->setHelp(face.help);
    // The chip has a fixed size policy, so the layout must be told that a new title changed its
    // natural width.
    m_timerChip->updateGeometry();
}

void MenuBarPanel::buildRecentSection(QVBoxLayout* stack)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(9);
    section->setContentsMargins(0, 4, 0, 4);
    auto* header = new QHBoxLayout;
    header->addWidget(new SectionHeader(QStringLiteral("Recent"), m_content));
    header->addStretch(1);
    auto* openEditor = new QPushButton(QStringLiteral("Open editor Ctrl+E"), m_content);
    openEditor->setFlat(true);
    openEditor->setCursor(Qt::PointingHandCursor);
    openEditor->setFont(lookFont(12, QFont::DemiBold));
    openEditor->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; background: transparent; }")
                                  .arg(CaptureStyle::link().name()));
    connect(openEditor, &QPushButton::clicked, this, [this] { leaveFor([this] { m_library.openEditor(); }); });
    header->addWidget(openEditor);
    section->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (qsizetype i = 0; i < m_recents.size(); ++i) {
        auto* card = new RecentCard(m_recents[i], kCardWidth, m_content);
        // The item is captured by value, because m_recents may be replaced while the click is
        // being carried out.
        connect(card, &RecentCard::clicked, this,
            [this, item = m_recents[i]] { leaveFor([this, item] { m_library.open(item); }); });
        // Quotient and remainder fill the grid row by row, from the left.
        grid->addWidget(card, int(i / kCardsPerRow), int(i % kCardsPerRow), Qt::AlignTop | Qt::AlignLeft);
        m_cards << card;
    }
    section->addLayout(grid);
    stack->addLayout(section);
}

void MenuBarPanel::buildFooter(QVBoxLayout* stack)
{
    // The row is built whether or not there is something to recover. refreshRecovery shows or
    // hides it, so it can appear in an open panel without a rebuild.
    m_recoveryRow = addRow(stack, QStringLiteral("Open Auto-saved Project"), QStringLiteral("clock.arrow.circlepath"),
        {}, [this] { leaveFor([this] { m_model.recoverAutosave(); }); });
    addRow(stack, QStringLiteral("Import file…"), QStringLiteral("document.badge.plus"), QStringLiteral("Ctrl+O"),
        [this] { leaveFor([this] { m_library.importFile(); }); });
    addRow(stack, QStringLiteral("Settings…"), {}, QStringLiteral("Ctrl+,"), [this] { leaveFor(m_hooks.showSettings); });
    // Quit leaves the panel as it is: the application's quit closes every window.
    addRow(stack, QStringLiteral("Quit"), {}, QStringLiteral("Ctrl+Q"), [this] { m_hooks.quit(); });
}

void MenuBarPanel::addDivider(QVBoxLayout* stack)
{
    auto* divider = new Divider(m_content);
    stack->addWidget(divider);
    // Kept in order of creation, top to bottom, so that dividers can report their positions.
    m_dividers << divider;
}

PanelRow* MenuBarPanel::addRow(QVBoxLayout* stack, const QString& title, const QString& symbol,
    const QString& shortcut, std::function<void()> action)
{
    auto* row = new PanelRow(title, symbol, shortcut, m_content);
    // The action is connected as it is: addRow does not close the panel, so a caller that wants it
    // closed wraps the action in leaveFor.
    connect(row, &PanelRow::clicked, this, std::move(action));
    stack->addWidget(row);
    m_rows << row;
    return row;
}

PermissionGate* MenuBarPanel::gate() const
{
    return m_gate;
}

PanelRow* MenuBarPanel::row(const QString& title) const
{
    // isVisibleTo asks whether the row would show if the panel did, so the lookup also works on a
    // hidden panel but skips a hidden recovery row. It takes a non-const pointer, hence the cast.
    for (PanelRow* row : m_rows)
        if (row->title() == title && row->isVisibleTo(const_cast<MenuBarPanel*>(this)))
            return row;
    return nullptr;
}

QList<int> MenuBarPanel::dividers() const
{
    QList<int> positions;
    // Gives the y of the hairline itself, in the panel's coordinates, not the top of the 13 px
    // widget.
    for (QWidget* divider : m_dividers)
        positions << divider->mapTo(this, QPoint(0, 6)).y();
    return positions;
}

void MenuBarPanel::refreshChips()
{
    // Both chips are made together in buildRecordingSection, so this one test covers the camera
    // chip too.
    if (!m_microphoneChip)
        return;
    const CaptureOptions& capture = m_preferences.capture();
    const bool microphone = capture.captureMicrophone;
    // When no name is found for the chosen device, the chip reads "Default mic".
    m_microphoneChip->setTitle(microphone ? CaptureDevices::name(capture.microphoneDeviceID, m_microphones)
                                                .value_or(QStringLiteral("Default mic"))
                                          : QStringLiteral("No mic"));
    m_microphoneChip->setOn(microphone);
    m_microphoneChip->setLive(microphone && MicrophoneLevelMonitor::shared().hasSignal());
    m_microphoneChip->setLeadingSymbol(microphone ? QStringLiteral("mic") : QStringLiteral("mic.slash"));
    // The bars need the microphone switched on and its permission, as appear found it.
    const bool bars = microphone && m_microphoneAuthorised;
    if (bars && !m_levelBars) {
        m_levelBars = new LevelBars(2, 2, 11, false);
        m_microphoneChip->setBelow(m_levelBars, true);
        // New bars get the present history at once and need not wait for the next historyChanged.
        refreshLevels();
    } else if (!bars && m_levelBars) {
        // The member is cleared along with the chip's view, so refreshLevels stops writing to bars
        // that are no longer shown.
        m_microphoneChip->setBelow(nullptr, true);
        m_levelBars = nullptr;
    }
    m_microphoneChip->updateGeometry();

    const ChipFace camera = OptionChips::cameraChip(capture, m_cameras);
    m_cameraChip->setTitle(camera.title);
    m_cameraChip->setOn(camera.isOn);
    m_cameraChip->setLeadingSymbol(camera.symbol);
    // A camera that was found leads the chip with its live picture, under the panel's own client.
    if (camera.badgeCamera.isEmpty()) {
        m_cameraChip->setLeadingView(nullptr);
    } else if (auto* shown = qobject_cast<LiveCameraBadge*>(m_cameraChip->leadingView())) {
        // This method runs on each change of the settings or the signal, so a badge already in
        // place is pointed at the device and not built again.
        shown->setDeviceID(camera.badgeCamera);
    } else {
        auto* badge = new LiveCameraBadge(camera.badgeCamera, QLatin1String(kClient), 17, 6);
        followMirroring(*badge, m_preferences);
        m_cameraChip->setLeadingView(badge);
    }
    m_cameraChip->updateGeometry();
    // The chips keep their natural size: the row is laid out again at once, not on a later turn.
    m_content->layout()->activate();
}

void MenuBarPanel::refreshLevels()
{
    if (!m_levelBars)
        return;
    const QList<float>& history = MicrophoneLevelMonitor::shared().history();
    // Takes the last six levels: a history of 20 starts at index 14. One of 4 would start at -2,
    // so the start is held at 0 and all four are passed on.
    m_levelBars->setLevels(history.mid(std::max<qsizetype>(0, history.size() - kLevelCount)));
}

void MenuBarPanel::refreshPhase()
{
    // While the model is busy no tile can start another capture. With the gate showing, the lists
    // are empty and the bar row is null.
    const bool idle = m_model.phase().isIdle();
    for (MenuTile* tile : m_tiles + m_screenshotTiles)
        tile->setEnabled(idle);
    if (m_showBarRow)
        m_showBarRow->setEnabled(idle);
}

void MenuBarPanel::refreshError()
{
    if (!m_error)
        return;
    const std::optional<QString>& message = m_model.errorMessage();
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
    // A hidden panel is left alone, because popUpAt adjusts the size before it places the panel.
    if (isVisible())
        adjustSize();
}

void MenuBarPanel::refreshRecovery()
{
    if (!m_recoveryRow)
        return;
    // Only the visibility changes; the window must then be fitted again, since a row was added or
    // removed.
    m_recoveryRow->setVisible(m_model.pendingRecovery().has_value());
    if (isVisible())
        adjustSize();
}

void MenuBarPanel::updateMicrophoneMonitor()
{
    MicrophoneLevelMonitor& monitor = MicrophoneLevelMonitor::shared();
    const CaptureOptions& capture = m_preferences.capture();
    // With the microphone off, the panel must not stay a client. With it on, calling this again
    // after a change passes the new device under the same client name.
    if (!capture.captureMicrophone)
        monitor.removeClient(QLatin1String(kClient));
    else
        monitor.setClient(QLatin1String(kClient), capture.microphoneDeviceID);
}

void MenuBarPanel::start(std::function<void()> capture)
{
    // The queued call below has the model as its context, not the panel, so it does not depend on
    // the panel staying alive and is dropped if the model goes first.
    dismissPanel();
    // On a later turn of the event loop: the popup is gone before an overlay or the capture comes up.
    QMetaObject::invokeMethod(&m_model, std::move(capture), Qt::QueuedConnection);
}

void MenuBarPanel::leaveFor(std::function<void()> action)
{
    // Unlike start, the action runs in the same turn, straight after the panel has closed, so the
    // panel does not lie over a window the action opens.
    dismissPanel();
    // A hook that was not supplied is an empty function, and calling one would throw.
    if (action)
        action();
}

void MenuBarPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Glass::fill(CaptureStyle::tint()));
    painter.drawRoundedRect(QRectF(rect()), Metrics::largeRadius, Metrics::largeRadius);
}

void MenuBarPanel::resizeEvent(QResizeEvent*)
{
    // Without a compositing manager the corners outside the rounding would show black: they are cut away.
    if (Glass::compositing()) {
        // A mask set earlier, when no compositing manager was running, would otherwise go on
        // cutting the window.
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), Metrics::largeRadius, Metrics::largeRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void MenuBarPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Invalid means not closed at present. toggleAt tests for this, so only a hide after the
    // latest showing can swallow a click.
    m_closed.invalidate();
}

void MenuBarPanel::mousePressEvent(QMouseEvent* event)
{
    // A popup also receives presses outside its own rectangle. The point is kept in global
    // coordinates, to be compared with the icon's rectangle in toggleAt, and before the base call,
    // which closes a popup on such a press.
    if (!rect().contains(event->position().toPoint()))
        m_outsidePress = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

void MenuBarPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // An outside click hides the panel without going through dismissPanel, so the microphone
    // client is removed here as well.
    MicrophoneLevelMonitor::shared().removeClient(QLatin1String(kClient));
    // Starts the clock that toggleAt compares with kSameClickMs.
    m_closed.start();
}

} // namespace tavrin
