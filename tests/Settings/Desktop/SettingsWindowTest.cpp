#include "Settings/SettingsWindow.h"
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ToggleSwitch.h"
#include "Platform/X11/KeyGrabber.h"
#include "Settings/PermissionChecklist.h"
#include "Settings/QuickExportSettingsView.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/SettingsWindowController.h"
#include "Settings/ShortcutRecorder.h"
#include "Settings/ShortcutRow.h"
#include "Settings/ShortcutSettingsView.h"
#include "Shell/AppActivation.h"
#include "Shell/GlobalHotKeys.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/SwitchPicture.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The window is a real window on an X server of this program's own, with a window manager, made before the
// application connects: key presses from xdotool reach the focused window, and the hot keys are grabbed on a
// server no other test shares.
PrivateXServer* const kServer = serverForTheApplication();

constexpr uint64_t ctrlShift = KeyCombo::control | KeyCombo::shift;

// The settings window over a settings file of its own, with the application's hot keys wired as the
// application wires them: every assignment of the shortcuts is grabbed again unless a recorder suspended them.
struct WindowFixture {
    QTemporaryDir folder;
    Preferences preferences { folder.filePath("Tavrin.conf") };
    GlobalHotKeys& hotKeys = GlobalHotKeys::shared();
    std::vector<ShortcutAction> pressed;
    SettingsWindowController controller { preferences, hotKeys };

    WindowFixture()
    {
        Icons::install();
        EXPECT_TRUE(kServer->running());
        EXPECT_TRUE(kServer->startWindowManager());
        hotKeys.handler = [this](ShortcutAction action) { pressed.push_back(action); };
        QObject::connect(&preferences, &Preferences::shortcutsAssigned, &preferences, [this] {
            if (!hotKeys.suspended())
                hotKeys.apply(preferences.shortcuts());
        });
        hotKeys.apply(preferences.shortcuts());
    }
    ~WindowFixture()
    {
        hotKeys.handler = nullptr;
        hotKeys.unregisterAll();
    }

    // Opens the window at pane and waits until it has the keyboard focus.
    SettingsWindow* open(SettingsPane pane)
    {
        controller.show(pane);
        SettingsWindow* window = controller.window();
        if (!window || !QTest::qWaitForWindowActive(window, 20000))
            return nullptr;
        return window;
    }
    ShortcutRow* row(ShortcutAction action) const { return controller.window()->shortcuts()->row(action); }

    bool key(const char* keys) const { return kServer->xdotool({ QStringLiteral("key"), QString::fromLatin1(keys) }); }
    // Presses keys and waits until the recorder has stopped.
    bool record(ShortcutRecorder* recorder, const char* keys) const
    {
        QTest::mouseClick(recorder->recordButton(), Qt::LeftButton);
        if (!recorder->recording() || !key(keys))
            return false;
        return waitTurningEvents([&] { return !recorder->recording(); });
    }
    // Presses keys and waits until the hot key's action ran.
    // The window as a person would see it once the pending layouts ran, kept as a picture.
    void keepPicture(QWidget* window, const QString& name) const
    {
        for (int pass = 0; pass < 3; ++pass) // nested layouts post their requests one level at a time
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        keepGrab(window->grab().toImage(), name);
    }
    // Opens the window at pane in the application's look, and keeps its picture.
    SettingsWindow* openInTheLook(SettingsPane pane, const QString& pictureName)
    {
        applyApplicationLook();
        SettingsWindow* window = open(pane);
        if (window)
            keepPicture(window, pictureName);
        return window;
    }
    bool pressHotKey(const char* keys, size_t count)
    {
        return key(keys) && waitTurningEvents([&] { return pressed.size() >= count; }) && pressed.size() == count;
    }
};

} // namespace

