#include "CaptureBar/BarPlacement.h"
#include "CaptureBar/CaptureTabs.h"
#include "CaptureBar/FolderShape.h"
#include "CaptureBar/OptionChips.h"
#include "CaptureBar/RecentStrip.h"
#include "CaptureBar/SettingsMenu.h"
#include "Shell/Preferences.h"
#include "Support/LocaleDates.h"
#include "TestSupport/Printers.h"

#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;

// The bar is 46 % of the main work area's width, at least 820 and at most 1180, an even number; 820 without a
// screen.
TEST(CaptureBarRules, BarWidthFollowsTheWorkArea)
{
    const std::vector<std::pair<std::optional<double>, int>> cases = { { 1500, 820 }, { 1784, 820 }, { 1785, 822 },
        { 1801, 828 }, { 1920, 884 }, { 2000, 920 }, { 3000, 1180 }, { 8000, 1180 }, { std::nullopt, 820 } };
    for (const auto& [visible, width] : cases)
        EXPECT_EQ(BarPlacement::barWidth(visible), width) << visible.value_or(-1);
}

// The stored tab is its raw value ("video" for recording); anything else opens the recording tab.
TEST(CaptureBarRules, TabsPersistByRawValue)
{
    QTemporaryDir scratch;
    QSettings settings(scratch.filePath(QStringLiteral("t.conf")), QSettings::IniFormat);
    EXPECT_EQ(CaptureTabs::stored(settings), CaptureTab::recording) << "nothing stored";
    const std::vector<std::pair<QString, CaptureTab>> cases = { { "video", CaptureTab::recording },
        { "screenshot", CaptureTab::screenshot }, { "library", CaptureTab::library },
        { "recording", CaptureTab::recording }, { "Library", CaptureTab::recording }, { "", CaptureTab::recording } };
    for (const auto& [raw, tab] : cases) {
        settings.setValue(QLatin1String(CaptureTabs::key), raw);
        EXPECT_EQ(CaptureTabs::stored(settings), tab) << raw.toStdString();
    }
    CaptureTabs::store(settings, CaptureTab::library);
    EXPECT_EQ(QSettings(settings.fileName(), QSettings::IniFormat).value("recorderBar.mode").toString(), "library");
    CaptureTabs::store(settings, CaptureTab::recording);
    EXPECT_EQ(QSettings(settings.fileName(), QSettings::IniFormat).value("recorderBar.mode").toString(), "video");
    EXPECT_EQ(CaptureTabs::info(CaptureTab::screenshot).tooltip(), "Screenshot (Ctrl+2)");
}

TEST(CaptureBarRules, CameraNamesAreShortened)
{
    const std::vector<std::pair<QString, QString>> cases = { { "Desk Camera (USB)", "Desk" }, { "Room Camera", "Room" },
        { "Desk (USB) Camera", "Desk" }, { "Camera (USB)", "Camera" }, { " Camera", " Camera" },
        { "Integrated Webcam", "Integrated Webcam" }, { "(USB) Camera", "(USB)" }, { "Camera", "Camera" },
        { "A Camera Camera", "A Camera" } };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(OptionChips::shortCameraName(name), title) << name.toStdString();
}

// What each device chip shows for the options and the devices found.
TEST(CaptureBarRules, DeviceChipsFollowTheOptionsAndTheDevices)
{
    const QList<CaptureDeviceOption> cameras = { { "cam-1", "Desk Camera (USB)" } };
    const QList<CaptureDeviceOption> microphones = { { "virtual_mic", "Virtual Mic" } };
    CaptureOptions options;
    options.cameraDeviceID = "cam-1";
    EXPECT_EQ(OptionChips::cameraChip(options, cameras),
        (ChipFace { "Desk", "video", true, false, OptionChips::cameraChip({}, {}).help, "cam-1" }))
        << "the chosen camera's live badge leads the chip";
    options.cameraDeviceID = "gone";
    EXPECT_EQ(OptionChips::cameraChip(options, cameras).title, "No camera");
    EXPECT_EQ(OptionChips::cameraChip(options, cameras).symbol, "video.slash");
    EXPECT_FALSE(OptionChips::cameraChip(options, cameras).isOn);
    EXPECT_EQ(OptionChips::cameraChip(options, cameras).badgeCamera, "") << "no badge for a camera not found";

    options.captureMicrophone = false;
    options.microphoneDeviceID = "virtual_mic";
    EXPECT_EQ(OptionChips::microphoneChip(options, microphones, true),
        (ChipFace { "No microphone", "mic.slash", false, false, "Microphone" }));
    options.captureMicrophone = true;
    EXPECT_EQ(OptionChips::microphoneChip(options, microphones, true),
        (ChipFace { "Virtual Mic", "mic", true, true, "Microphone" }));
    options.microphoneDeviceID.reset();
    EXPECT_EQ(OptionChips::microphoneChip(options, microphones, false).title, "Default microphone");
    options.microphoneDeviceID = "unplugged";
    EXPECT_EQ(OptionChips::microphoneChip(options, microphones, false).title, "Default microphone");

    options.captureSystemAudio = true;
    EXPECT_EQ(OptionChips::systemAudioChip(options).title, "System audio");
    options.captureSystemAudio = false;
    EXPECT_EQ(OptionChips::systemAudioChip(options).symbol, "speaker.slash");
}

namespace {

QStringList titles(const QList<ChipMenuEntry>& entries)
{
    QStringList list;
    for (const ChipMenuEntry& entry : entries)
        list << (entry.isDivider() ? QStringLiteral("—") : entry.title) + (entry.checked ? "✓" : "");
    return list;
}

ChipMenuEntry entry(const QList<ChipMenuEntry>& entries, const QString& title)
{
    for (const ChipMenuEntry& each : entries)
        if (each.title == title)
            return each;
    ADD_FAILURE() << "no entry " << title.toStdString();
    return { title, false, [] { } };
}

} // namespace

// The device menus: "No …" alone without devices, a divider and the full names with them; each choice stores a
// whole new options value with only its fields changed, or goes to the application state for a device.
TEST(CaptureBarRules, DeviceMenusOfferTheDevices)
{
    CaptureOptions options;
    options.captureMicrophone = true;
    options.microphoneDeviceID = "virtual_mic";
    options.cameraDeviceID = "cam-1";
    std::optional<CaptureOptions> stored;
    QString chosen;
    const auto store = [&](const CaptureOptions& value) { stored = value; };
    const auto choose = [&](const QString& id) { chosen = id; };

    EXPECT_EQ(titles(OptionChips::cameraMenu({}, options, store, choose)), QStringList { "No camera" });
    EXPECT_EQ(titles(OptionChips::microphoneMenu({}, options, store, choose)), QStringList { "No microphone" });
    const QList<CaptureDeviceOption> cameras = { { "cam-1", "Desk Camera (USB)" }, { "cam-2", "Room Camera" } };
    const auto cameraMenu = OptionChips::cameraMenu(cameras, options, store, choose);
    EXPECT_EQ(titles(cameraMenu), (QStringList { "No camera", "—", "Desk Camera (USB)", "Room Camera" }));
    entry(cameraMenu, "Room Camera").choose();
    EXPECT_EQ(chosen, "cam-2");
    EXPECT_FALSE(stored) << "a device goes through the application state";
    entry(cameraMenu, "No camera").choose();
    ASSERT_TRUE(stored);
    CaptureOptions expected = options;
    expected.cameraDeviceID.reset();
    EXPECT_EQ(*stored, expected);

    entry(OptionChips::microphoneMenu({ { "virtual_mic", "Virtual Mic" } }, options, store, choose), "No microphone")
        .choose();
    expected = options;
    expected.captureMicrophone = false;
    expected.microphoneDeviceID.reset();
    EXPECT_EQ(*stored, expected);

    const auto audio = OptionChips::systemAudioMenu(options, store);
    EXPECT_EQ(titles(audio), (QStringList { "No system audio", "System audio" }));
    entry(audio, "No system audio").choose();
    EXPECT_FALSE(stored->captureSystemAudio);
}