// show() opens the one window at Recording, later at the pane used last; asking for a pane of an open window
// switches its tab and makes no second window; every close gives the window back, so the count of open
// windows ends one above where it started after open, close, open.
TEST(SettingsWindow, OpensSwitchesAndCountsOnce)
{
    WindowFixture f;
    AppActivation::shared().setShowInDock(false); // Tavrin lives in the tray until a counted window opens
    const int start = AppActivation::shared().openWindows();
    ASSERT_FALSE(AppActivation::shared().showsInTaskbar());
    SettingsWindow* window = f.open(SettingsPane::recording);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->pane(), SettingsPane::recording);
    EXPECT_EQ(window->windowTitle(), "Tavrin Settings");
    EXPECT_EQ(window->size(), QSize(740, 558));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    EXPECT_EQ(AppActivation::shared().openWindows(), start + 1);
    EXPECT_TRUE(AppActivation::shared().showsInTaskbar());

    for (const SettingsPane pane : settingsPaneValues.cases()) {
        f.controller.show(pane);
        EXPECT_EQ(f.controller.window(), window);
        EXPECT_EQ(window->tabs()->currentIndex(), int(pane));
        EXPECT_EQ(AppActivation::shared().openWindows(), start + 1);
        f.keepPicture(window, "settings-" + settingsPaneValues.toString(pane) + ".png");
    }

    // The tab the user picks is the pane the next window opens at.
    window->tabs()->setCurrentIndex(int(SettingsPane::shortcuts));
    EXPECT_EQ(SettingsNavigation::shared().pane(), SettingsPane::shortcuts);
    SignalCount paneChanges(&SettingsNavigation::shared(), &SettingsNavigation::paneChanged);
    f.controller.show(SettingsPane::shortcuts);
    EXPECT_EQ(paneChanges.count(), 0);

    const QPointer<SettingsWindow> closed(window);
    window->close();
    EXPECT_EQ(f.controller.window(), nullptr);
    EXPECT_EQ(AppActivation::shared().openWindows(), start);
    EXPECT_FALSE(AppActivation::shared().showsInTaskbar());
    ASSERT_TRUE(waitTurningEvents([&] { return closed.isNull(); }));

    f.controller.show();
    ASSERT_TRUE(f.controller.window());
    EXPECT_EQ(f.controller.window()->pane(), SettingsPane::shortcuts);
    EXPECT_EQ(AppActivation::shared().openWindows(), start + 1);
}

// While a recorder records, the hot keys are released: the combination Tavrin grabbed reaches the recorder as
// an ordinary key (and here is refused as another row's), no action runs, and the grab is back afterwards.
TEST(SettingsWindow, RecordingTakesGrabbedKeysAsOrdinaryKeys)
{
    WindowFixture f;
    ASSERT_TRUE(f.hotKeys.registered().contains(ShortcutAction::showCaptureBar));
    ASSERT_TRUE(f.open(SettingsPane::shortcuts));
    ASSERT_TRUE(f.pressHotKey("ctrl+alt+shift+space", 1));

    ShortcutRow* row = f.row(ShortcutAction::recordArea);
    ShortcutRecorder* recorder = row->recorder();
    QTest::mouseClick(recorder->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(recorder->recording());
    EXPECT_EQ(recorder->recordButton()->text(), "Type shortcut…");
    EXPECT_TRUE(f.hotKeys.suspended());
    EXPECT_TRUE(f.hotKeys.registered().empty());
    f.keepPicture(f.controller.window(), "settings-shortcuts-recording.png");

    // A lone modifier key is no combination: recording goes on.
    ASSERT_TRUE(f.key("shift"));
    ASSERT_TRUE(f.key("ctrl+alt+shift+space"));
    ASSERT_TRUE(waitTurningEvents([&] { return !recorder->recording(); }));
    EXPECT_EQ(f.pressed.size(), 1u);
    EXPECT_EQ(row->message(), "Ctrl+Alt+Shift+Space is already “Show capture bar”.");
    EXPECT_EQ(row->textLabel()->text(), "Ctrl+Alt+Shift+Space is already “Show capture bar”.");
    EXPECT_EQ(f.preferences.shortcuts().combo(ShortcutAction::recordArea), defaultCombo(ShortcutAction::recordArea));
    EXPECT_FALSE(f.hotKeys.suspended());
    f.keepPicture(f.controller.window(), "settings-shortcuts-refused.png");
    ASSERT_TRUE(f.pressHotKey("ctrl+alt+shift+space", 2));

    // A free combination is stored and grabbed at once; the reset button appears. While recording, the key is
    // no shortcut of Tavrin's own windows either.
    QShortcut inApp(QKeySequence(QStringLiteral("Ctrl+Alt+K")), f.controller.window());
    inApp.setContext(Qt::ApplicationShortcut);
    int inAppRuns = 0;
    QObject::connect(&inApp, &QShortcut::activated, [&] { ++inAppRuns; });
    ASSERT_TRUE(f.record(recorder, "ctrl+alt+k"));
    EXPECT_EQ(inAppRuns, 0);
    const KeyCombo ctrlAltK { 40, KeyCombo::control | KeyCombo::option, "K" };
    EXPECT_EQ(f.preferences.shortcuts().combo(ShortcutAction::recordArea), ctrlAltK);
    EXPECT_EQ(row->message(), std::nullopt);
    EXPECT_EQ(recorder->recordButton()->text(), "Ctrl+Alt+K");
    EXPECT_TRUE(row->resetButton()->isVisible());
    EXPECT_TRUE(f.hotKeys.registered().contains(ShortcutAction::recordArea));
    ASSERT_TRUE(f.pressHotKey("ctrl+alt+k", 3));
    EXPECT_EQ(f.pressed.back(), ShortcutAction::recordArea);

    // Escape keeps the combination; Backspace and Delete switch the shortcut off ("Not set", reset shown).
    const struct {
        const char* key;
        std::optional<KeyCombo> after;
    } endings[] = { { "Escape", ctrlAltK }, { "BackSpace", std::nullopt }, { "Delete", std::nullopt } };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.key);
        f.preferences.setShortcuts([&] {
            ShortcutSettings s = f.preferences.shortcuts();
            s.setCombo(ShortcutAction::recordArea, ctrlAltK);
            return s;
        }());
        ASSERT_TRUE(f.record(recorder, e.key));
        EXPECT_EQ(f.preferences.shortcuts().combo(ShortcutAction::recordArea), e.after);
        EXPECT_EQ(recorder->recordButton()->text(), e.after ? "Ctrl+Alt+K" : "Not set");
        EXPECT_TRUE(row->resetButton()->isVisible());
        EXPECT_EQ(recorder->clearButton()->isVisible(), e.after.has_value());
        EXPECT_FALSE(f.hotKeys.suspended());
    }
    // The row's default removes the override and hides the reset button again.
    ASSERT_TRUE(f.record(recorder, "ctrl+alt+shift+r"));
    EXPECT_FALSE(f.preferences.shortcuts().overrides.contains(ShortcutAction::recordArea));
    EXPECT_FALSE(row->resetButton()->isVisible());
}