// The screenshot tab's chips and their pickers, the current value checked (none for a timer off the list).
TEST(CaptureBarRules, ScreenshotChipsAndPickers)
{
    ScreenshotOptions options;
    std::optional<ScreenshotOptions> stored;
    const auto store = [&](const ScreenshotOptions& value) { stored = value; };
    struct Case {
        int timer;
        QString title;
        bool lit;
        QStringList menu;
    };
    const std::vector<Case> cases = {
        { 0, "No timer", false, { "No timer✓", "3 seconds", "5 seconds", "10 seconds" } },
        { 10, "10s timer", true, { "No timer", "3 seconds", "5 seconds", "10 seconds✓" } },
        { 7, "7s timer", true, { "No timer", "3 seconds", "5 seconds", "10 seconds" } },
    };
    for (const Case& c : cases) {
        options.timer = c.timer;
        EXPECT_EQ(OptionChips::timerChip(options).title, c.title);
        EXPECT_EQ(OptionChips::timerChip(options).isOn, c.lit);
        EXPECT_EQ(titles(OptionChips::timerMenu(options, store)), c.menu);
    }
    entry(OptionChips::timerMenu(options, store), "5 seconds").choose();
    EXPECT_EQ(stored->timer, 5);

    options.hideCursor = false;
    EXPECT_EQ(OptionChips::pointerChip(options), (ChipFace { "Hide cursor", "cursorarrow", false, false,
                                                     "Leave the pointer out of the picture" }));
    EXPECT_EQ(titles(OptionChips::pointerMenu(options, store)), (QStringList { "Hide cursor", "Show cursor✓" }));
    options.hideCursor = true;
    EXPECT_EQ(OptionChips::pointerChip(options).symbol, "cursorarrow.slash");

    options.afterCapture = ScreenshotOptions::AfterCapture::saveOnly;
    EXPECT_EQ(OptionChips::afterCaptureChip(options), (ChipFace { "Save only", "tray.and.arrow.down", true, false,
                                                          "What happens once the screenshot is taken" }));
    const auto after = OptionChips::afterCaptureMenu(options, store);
    EXPECT_EQ(titles(after), (QStringList { "Open in editor", "Copy to clipboard", "Save only✓" }));
    entry(after, "Copy to clipboard").choose();
    EXPECT_EQ(stored->afterCapture, ScreenshotOptions::AfterCapture::copyToClipboard);
    EXPECT_TRUE(stored->hideCursor) << "only the chosen field changes";
}

namespace {

QStringList menuTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator() && action->text().isEmpty()) {
            texts << "—";
            continue;
        }
        QString text = action->text();
        if (!action->shortcut().isEmpty())
            text += " [" + action->shortcut().toString() + "]";
        if (action->isCheckable() && action->isChecked())
            text += " ✓";
        if (!action->isEnabled())
            text += " (off)";
        texts << text;
    }
    return texts;
}

QAction* find(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

// The settings menu: its entries in order with the default shortcuts, rows that follow the shortcut settings,
// the countdown picker, the zoom toggle, and entries whose windows do not exist yet disabled.
TEST(CaptureBarRules, SettingsMenuFollowsThePreferences)
{
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("Tavrin.conf")));
    std::vector<ShortcutAction> performed;
    QUrl opened;
    SettingsMenuHooks hooks;
    hooks.perform = [&](ShortcutAction action) { performed.push_back(action); };
    hooks.openFolder = [&](const QUrl& url) { opened = url; };
    hooks.quit = [] { };
    QMenu menu;
    SettingsMenu::fill(menu, preferences, hooks);
    EXPECT_EQ(menuTexts(menu),
        (QStringList { "Auto-zoom on cursor ✓", "Recording countdown", "—", "Keyboard Shortcuts",
            "Show capture bar [Ctrl+Alt+Shift+Space]", "Record display [Ctrl+Alt+Shift+D]",
            "Record window [Ctrl+Alt+Shift+W]", "Record area [Ctrl+Alt+Shift+R]", "Screenshot area [Ctrl+Alt+Shift+S]",
            "Switch tab   Ctrl+1 · Ctrl+2 · Ctrl+3 (off)", "Edit Shortcuts… (off)", "—", "Settings… (off)",
            "Recordings Folder", "—", "Quit Tavrin" }));
    QMenu* countdown = find(menu, "Recording countdown")->menu();
    ASSERT_TRUE(countdown);
    EXPECT_EQ(menuTexts(*countdown), (QStringList { "Off", "3 seconds ✓", "5 seconds" }));

    find(menu, "Record window")->trigger();
    EXPECT_EQ(performed, std::vector { ShortcutAction::recordWindow });
    find(*countdown, "5 seconds")->trigger();
    EXPECT_EQ(preferences.capture().countdown, 5);
    find(menu, "Auto-zoom on cursor")->trigger();
    EXPECT_FALSE(preferences.render().zoom.enabled);
    preferences.setRecordingsDirectory(scratch.path());
    find(menu, "Recordings Folder")->trigger();
    EXPECT_EQ(opened, QUrl::fromLocalFile(scratch.path()));

    // A removed shortcut loses its row; one given to "Open editor" adds the last row; a key with no menu form
    // is written out after three spaces. A countdown off the list checks nothing.
    ShortcutSettings shortcuts;
    shortcuts.setCombo(ShortcutAction::recordDisplay, std::nullopt);
    shortcuts.setCombo(ShortcutAction::openEditor, KeyCombo { 14, KeyCombo::control | KeyCombo::option, "E" });
    shortcuts.setCombo(ShortcutAction::recordArea, KeyCombo { 999, KeyCombo::control, "§" });
    preferences.setShortcuts(shortcuts);
    CaptureOptions capture = preferences.capture();
    capture.countdown = 7;
    preferences.setCapture(capture);
    SettingsMenu::fill(menu, preferences, hooks);
    const QStringList texts = menuTexts(menu);
    EXPECT_EQ(texts.mid(4, 5),
        (QStringList { "Show capture bar [Ctrl+Alt+Shift+Space]", "Record window [Ctrl+Alt+Shift+W]",
            "Record area   Ctrl+§", "Screenshot area [Ctrl+Alt+Shift+S]", "Open editor [Ctrl+Alt+E]" }));
    find(menu, "Record area   Ctrl+§")->trigger();
    EXPECT_EQ(performed.back(), ShortcutAction::recordArea);
    EXPECT_EQ(menuTexts(*find(menu, "Recording countdown")->menu()), (QStringList { "Off", "3 seconds", "5 seconds" }));
}

// The saved origin reads back exactly; text that cannot be read is (0, 0), tested like any origin.
TEST(CaptureBarRules, SavedOriginRoundTrips)
{
    for (const QPointF point : { QPointF(550, 72), QPointF(-100.5, 1e-3), QPointF(0.1 + 0.2, 3000) })
        EXPECT_EQ(BarPlacement::parseOrigin(BarPlacement::originText(point)), point);
    EXPECT_EQ(BarPlacement::originText({ 550, 72 }), "{550, 72}");
    for (const QString text : { "", "nonsense", "{1, }", "{nan, 3}", "{1, 2, 3}" })
        EXPECT_EQ(BarPlacement::parseOrigin(text), QPointF()) << text.toStdString();
}