// One recorder records at a time: starting a second stops the first, and the hot keys stay released until the
// second ends. Closing the window mid-recording ends it: the filter goes and the hot keys are grabbed again.
TEST(SettingsWindow, OneRecorderAndClosingMidRecording)
{
    WindowFixture f;
    ASSERT_TRUE(f.open(SettingsPane::shortcuts));
    ShortcutRecorder* first = f.row(ShortcutAction::recordDisplay)->recorder();
    ShortcutRecorder* second = f.row(ShortcutAction::openEditor)->recorder();
    QTest::mouseClick(first->recordButton(), Qt::LeftButton);
    QTest::mouseClick(second->recordButton(), Qt::LeftButton);
    EXPECT_FALSE(first->recording());
    EXPECT_TRUE(second->recording());
    EXPECT_EQ(ShortcutRecorder::active(), second);
    EXPECT_TRUE(f.hotKeys.suspended());
    EXPECT_TRUE(f.hotKeys.registered().empty());

    f.controller.window()->close();
    EXPECT_EQ(ShortcutRecorder::active(), nullptr);
    EXPECT_FALSE(f.hotKeys.suspended());
    EXPECT_TRUE(f.hotKeys.registered().contains(ShortcutAction::showCaptureBar));
    ASSERT_TRUE(f.pressHotKey("ctrl+alt+shift+space", 1));

    // Keys reach other windows again.
    QWidget other;
    QPushButton button("Press", &other);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 20000));
    button.setFocus();
    ASSERT_TRUE(f.key("space"));
    ASSERT_TRUE(waitTurningEvents([&] { return clicks == 1; }));
}