// First show, a saved origin that still meets a work area, one that meets none, and no screen at all.
TEST(CaptureBarRules, RestoredPlace)
{
    const QRectF left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
    const QSizeF size(912, 124);
    const double h = 1080;
    // No saved origin: centred, the lower edge 72 above the bottom of the main work area.
    EXPECT_EQ(BarPlacement::restoredTopLeft(std::nullopt, size, { left, right }, left, h, {}),
        QPointF(960 - 456, 1080 - 72 - 124));
    // Saved on the right-hand screen: kept there.
    const QString onRight = BarPlacement::originText(BarPlacement::originOf(QRectF(QPointF(2000, 500), size), h));
    EXPECT_EQ(BarPlacement::restoredTopLeft(onRight, size, { left, right }, left, h, {}), QPointF(2000, 500));
    // That screen gone: the default place.
    EXPECT_EQ(BarPlacement::restoredTopLeft(onRight, size, { left }, left, h, {}), QPointF(504, 884));
    // Unreadable text is (0, 0): the bar's lower-left corner at the bottom-left of the primary screen.
    EXPECT_EQ(BarPlacement::restoredTopLeft(QStringLiteral("?"), size, { left }, left, h, {}), QPointF(0, 1080 - 124));
    // No screen at all: where it was.
    EXPECT_EQ(BarPlacement::restoredTopLeft(onRight, size, {}, std::nullopt, h, QPointF(7, 8)), QPointF(7, 8));
}

// A resize keeps the centre and the top edge (growing downward) or the bottom edge; a move passes untouched.
TEST(CaptureBarRules, ResizesKeepThePlace)
{
    const QRectF current(100, 500, 900, 124);
    struct Case {
        QRectF requested;
        bool keepsPlace, growsDownward;
        QRectF result;
    };
    const std::vector<Case> cases = {
        { { 100, 500, 900, 168 }, true, true, { 100, 500, 900, 168 } },
        { { 0, 0, 900, 168 }, true, false, { 100, 456, 900, 168 } },
        { { 0, 0, 899, 124 }, true, true, { 101, 500, 899, 124 } }, // 550 - 449.5 = 100.5 → 101
        { { 300, 40, 900, 124 }, true, true, { 300, 40, 900, 124 } }, // a move
        { { 0, 0, 800, 80 }, false, true, { 0, 0, 800, 80 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarPlacement::anchored(c.requested, current, c.keepsPlace, c.growsDownward), c.result);
    // Halves round away from zero on the left of the origin too.
    EXPECT_EQ(BarPlacement::anchored({ 0, 0, 899, 10 }, { -650, 0, 900, 10 }, true, true).left(), -650 + 0.0);
    EXPECT_EQ(BarPlacement::anchored({ 0, 0, 1, 10 }, { -101, 0, 2, 10 }, true, true).left(), -101.0);
}

// The folder outline: the body alone without a tab, the raised tab over exactly its width, rounded corners and
// concave fillets where the tab leaves the body.
TEST(CaptureBarRules, FolderOutline)
{
    const QRectF rect(0, 0, 820, 96);
    FolderShape shape;
    const QPainterPath body = shape.path(rect);
    EXPECT_FALSE(body.contains(QPointF(100, 10))) << "no raised tab without a width";
    EXPECT_TRUE(body.contains(QPointF(410, 60)));
    EXPECT_EQ(body.boundingRect(), QRectF(0, 28, 820, 68));

    shape.tabX = 20;
    shape.tabWidth = 180;
    const QPainterPath folder = shape.path(rect);
    EXPECT_EQ(folder.boundingRect(), rect);
    EXPECT_TRUE(folder.contains(QPointF(110, 2))) << "the raised tab";
    EXPECT_FALSE(folder.contains(QPointF(210, 2))) << "beside the tab";
    EXPECT_FALSE(folder.contains(QPointF(20.5, 0.5))) << "the tab's rounded top-left corner";
    EXPECT_TRUE(folder.contains(QPointF(19, 27))) << "inside the fillet's curve the outline is filled";
    EXPECT_FALSE(folder.contains(QPointF(16.6, 24.6))) << "the fillet is concave";
    EXPECT_FALSE(folder.contains(QPointF(0.5, 28.5))) << "the body's rounded top-left corner";
    EXPECT_FALSE(folder.contains(QPointF(819.5, 95.5))) << "the body's rounded bottom-right corner";
}

// The corner helper ends on the second line, a radius away from both lines, and draws a line alone where no
// corner can be rounded.
TEST(CaptureBarRules, ArcToTangents)
{
    QPainterPath path;
    path.moveTo(0, 10);
    addArcToTangents(path, { 0, 0 }, { 10, 0 }, 4);
    EXPECT_NEAR(path.currentPosition().x(), 4, 1e-9);
    EXPECT_NEAR(path.currentPosition().y(), 0, 1e-9);
    // Past the straight part the path runs a radius from the centre (4, 4).
    for (const double percent : { 0.7, 0.8, 0.9 })
        EXPECT_NEAR(QLineF(path.pointAtPercent(percent), QPointF(4, 4)).length(), 4, 0.05) << percent;
    QPainterPath straight;
    straight.moveTo(0, 0);
    addArcToTangents(straight, { 5, 0 }, { 10, 0 }, 4);
    EXPECT_EQ(straight.currentPosition(), QPointF(5, 0));
    QPainterPath noRadius;
    noRadius.moveTo(0, 10);
    addArcToTangents(noRadius, { 0, 0 }, { 10, 0 }, 0);
    EXPECT_EQ(noRadius.currentPosition(), QPointF(0, 0));
}

// The cards' texts: lengths rounded to whole seconds, hours only from an hour on; dates (worded as on every recent
// card) today with the locale's short time, yesterday by name, any other day (the future too) as month and day.
TEST(CaptureBarRules, RecentCardTexts)
{
    const std::pair<double, const char*> lengths[]
        = { { 0, "0:00" }, { 59.4, "0:59" }, { 59.5, "1:00" }, { 75.4, "1:15" }, { 3599.4, "59:59" },
              { 3599.6, "1:00:00" }, { 3725, "1:02:05" }, { -3, "0:00" } };
    for (const auto& [seconds, text] : lengths)
        EXPECT_EQ(RecentStrip::shortDuration(seconds), text) << seconds;

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now(QDate(2026, 3, 10), QTime(18, 30));
    const std::pair<QDateTime, QString> dates[] = {
        { QDateTime(QDate(2026, 3, 10), QTime(9, 5)), QStringLiteral("Today 9:05\u202fAM") },
        { QDateTime(QDate(2026, 3, 10), QTime(14, 59, 26)), QStringLiteral("Today 2:59\u202fPM") },
        { QDateTime(QDate(2026, 3, 9), QTime(23, 59)), "Yesterday" },
        { QDateTime(QDate(2026, 3, 8), QTime(12, 0)), "Mar 8" },
        { QDateTime(QDate(2026, 3, 11), QTime(8, 0)), "Mar 11" },
        { QDateTime(QDate(2025, 12, 24), QTime(8, 0)), "Dec 24" },
    };
    for (const auto& [date, text] : dates)
        EXPECT_EQ(LocaleDates::recentDate(date, now, english), text) << date.toString().toStdString();
}

// A day that is neither today nor yesterday reads as its locale writes a short month and a day, in its order.
TEST(CaptureBarRules, RecentCardDatesFollowTheLocale)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(18, 30));
    const QDateTime date(QDate(2026, 3, 8), QTime(12, 0));
    const std::pair<QLocale, const char*> locales[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), "Mar 8" },
        { QLocale(QLocale::English, QLocale::UnitedKingdom), "8 Mar" },
        { QLocale(QLocale::German, QLocale::Germany), "8. März" },
        { QLocale(QLocale::Japanese, QLocale::Japan), "3月8日" },
    };
    for (const auto& [locale, text] : locales)
        EXPECT_EQ(LocaleDates::recentDate(date, now, locale), QString::fromUtf8(text)) << locale.name().toStdString();
}