// Ctrl+W and Esc, pressed on the keyboard, close the window as they close Tavrin's other windows; Esc while a
// shortcut is being recorded only ends the recording, and the window stays.
TEST(SettingsWindow, CtrlWAndEscCloseIt)
{
    WindowFixture f;
    for (const char* keys : { "ctrl+w", "Escape" }) {
        SCOPED_TRACE(keys);
        const QPointer<SettingsWindow> window = f.open(SettingsPane::recording);
        ASSERT_TRUE(window);
        f.keepPicture(
            window, QStringLiteral("settings-before-%1.png").arg(QString::fromLatin1(keys).replace('+', '-')));
        ASSERT_TRUE(f.key(keys));
        EXPECT_TRUE(waitTurningEvents([&] { return window.isNull(); })) << "the window closed";
        EXPECT_EQ(f.controller.window(), nullptr);
    }

    SettingsWindow* window = f.open(SettingsPane::shortcuts);
    ASSERT_TRUE(window);
    ShortcutRecorder* recorder = f.row(ShortcutAction::recordDisplay)->recorder();
    QTest::mouseClick(recorder->recordButton(), Qt::LeftButton);
    ASSERT_TRUE(recorder->recording());
    ASSERT_TRUE(f.key("Escape"));
    ASSERT_TRUE(waitTurningEvents([&] { return !recorder->recording(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller.window(), window);
    EXPECT_TRUE(window->isVisible());
}

// A combination another X client holds, chosen or a default, is stored but not grabbed: the row says another
// program uses it.
// A combination the desktop's screenshot tool uses shows the clash line instead; the desktop's shortcuts are
// read when the pane shows again, not on a repaint.
TEST(SettingsWindow, RefusedAndClashingCombinations)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qunsetenv("XDG_CURRENT_DESKTOP");
    QFile kde(config.filePath("kglobalshortcutsrc"));
    ASSERT_TRUE(kde.open(QIODevice::WriteOnly));
    kde.write("[org.kde.spectacle.desktop]\nRectangularRegionScreenShot=Ctrl+Alt+Shift+S,Meta+Shift+Print,Capture "
              "Rectangular Region\n");
    kde.close();

    WindowFixture f;
    KeyGrabber other([](int) {});
    ASSERT_EQ(other.grab(1, 'j', Qt::ControlModifier | Qt::AltModifier), KeyGrabber::Result::grabbed);
    // The other program takes Ctrl+Alt+Shift+R first, as at a launch of Tavrin after it.
    f.hotKeys.unregisterAll();
    ASSERT_EQ(
        other.grab(2, 'r', Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier), KeyGrabber::Result::grabbed);
    f.hotKeys.apply(f.preferences.shortcuts());
    EXPECT_EQ(f.hotKeys.taken(), std::set { ShortcutAction::recordArea });
    ASSERT_TRUE(f.open(SettingsPane::shortcuts));
    // Every combination reads whole on its button, the longest default (Ctrl+Alt+Shift+Space) too.
    for (const ShortcutAction action : shortcutActionValues.cases()) {
        const QPushButton* button = f.row(action)->recorder()->recordButton();
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    ShortcutRow* record = f.row(ShortcutAction::recordArea);
    EXPECT_TRUE(record->warningLabel()->isVisibleTo(record));
    EXPECT_EQ(record->warningLabel()->text(), "Another program holds Ctrl+Alt+Shift+R and gets it first.");

    ShortcutRow* editor = f.row(ShortcutAction::openEditor);
    EXPECT_FALSE(editor->warningLabel()->isVisibleTo(editor));
    editor->assign(KeyCombo { 38, KeyCombo::control | KeyCombo::option, "J" });
    EXPECT_EQ(f.preferences.shortcuts().combo(ShortcutAction::openEditor),
        (KeyCombo { 38, KeyCombo::control | KeyCombo::option, "J" }));
    EXPECT_TRUE(f.hotKeys.taken().contains(ShortcutAction::openEditor));
    EXPECT_TRUE(editor->warningLabel()->isVisibleTo(editor));
    EXPECT_EQ(editor->warningLabel()->text(), "Another program holds Ctrl+Alt+J and gets it first.");

    ShortcutRow* area = f.row(ShortcutAction::screenshotArea);
    EXPECT_EQ(area->warningLabel()->text(), "The desktop still uses Ctrl+Alt+Shift+S and gets it first.");
    EXPECT_FALSE(area->turnOffButton()->isVisibleTo(area)); // no known desktop settings program
    // With the warnings showing, the rows still fit across the pane (it never scrolls sideways).
    ShortcutSettingsView* pane = f.controller.window()->shortcuts();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_LE(pane->widget()->minimumSizeHint().width(), pane->viewport()->width());
    f.keepPicture(f.controller.window(), "settings-shortcuts-warnings.png");

    ASSERT_TRUE(kde.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kde.write("[org.kde.spectacle.desktop]\nRectangularRegionScreenShot=none,Meta+Shift+Print,Capture\n");
    kde.close();
    f.controller.window()->repaint();
    EXPECT_EQ(area->warningLabel()->text(), "The desktop still uses Ctrl+Alt+Shift+S and gets it first.");
    f.controller.show(SettingsPane::recording);
    f.controller.show(SettingsPane::shortcuts);
    EXPECT_FALSE(area->warningLabel()->isVisibleTo(area));
}

// The checklist as the capture bar will show it, kept as a picture: the test machine grants the screen and the
// microphone, not the camera.
TEST(SettingsWindow, ChecklistOnTheTestMachine)
{
    WindowFixture f;
    int changes = 0;
    PermissionChecklist checklist(
        PermissionAccess::system(f.preferences.fileName()), f.preferences.fileName(), [&] { ++changes; });
    checklist.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&checklist, 20000));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(checklist.rules().status(OrvelPermission::screenRecording).state, PermissionState::granted);
    EXPECT_EQ(checklist.rules().status(OrvelPermission::microphone).state, PermissionState::granted);
    EXPECT_EQ(checklist.detailLabel(OrvelPermission::camera)->text(), "No camera was found. Connect one to record it.");
    EXPECT_EQ(checklist.footerLabel()->text(), "You can change these later in Settings → Permissions.");
    f.keepPicture(&checklist, "permission-checklist.png");
}

// In the application's dark look every tab shows its symbol, light on the dark tab bar: the brightest pixel of the
// symbol's square at the tab's leading end stands well above the bar's background.
TEST(SettingsWindow, EveryTabShowsItsSymbolOnTheDarkBar)
{
    WindowFixture f;
    SettingsWindow* window = f.openInTheLook(SettingsPane::recording, QStringLiteral("settings-dark-tabs.png"));
    ASSERT_TRUE(window);
    QTabBar* bar = window->tabs()->tabBar();
    const QImage tabs = bar->grab().toImage();
    const double ratio = tabs.devicePixelRatio();
    const int background = qGray(window->palette().color(QPalette::Window).rgb());
    for (const SettingsPane pane : settingsPaneValues.cases()) {
        SCOPED_TRACE(settingsPaneValues.toString(pane).toStdString());
        const QRect tab = bar->tabRect(int(pane));
        const QSize icon = bar->iconSize();
        // The symbol stands at the tab's leading end, centred vertically, before the title, which starts past the
        // symbol's width and a margin on either side of it.
        int brightest = 0;
        const int top = tab.top() + (tab.height() - icon.height()) / 2;
        for (int y = top; y < top + icon.height(); ++y)
            for (int x = tab.left(); x < tab.left() + icon.width() + 10; ++x)
                brightest = std::max(brightest, qGray(tabs.pixel(int(x * ratio), int(y * ratio))));
        EXPECT_GE(brightest - background, 120) << "brightest " << brightest << " on " << background;
    }
}

// The Quick Export tab's last row, in the application's look, ends in a switch without a label of its own, filled
// with the accent colour while on: on at first (the widget shows after a recording), its white knob at the trailing
// end; a click turns it off, and the widget with it, the knob at the leading end of a grey track.
TEST(SettingsWindow, TheQuickExportWidgetRowEndsInAnAccentSwitch)
{
    WindowFixture f;
    SettingsWindow* window = f.openInTheLook(SettingsPane::quickExport, QStringLiteral("settings-quick-export.png"));
    ASSERT_TRUE(window);
    auto* toggle = window->quickExport()->widgetSwitch();
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_TRUE(toggle->text().isEmpty());
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Show quick export widget after recording"));
    ASSERT_TRUE(f.preferences.showQuickExportWidget());
    const QColor accent = Palette::current().accent;
    const SwitchPicture on = SwitchPicture::of(*toggle);
    keepGrab(on.image.scaled(on.image.size() * 4), QStringLiteral("quick-export-switch-on.png"));
    EXPECT_GT(on.image.width(), on.image.height()) << "a switch lies on its side";
    EXPECT_TRUE(nearColour(on.trailing, Qt::white)) << on.trailing.name().toStdString();
    EXPECT_TRUE(nearColour(on.leading, accent)) << on.leading.name().toStdString();

    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(f.preferences.showQuickExportWidget());
    const SwitchPicture off = SwitchPicture::of(*toggle);
    keepGrab(off.image.scaled(off.image.size() * 4), QStringLiteral("quick-export-switch-off.png"));
    EXPECT_TRUE(nearColour(off.leading, Qt::white)) << off.leading.name().toStdString();
    EXPECT_FALSE(nearColour(off.trailing, accent, 60)) << off.trailing.name().toStdString();
}
