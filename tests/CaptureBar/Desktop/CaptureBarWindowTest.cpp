#include "Capture/CaptureDevices.h"
#include "Capture/MicrophoneLevelMonitor.h"
#include "CaptureBar/BarPlacement.h"
#include "CaptureBar/CameraBubble.h"
#include "CaptureBar/CaptureBarController.h"
#include "CaptureBar/CaptureBarModel.h"
#include "CaptureBar/CaptureBarView.h"
#include "CaptureBar/OptionChips.h"
#include "Controls/CaptureChip.h"
#include "Controls/Icons.h"
#include "Controls/LevelBars.h"
#include "Controls/LiveCameraBadge.h"
#include "Controls/Look.h"
#include "Platform/Media/MovieConverter.h"
#include "Project/OpenDocuments.h"
#include "Project/RecentProjects.h"
#include "Project/RecordingLibrary.h"
#include "Project/RecordingThumbnails.h"
#include "Settings/ChecklistButton.h"
#include "Settings/PermissionChecklist.h"
#include "Shell/AppModel.h"
#include "Shell/Preferences.h"
#include "Shell/ScreenGeometry.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/CommandLine.h"
#include "TestSupport/Printers.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/Tones.h"
#include "TestSupport/Waiting.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// A capture bar over a settings file of its own.
struct BarWindow : testing::Test {
    QTemporaryDir scratch;
    QString settingsFile = scratch.filePath(QStringLiteral("Tavrin.conf"));
    Preferences preferences { settingsFile };
    AppModel app { preferences, settingsFile, scratch.filePath(QStringLiteral("Autosave")), nullptr };
    CaptureBarController bar { app, preferences, {} };

    void SetUp() override
    {
        ASSERT_TRUE(kOnTheXServer) << "needs the test environment's X server";
        Icons::install();
        // A user who went through the permission checklist: the bar shows alone.
        QSettings(settingsFile, QSettings::IniFormat).setValue(PermissionChecklist::setupKey, true);
    }

    CaptureBarView& shown(std::optional<CaptureTab> tab = std::nullopt)
    {
        bar.show(tab, false);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.view(), 20000));
        return *bar.view();
    }

    QString savedOrigin() const
    {
        return QSettings(settingsFile, QSettings::IniFormat).value(CaptureBarController::originKey).toString();
    }
    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Hooks whose library lists canvases of these names, made a second apart from `made` on, with these ids.
    static CaptureBarHooks canvasesNamed(const QStringList& names, const QDateTime& made, const QList<QUuid>& ids)
    {
        CaptureBarHooks hooks;
        hooks.canvases = [=] {
            QList<RecentStripCard> cards;
            for (int i = 0; i < names.size(); ++i)
                cards.append({ {}, ids.at(i), names.at(i), made.addSecs(-i), 0, {}, {} });
            return cards;
        };
        hooks.openCanvas = [](const QUuid&) {};
        return hooks;
    }
};

// The windows the bar's actions reach, noted call by call: the bar going and the editors opened.
struct NotingStage : AppStage {
    QStringList calls;
    void hideCaptureBar() override { calls << "hide bar"; }
    void presentEditor(const RecordingProject& project, bool) override
    {
        calls << "editor " + QFileInfo(project.url).completeBaseName();
    }
};

// The colours of a pixel, compared without their alpha.
QRgb rgbAt(const QImage& image, QPointF point)
{
    return image.pixel(point.toPoint()) & 0xFFFFFF;
}

} // namespace

// The first show sits 72 px above the bottom of the work area, centred, 46 % of its width wide; a hide saves the
// place and the next show comes back to it; a saved place off every screen falls back to the first one.
TEST_F(BarWindow, FirstShowAndSavedPlace)
{
    CaptureBarView& view = shown();
    EXPECT_FALSE(QSettings(settingsFile, QSettings::IniFormat).contains("recorderBar.mode")) << "no tab, nothing stored";
    const QRect frame = view.geometry();
    const int width = BarPlacement::barWidth(workArea().width()) + 2 * int(BarPlacement::margin);
    EXPECT_EQ(frame.width(), width);
    EXPECT_EQ(frame.height(), 96 + 28);
    EXPECT_EQ(frame.bottom() + 1, workArea().bottom() + 1 - 72);
    EXPECT_EQ(frame.center().x() + (frame.width() % 2 ? 0 : 1), workArea().center().x() + 1);

    view.move(300, 200);
    ASSERT_TRUE(waitTurningEvents([&] { return view.pos() == QPoint(300, 200); }));
    bar.hide();
    EXPECT_EQ(savedOrigin(),
        BarPlacement::originText(BarPlacement::originOf(QRectF(300, 200, width, 124), ScreenGeometry::primaryHeight())));
    EXPECT_EQ(shown().pos(), QPoint(300, 200));
    // Asked for a tab while shown, the bar stores it and switches to it in place.
    CaptureBarView* same = bar.view();
    bar.show(CaptureTab::screenshot, false);
    EXPECT_EQ(bar.view(), same);
    EXPECT_EQ(same->model().tab(), CaptureTab::screenshot);
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value("recorderBar.mode").toString(), "screenshot");
    bar.hide();

    QSettings(settingsFile, QSettings::IniFormat).setValue(CaptureBarController::originKey, "{5000, -3000}");
    EXPECT_EQ(shown().geometry(), frame) << "an origin on no screen falls back";
    EXPECT_EQ(savedOrigin(), "{5000, -3000}") << "kept until the next hide or drag";
}

// A hidden bar waits for a later turn of the loop to be deleted; a controller that ends before that turn takes the
// window with it, so nothing queued for the window reaches the application and preferences it outlived.
TEST_F(BarWindow, AHiddenBarGoesWithItsController)
{
    QPointer<CaptureBarView> leaving;
    {
        CaptureBarController passing(app, preferences, {});
        passing.show(std::nullopt, false);
        leaving = passing.view();
        ASSERT_TRUE(leaving);
        passing.hide();
        EXPECT_TRUE(leaving) << "deleted in a later turn of the loop";
    }
    EXPECT_FALSE(leaving);
}

// Dragging an empty part of the bar moves the window with the pointer and saves the place; a press that moves
// less than 2 px is a click.
TEST_F(BarWindow, DragMovesAndSavesThePlace)
{
    CaptureBarView& view = shown();
    const QPoint start = view.pos();
    const QRectF area = view.barRect();
    const QPoint empty = QPointF(area.right() - 200, area.top() + 14).toPoint(); // the tab row beside the tabs
    ASSERT_EQ(view.hitAt(empty).part, CaptureBarView::Part::none);
    QTest::mousePress(&view, Qt::LeftButton, {}, empty);
    QTest::mouseMove(&view, empty + QPoint(1, 0));
    EXPECT_EQ(view.pos(), start) << "under 2 px is no drag";
    QTest::mouseMove(&view, empty + QPoint(-120, -40));
    EXPECT_EQ(view.pos(), start + QPoint(-120, -40));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, empty + QPoint(-120, -40));
    EXPECT_EQ(savedOrigin(),
        BarPlacement::originText(BarPlacement::originOf(QRectF(view.geometry()), ScreenGeometry::primaryHeight())));
    EXPECT_TRUE(bar.isShown()) << "a drag is no click";
}

// The library tab's taller row keeps the window's top edge and centre; back on the recording tab it is as before.
// Ctrl+2 and Ctrl+3 switch tabs and store them; Escape hides the bar.
TEST_F(BarWindow, TabsResizeInPlaceAndAnswerTheirKeys)
{
    CaptureBarView& view = shown(CaptureTab::recording);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 20000));
    const QRect before = view.geometry();
    QTest::keyClick(&view, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(view.model().tab(), CaptureTab::library);
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value("recorderBar.mode").toString(), "library");
    ASSERT_TRUE(waitTurningEvents([&] { return view.geometry().height() == 96 + 44 + 28; }));
    EXPECT_EQ(view.geometry().top(), before.top());
    EXPECT_EQ(view.geometry().center().x(), before.center().x());
    QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitTurningEvents([&] { return view.geometry() == before; }));
    QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(view.model().tab(), CaptureTab::screenshot);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(bar.isShown());
}

// The library tab's cards: the arrows walk them within the list, a click or Return opens one, and the Open editor
// and Import buttons (and Ctrl+E, Ctrl+O) reach their hooks.
TEST_F(BarWindow, LibraryCardsAnswerKeysAndClicks)
{
    QTemporaryDir recordings;
    preferences.setRecordingsDirectory(recordings.path());
    for (const char* name : { "First", "Second", "Third" })
        RecentProjects(settingsFile).add(makeBundle(recordings.path(), QString::fromLatin1(name)).url);
    int editors = 0, imports = 0;
    CaptureBarHooks hooks;
    hooks.openEditor = [&] { ++editors; };
    hooks.importFile = [&] { ++imports; };
    CaptureBarController library(app, preferences, hooks);
    library.show(CaptureTab::library, true);
    CaptureBarView& view = *library.view();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 20000));
    ASSERT_EQ(view.model().recents().size(), 3);
    keepGrab(view.grab().toImage(), QStringLiteral("capture-bar-library-cards.png"));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.model().selectedRecent(), 0);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.model().selectedRecent(), 2);
    QTest::keyClick(&view, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_O, Qt::ControlModifier);
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.partRect({ CaptureBarView::Part::openEditor, 0 }).center().toPoint());
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.partRect({ CaptureBarView::Part::importFile, 0 }).center().toPoint());
    EXPECT_EQ(editors, 2);
    EXPECT_EQ(imports, 2);
    EXPECT_EQ(view.hitAt(view.partRect({ CaptureBarView::Part::card, 1 }).center()),
        (CaptureBarView::Hit { CaptureBarView::Part::card, 1 }));
    EXPECT_EQ(view.help({ CaptureBarView::Part::card, 1 }), "Open this recording in the editor");
    library.hide();

    // Return opens the selected card as a click on it does, the bar going first; a click opens its own card and
    // leaves the selection.
    NotingStage stage;
    AppModel noted(preferences, settingsFile, scratch.filePath(QStringLiteral("Autosave")), &stage);
    CaptureBarController opening(noted, preferences, hooks);
    opening.show(CaptureTab::library, true);
    CaptureBarView& cards = *opening.view();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&cards, 20000));
    const QStringList names = { cards.model().recents().at(0).name, cards.model().recents().at(1).name };
    QTest::keyClick(&cards, Qt::Key_Right);
    QTest::keyClick(&cards, Qt::Key_Return);
    QTest::mouseClick(&cards, Qt::LeftButton, {}, cards.partRect({ CaptureBarView::Part::card, 0 }).center().toPoint());
    EXPECT_EQ(stage.calls, (QStringList { "hide bar", "editor " + names.at(1), "hide bar", "editor " + names.at(0) }));
    EXPECT_EQ(cards.model().selectedRecent(), 1);
}

// A card's name shows whole when it fits; canvases named by the minute they were made, which share their start,
// keep the ends that tell them apart.
TEST_F(BarWindow, LibraryCardNamesKeepWhatTellsThemApart)
{
    const QDateTime made(QDate(2026, 12, 16), QTime(13, 0), Qt::UTC);
    const QStringList names { QStringLiteral("Screenshot 2026-12-16 at 13.20.05"),
        QStringLiteral("Screenshot 2026-12-16 at 13.21.40"), QStringLiteral("Screenshot 2026-12-16 at 14.02.17"),
        QStringLiteral("Trip") };
    QList<QUuid> ids;
    for (int i = 0; i < names.size(); ++i)
        ids << QUuid::createUuid();
    CaptureBarController library(app, preferences, canvasesNamed(names, made, ids));
    library.show(CaptureTab::library, false);
    CaptureBarView& view = *library.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
    ASSERT_EQ(view.model().recents().size(), names.size());
    keepGrab(view.grab().toImage(), QStringLiteral("capture-bar-library-canvas-names.png"));
    QStringList shown;
    for (int i = 0; i < names.size(); ++i)
        shown << view.shownCardName(i);
    EXPECT_EQ(shown.last(), QStringLiteral("Trip")) << "a name that fits is whole";
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), names.size()) << shown.join(" | ").toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shown.at(i).contains(QChar(0x2026))) << shown.at(i).toStdString();
        EXPECT_TRUE(names.at(i).endsWith(shown.at(i).section(QChar(0x2026), 1))) << "the end stays";
    }
    EXPECT_EQ(view.help({ CaptureBarView::Part::card, 0 }), "Open this screenshot in the editor");
}

// A card's name reads on one line whatever it holds: line breaks as spaces (drawn in the card's one line of height,
// the lines would lie over each other), quotes and markup as they stand, 255 bytes cut in the middle. Each card is
// drawn as the card of its name set on one line is.
TEST_F(BarWindow, LibraryCardNamesReadOnOneLine)
{
    const QDateTime made(QDate(2026, 12, 16), QTime(13, 0), Qt::UTC);
    const QStringList names { QStringLiteral("L\n").repeated(100) + QStringLiteral("end"),
        QStringLiteral("M&N <b>m \"q\" %1 \u00e9"), QStringLiteral("first\r\nsecond\u2029third"),
        QString(255, QLatin1Char('x')) };
    const QStringList lines { QStringLiteral("L ").repeated(100) + QStringLiteral("end"),
        QStringLiteral("M&N <b>m \"q\" %1 \u00e9"), QStringLiteral("first  second third"),
        QString(255, QLatin1Char('x')) };
    const QList<QUuid> ids { QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid() };
    const auto shownWith = [&](const QStringList& named, QStringList* shown) {
        CaptureBarController library(app, preferences, canvasesNamed(named, made, ids));
        library.show(CaptureTab::library, false);
        CaptureBarView& view = *library.view();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
        EXPECT_EQ(view.model().recents().size(), named.size());
        for (int i = 0; i < named.size(); ++i)
            *shown << view.shownCardName(i);
        const QImage whole = view.grab().toImage();
        library.hide();
        return whole;
    };
    QStringList shown, shownLines;
    const QImage drawn = shownWith(names, &shown);
    const QImage drawnLines = shownWith(lines, &shownLines);
    keepGrab(drawn, QStringLiteral("capture-bar-library-names-on-one-line.png"));
    EXPECT_EQ(shown, shownLines);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(shown.at(i).contains(QLatin1Char('\n'))) << shown.at(i).toStdString();
        EXPECT_TRUE(shown.at(i).startsWith(lines.at(i).left(3))) << shown.at(i).toStdString();
        EXPECT_TRUE(shown.at(i).endsWith(lines.at(i).right(3))) << shown.at(i).toStdString();
    }
    EXPECT_TRUE(shown.at(3).contains(QChar(0x2026))) << "255 bytes are cut";
    EXPECT_EQ(drawn, drawnLines) << "each card drawn as its name on one line";
}

// A recording moved to the Trash while the library tab shows (by hand or by auto-clear) loses its card at once; the
// others stay, in their order.
TEST_F(BarWindow, ATrashedRecordingLeavesTheShownLibraryTab)
{
    PrivateTrash trash;
    const QString recordings = trash.folder(QStringLiteral("Recordings"));
    preferences.setRecordingsDirectory(recordings);
    QStringList bundles;
    for (const char* name : { "First", "Second", "Third" }) {
        bundles << makeBundle(recordings, QString::fromLatin1(name)).url;
        RecentProjects(settingsFile).add(bundles.last());
    }
    OpenDocuments inUse;
    RecordingLibrary library(settingsFile, RecentProjects(settingsFile), [&] { return recordings; }, inUse);
    app.followTrash(library);
    CaptureBarView& view = shown(CaptureTab::library);
    ASSERT_EQ(view.model().recents().size(), 3);
    const auto names = [&] {
        QStringList shown;
        for (const RecentStripCard& card : view.model().recents())
            shown << card.name;
        return shown;
    };
    const QStringList before = names();

    const std::optional<RecordingLibrary::Entry> second = RecordingLibrary::entry(bundles.at(1));
    ASSERT_TRUE(second);
    ASSERT_EQ(library.trash({ *second }).trashed, QStringList { bundles.at(1) });
    QStringList expected = before;
    expected.removeAll(QStringLiteral("Second"));
    EXPECT_EQ(names(), expected) << "the card went without the tab being left";
    keepGrab(view.grab().toImage(), QStringLiteral("capture-bar-library-after-trash.png"));
}

// The camera bubble shows over the camera chip while an anchor is given and a camera is chosen, follows the bar
// when it moves, and goes with the anchor or the bar.
TEST_F(BarWindow, CameraBubbleSitsOverTheCameraChip)
{
    // The one camera listed; it cannot be opened here, so the bubble shows that it has no picture.
    app.listCamerasWith([] { return QList<CaptureDeviceOption> { { "test-camera", "Test Camera" } }; });
    CaptureBarView& view = shown(CaptureTab::recording);
    bar.setCameraAnchor(QRectF(300, 50, 120, 32));
    EXPECT_EQ(bar.cameraBubble(), nullptr) << "no camera chosen";
    bar.setCameraAnchor(std::nullopt);
    CaptureOptions options = preferences.capture();
    options.cameraDeviceID = QStringLiteral("test-camera");
    preferences.setCapture(options);
    // The view anchors the bubble at its camera chip, and anchors it again whenever it lays its chips out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.cameraBubble() != nullptr; }, 20000));
    const QPointer<CameraBubble> bubble = bar.cameraBubble();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble, 20000));
    const QList<CaptureChip*> chips = view.chips();
    const QString title = OptionChips::cameraChip(preferences.capture(), app.cameras()).title;
    const auto chip
        = std::find_if(chips.begin(), chips.end(), [&](const CaptureChip* c) { return c->title() == title; });
    ASSERT_NE(chip, chips.end());
    const QRectF anchor((*chip)->geometry());
    const QRect frame = view.geometry();
    EXPECT_EQ(bubble->geometry().bottom() + 1, frame.top() + 24) << "its lower edge 24 px into the bar's window";
    EXPECT_EQ(bubble->x(), qRound(frame.left() + anchor.center().x() - bubble->width() / 2.0)) << "centred on the chip";
    QTest::qWait(50);
    const QRect both = bubble->geometry().united(frame);
    keepGrab(view.screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height()).toImage(),
        QStringLiteral("capture-bar-camera-bubble.png"));
    // Its picture is mirrored as the recording's bubble will be: by the look, and at once when that changes.
    auto* badge = bubble->findChild<LiveCameraBadge*>();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->mirrored(), preferences.render().camera.mirrored);
    RenderSettings look = preferences.render();
    look.camera.mirrored = !look.camera.mirrored;
    preferences.setRender(look);
    EXPECT_EQ(badge->mirrored(), look.camera.mirrored);

    view.move(frame.topLeft() + QPoint(0, -100));
    bar.drag(QCursor::pos()); // no drag under way: nothing moves
    bar.beginDrag(QPoint(0, 0));
    bar.drag(QPoint(40, 0));
    bar.endDrag();
    EXPECT_EQ(bubble->geometry().bottom() + 1, view.geometry().top() + 24);
    bar.setCameraAnchor(anchor);
    EXPECT_EQ(bar.cameraBubble(), bubble) << "the same anchor builds no second bubble";
    bar.hide();
    EXPECT_EQ(bar.cameraBubble(), nullptr);
}

// Listing the capture devices (the media backend, the sound server) waits until the bar has painted once, unless a
// chip names a chosen device: then they are listed before, and the chip shows the device's name from the start.
TEST_F(BarWindow, ListsTheDevicesOnceItHasPaintedUnlessAChipNamesOne)
{
    const struct {
        const char* name;
        std::optional<QString> camera;
        bool listedBeforePainting;
        const char* cameraTitle;
    } cases[] = { { "nothing chosen", std::nullopt, false, "No camera" },
        { "a camera chosen", QStringLiteral("test-camera"), true, "Test" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("Tavrin.conf"));
        QSettings(file, QSettings::IniFormat).setValue(PermissionChecklist::setupKey, true);
        Preferences settings { file };
        CaptureOptions options = settings.capture();
        options.cameraDeviceID = c.camera;
        settings.setCapture(options);
        AppModel model { settings, file, folder.filePath(QStringLiteral("Autosave")), nullptr };
        // Naming the test's camera lists the devices: done for the case that chose it, which lists them anyway.
        if (c.camera)
            model.listCamerasWith([] { return QList<CaptureDeviceOption> { { "test-camera", "Test Camera" } }; });
        CaptureBarController controller { model, settings, {} };
        controller.show(CaptureTab::recording, false);
        ASSERT_TRUE(controller.view());
        EXPECT_EQ(model.devicesListed(), c.listedBeforePainting);
        EXPECT_EQ(controller.view()->chips().value(0)->title(), c.cameraTitle);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.view(), 20000));
        EXPECT_TRUE(waitTurningEvents([&] { return model.devicesListed(); })) << "listed once painted";
        EXPECT_EQ(controller.view()->chips().value(0)->title(), c.cameraTitle);
        controller.hide();
    }
}

// Each tab drawn as a person sees it: the raised tab is part of the body, the other tabs stand apart with their
// own fill, the body has rounded corners, and the chips of the tab show in the middle.
TEST_F(BarWindow, TheThreeTabsAsDrawn)
{
    struct Case {
        CaptureTab tab;
        QString file;
        QStringList chips;
    };
    const std::vector<Case> cases = {
        { CaptureTab::recording, "capture-bar-recording.png", { "No camera", "No microphone", "System audio" } },
        { CaptureTab::screenshot, "capture-bar-screenshot.png", { "No timer", "Hide cursor", "Open in editor" } },
        { CaptureTab::library, "capture-bar-library.png", {} },
    };
    for (const Case& c : cases) {
        CaptureBarView& view = shown(c.tab);
        QStringList titles;
        for (const CaptureChip* chip : view.chips())
            titles << chip->title();
        EXPECT_EQ(titles, c.chips);
        QTest::qWait(50);
        const QRect frame = view.frameGeometry();
        keepGrab(view.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage(),
            "screen-" + c.file);
        const QImage grab = view.grab().toImage();
        keepGrab(grab, c.file);

        const QRgb body = Glass::fill(CaptureStyle::tint()).rgb() & 0xFFFFFF;
        const QRectF area = view.barRect();
        const QRectF selected = view.tabRect(c.tab);
        // The raised tab is filled like the body (its accent glow brightens its top a little).
        const QRgb inTab = rgbAt(grab, { selected.center().x(), selected.bottom() - 2 });
        EXPECT_LE(std::abs(qRed(inTab) - qRed(body)) + std::abs(qBlue(inTab) - qBlue(body)), 24)
            << c.file.toStdString();
        EXPECT_EQ(rgbAt(grab, { area.left() + 4, area.center().y() + 14 }), body) << "the body";
        // The folder's edge: the rounded bottom-left corner leaves its very corner out.
        EXPECT_NE(rgbAt(grab, { area.left() + 1, area.bottom() - 1 }), body);
        EXPECT_EQ(rgbAt(grab, { area.left() + 16, area.bottom() - 3 }), body);
        // Beside the raised tab, in the gap between tab buttons, the body does not reach.
        const QRectF gap(selected.right() + 1, area.top() + 4, 2, 4);
        if (c.tab != CaptureTab::library) {
            EXPECT_NE(rgbAt(grab, gap.center()), body);
        }
        // An unselected tab has its own, lighter fill.
        const CaptureTab other = c.tab == CaptureTab::recording ? CaptureTab::library : CaptureTab::recording;
        const QRgb inOther = rgbAt(grab, { view.tabRect(other).center().x(), view.tabRect(other).top() + 3 });
        EXPECT_NE(inOther, body);
        bar.hide();
    }
}

namespace {

// Permission checks with the states a test gives: the screen granted, the microphone as given, no camera.
PermissionAccess givenPermissions(PermissionState microphone = PermissionState::granted)
{
    PermissionAccess access;
    access.status = [microphone](OrvelPermission permission) {
        if (permission == OrvelPermission::camera)
            return PermissionStatus { PermissionState::canAsk, QStringLiteral("No camera was found.") };
        if (permission == OrvelPermission::microphone && microphone != PermissionState::granted)
            return PermissionStatus { microphone, QStringLiteral("No microphone was found.") };
        return PermissionStatus { PermissionState::granted, {} };
    };
    access.request = [](OrvelPermission) { return QtFuture::makeReadyFuture(false); };
    access.canOpenSettings = [](OrvelPermission) { return false; };
    access.openSettings = [](OrvelPermission) {};
    return access;
}

} // namespace

// A first run shows the checklist above the bar, centred, 10 px over it, the whole window sitting where a bar
// alone would; "Skip the rest" marks setup as finished and the checklist goes while the bar keeps its place.
// Without a usable screen the screenshot tab's target brings the checklist up instead of a screenshot, the bar
// again keeping its place, and another tab takes it away.
TEST_F(BarWindow, TheChecklistStandsAboveTheBar)
{
    QSettings(settingsFile, QSettings::IniFormat).remove(PermissionChecklist::setupKey);
    CaptureBarHooks hooks;
    hooks.permissions = givenPermissions();
    CaptureBarController first(app, preferences, hooks);
    first.show(CaptureTab::recording, false);
    CaptureBarView& view = *first.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
    PermissionChecklist* checklist = view.checklist();
    ASSERT_TRUE(checklist);
    ASSERT_TRUE(waitTurningEvents([&] { return checklist->footerButton()->text() == "Skip the rest"; }));
    ASSERT_TRUE(waitTurningEvents([&] { return view.size() == view.preferredSize(); }));
    const QRect frame = view.geometry();
    const QRectF bar = view.barRect();
    EXPECT_EQ(frame.bottom() + 1, workArea().bottom() + 1 - 72);
    EXPECT_EQ(bar.height(), 96);
    EXPECT_EQ(frame.height(), qRound(bar.bottom()) + 14);
    EXPECT_EQ(checklist->geometry().bottom() + 1 + 10, qRound(bar.top())) << "10 px above the bar";
    EXPECT_EQ(checklist->geometry().top(), 14);
    EXPECT_LE(std::abs(checklist->geometry().center().x() - view.rect().center().x()), 1) << "centred";
    QTest::qWait(50);
    const QImage grab = view.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    keepGrab(grab, QStringLiteral("capture-bar-checklist.png"));
    // The checklist's dark panel, and the bar's body under it.
    const QRgb panel = rgbAt(grab, QPointF(checklist->geometry().left() + 8, checklist->geometry().center().y()));
    EXPECT_LT(qRed(panel) + qGreen(panel) + qBlue(panel), 3 * 40);
    EXPECT_EQ(rgbAt(grab, { bar.left() + 4, bar.center().y() + 14 }), Glass::fill(CaptureStyle::tint()).rgb() & 0xFFFFFF);

    const QRect bottomEdge(frame.left(), frame.bottom(), frame.width(), 1);
    checklist->footerButton()->click();
    EXPECT_TRUE(QSettings(settingsFile, QSettings::IniFormat).value(PermissionChecklist::setupKey).toBool());
    ASSERT_TRUE(waitTurningEvents([&] { return !view.checklist() && view.height() == 124; }));
    EXPECT_EQ(view.geometry().bottom(), bottomEdge.bottom()) << "the bar stays where it was";
    EXPECT_EQ(view.geometry().left(), frame.left());
    first.hide();

    hooks.screen = ScreenAccess { true, [] { return QStringLiteral("No X11 display could be reached."); } };
    CaptureBarController blind(app, preferences, hooks);
    blind.show(CaptureTab::screenshot, false);
    CaptureBarView& shot = *blind.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shot, 20000));
    EXPECT_FALSE(shot.checklist());
    const QRect before = shot.geometry();
    QTest::mouseClick(&shot, Qt::LeftButton, {}, shot.partRect({ CaptureBarView::Part::target, 2 }).center().toPoint());
    ASSERT_TRUE(shot.checklist()) << "the target asks for the screen instead";
    ASSERT_TRUE(waitTurningEvents([&] { return shot.size() == shot.preferredSize(); }));
    EXPECT_EQ(shot.geometry().bottom(), before.bottom());
    EXPECT_GT(shot.height(), before.height() + 100);
    ASSERT_TRUE(waitTurningEvents(
        [&] { return shot.checklistTransition().state() == QAbstractAnimation::Stopped; })); // risen in
    QTest::qWait(50);
    keepGrab(shot.grab().toImage(), QStringLiteral("capture-bar-checklist-screenshot.png"));
    // On the recording tab the checklist stays (the screen is refused) and the targets are dimmed with their hint.
    shot.model().setTab(CaptureTab::recording);
    EXPECT_TRUE(shot.checklist());
    EXPECT_TRUE(shot.model().targetsDisabled());
    shot.model().setTab(CaptureTab::library);
    ASSERT_TRUE(waitTurningEvents([&] { return !shot.checklist() && shot.size() == shot.preferredSize(); }));
    EXPECT_EQ(shot.geometry().bottom(), before.bottom()) << "the checklist went: the bar stays";
}

// The checklist rises from the bar fading in, and sinks back fading out, on the spring's time: part way it is
// drawn lower and fainter than where it rests, the window holding its room all along (the bar never moves), and
// it is deleted only once it is out. Wanted again while it sinks, the same checklist turns back; there is never
// a second one.
TEST_F(BarWindow, TheChecklistRisesAndSinksBehindTheBar)
{
    QSettings(settingsFile, QSettings::IniFormat).remove(PermissionChecklist::setupKey);
    CaptureBarHooks hooks;
    hooks.permissions = givenPermissions();
    CaptureBarController first(app, preferences, hooks);
    first.show(CaptureTab::screenshot, false); // the screenshot tab shows no checklist
    CaptureBarView& view = *first.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
    ASSERT_FALSE(view.checklist());
    const int bottom = view.geometry().bottom();
    QVariantAnimation& transition = view.checklistTransition();
    const auto at = [&](int ms) {
        transition.pause();
        transition.setCurrentTime(ms);
        return view.grab().toImage();
    };
    const auto grey = [](const QImage& grab, QPointF point) { return qGray(grab.pixel(point.toPoint())); };

    view.model().setTab(CaptureTab::recording);
    const QPointer<PermissionChecklist> checklist = view.checklist();
    ASSERT_TRUE(checklist);
    EXPECT_EQ(view.size(), view.preferredSize()) << "the room comes at once";
    EXPECT_EQ(view.geometry().bottom(), bottom);
    const QSize tall = view.size();
    const QRect rest = checklist->geometry();
    const QPointF top(rest.center().x(), rest.top() + 4); // the panel's top padding
    const QPointF foot(rest.left() + 6, rest.bottom() - 12); // its left padding, near the bottom
    const QPointF margin(4, 4); // nothing is drawn there
    const QImage rising = at(40);
    const double presence = transition.currentValue().toDouble();
    EXPECT_GT(presence, 0.1);
    EXPECT_LT(presence, 0.6);
    keepGrab(rising, QStringLiteral("capture-bar-checklist-rising.png"));
    const QImage risen = at(transition.duration());
    EXPECT_EQ(transition.state(), QAbstractAnimation::Stopped);
    EXPECT_LT(grey(risen, top), 40) << "in place: the dark panel";
    EXPECT_LT(grey(risen, foot), 40);
    EXPECT_EQ(rising.pixel(top.toPoint()), rising.pixel(margin.toPoint())) << "part way the panel is lower";
    EXPECT_GT(grey(rising, foot), grey(risen, foot) + 40) << "and fainter";
    EXPECT_LT(grey(rising, foot), grey(rising, margin) - 20);

    view.model().setTab(CaptureTab::screenshot);
    EXPECT_FALSE(view.checklist());
    const QImage sinking = at(40);
    keepGrab(sinking, QStringLiteral("capture-bar-checklist-sinking.png"));
    EXPECT_TRUE(checklist) << "not deleted before it is out";
    EXPECT_EQ(view.size(), tall) << "its room stays while it sinks";
    EXPECT_EQ(sinking.pixel(top.toPoint()), sinking.pixel(margin.toPoint()));
    EXPECT_GT(grey(sinking, foot), grey(risen, foot) + 10);

    // Back on the recording tab mid-way: the same checklist rises again from where it stood.
    view.model().setTab(CaptureTab::recording);
    EXPECT_EQ(view.checklist(), checklist.data());
    EXPECT_EQ(view.findChildren<PermissionChecklist*>().size(), 1);
    EXPECT_GT(grey(at(0), foot), grey(risen, foot) + 10) << "no jump back into place";
    at(transition.duration());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(checklist);
    EXPECT_EQ(view.size(), tall);

    view.model().setTab(CaptureTab::screenshot);
    at(transition.duration());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(checklist) << "deleted once it is out";
    ASSERT_TRUE(waitTurningEvents([&] { return view.size() == view.preferredSize(); }));
    EXPECT_TRUE(view.findChildren<PermissionChecklist*>().isEmpty());
    EXPECT_LT(view.height(), tall.height() - 100);
    EXPECT_EQ(view.geometry().bottom(), bottom) << "the bar stays where it was";
}

// The library tab's cards as a person sees them: a recording's poster (its movie at 1 s) fills the thumbnail, a
// bundle without a readable movie keeps the faint rectangle, each with its length and its name under it; the
// selected card has the strong outline. A bundle whose project.json does not read has no card.
TEST_F(BarWindow, LibraryCardsShowTheirPosters)
{
    QTemporaryDir recordings;
    preferences.setRecordingsDirectory(recordings.path());
    const RecordingProject broken = makeBundle(recordings.path(), QStringLiteral("Broken"));
    QFile(broken.url + "/project.json").open(QIODevice::WriteOnly | QIODevice::Truncate);
    const RecordingProject still = makeBundle(recordings.path(), QStringLiteral("No movie"));
    const RecordingProject red = makeBundle(recordings.path(), QStringLiteral("Red take"));
    const QString movie = red.path(RecordingProject::captureFile);
    QFile::remove(movie);
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    MovieConverter::writeStill(picture, movie, QSize(320, 180), 30, 2);
    for (const RecordingProject& project : { broken, still, red })
        RecentProjects(settingsFile).add(project.url);

    CaptureBarView& view = shown(CaptureTab::library);
    ASSERT_EQ(view.model().recents().size(), 2) << "the broken bundle has no card";
    EXPECT_EQ(view.model().recents().at(0).name, "Red take");
    EXPECT_EQ(view.model().recents().at(1).name, "No movie");
    ASSERT_TRUE(waitTurningEvents([&] { return RecordingThumbnails::shared().cached(red.url).has_value(); }));
    EXPECT_FALSE(RecordingThumbnails::shared().cached(still.url));
    QTest::qWait(50);
    const QImage grab = view.grab().toImage();
    keepGrab(grab, QStringLiteral("capture-bar-library-posters.png"));
    const QRectF first = view.partRect({ CaptureBarView::Part::card, 0 });
    const QRectF second = view.partRect({ CaptureBarView::Part::card, 1 });
    EXPECT_EQ(first.width(), 94);
    const QColor poster = grab.pixelColor(QPointF(first.left() + 30, first.top() + 30).toPoint());
    EXPECT_GT(poster.red(), 180) << "the poster";
    EXPECT_LT(poster.green(), 70);
    const QColor faint = grab.pixelColor(QPointF(second.left() + 30, second.top() + 30).toPoint());
    EXPECT_LT(faint.red(), 90) << "the faint rectangle";
    // The selected first card's outline is near white; the other's is faint.
    const QColor strong = grab.pixelColor(QPointF(first.left() + 47, first.top() + 0.5).toPoint());
    const QColor weak = grab.pixelColor(QPointF(second.left() + 47, second.top() + 0.5).toPoint());
    EXPECT_GT(strong.lightness(), weak.lightness() + 60);
}

// The microphone chip's level bars show under its title only while the microphone is on and may be used.
TEST_F(BarWindow, LevelBarsOnlyWithMicrophoneAccess)
{
    CaptureOptions options = preferences.capture();
    options.captureMicrophone = true;
    preferences.setCapture(options);
    for (const PermissionState state : { PermissionState::granted, PermissionState::canAsk,
             PermissionState::needsSystemSettings }) {
        CaptureBarHooks hooks;
        hooks.permissions = givenPermissions(state);
        CaptureBarController controller(app, preferences, hooks);
        controller.show(CaptureTab::recording, false);
        CaptureBarView& view = *controller.view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 20000));
        const QList<CaptureChip*> chips = view.chips();
        ASSERT_EQ(chips.size(), 3);
        EXPECT_EQ(chips.at(1)->findChildren<LevelBars*>().size(), state == PermissionState::granted ? 1 : 0)
            << int(state);
        EXPECT_EQ(chips.at(1)->title(), "Default microphone");
        controller.hide();
    }
}

namespace {

// A microphone of the test's own on the test environment's sound server, named as a long device name reads: a
// source remapped from a null sink's monitor, fed by playing into that sink, so no other test hears its tones.
struct LongNamedMicrophone {
    static constexpr const char* kName = "Studio Condenser Microphone with Pop Filter at the Left Desk";
    QString feed = QStringLiteral("tavrin_bar_feed_%1").arg(QCoreApplication::applicationPid());
    QString id = QStringLiteral("tavrin_bar_mic_%1").arg(QCoreApplication::applicationPid());
    QString feedModule = commandOutput(QStringLiteral("pactl"),
        { QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + feed });
    QString sourceModule = commandOutput(QStringLiteral("pactl"),
        { QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
            QStringLiteral("master=") + feed + QStringLiteral(".monitor"), QStringLiteral("source_name=") + id,
            QStringLiteral("source_properties='device.description=\"%1\"'").arg(QLatin1String(kName)) });

    ~LongNamedMicrophone()
    {
        runCommand(QStringLiteral("pactl"), { QStringLiteral("unload-module"), sourceModule });
        runCommand(QStringLiteral("pactl"), { QStringLiteral("unload-module"), feedModule });
    }
    bool loaded() const { return !feedModule.isEmpty() && !sourceModule.isEmpty(); }
};

// Permission checks that grant the screen and the microphone.
CaptureBarHooks grantedHooks()
{
    CaptureBarHooks hooks;
    hooks.permissions = givenPermissions();
    return hooks;
}

// The controller's bar on the recording tab once it is on screen; null when it never shows.
CaptureBarView* shownOnRecording(CaptureBarController& controller)
{
    controller.show(CaptureTab::recording, false);
    CaptureBarView* view = controller.view();
    return view && QTest::qWaitForWindowExposed(view, 20000) ? view : nullptr;
}

// Chooses the microphone once the application lists it; false when it never does.
bool chooseListed(AppModel& app, Preferences& preferences, const QString& id)
{
    const bool listed = waitTurningEvents([&] {
        return std::any_of(app.microphones().begin(), app.microphones().end(),
            [&](const CaptureDeviceOption& option) { return option.id == id; });
    });
    CaptureOptions options = preferences.capture();
    options.captureMicrophone = true;
    options.microphoneDeviceID = id;
    options.captureSystemAudio = true;
    preferences.setCapture(options);
    return listed;
}

} // namespace

// The recording tab's chips as a new user meets them ("No camera", "No microphone", "System audio"): the row is a
// little short of their full widths, so they tighten their padding and every title shows whole, the chips still
// side by side before the gear.
TEST_F(BarWindow, TheChipsTightenTheirPaddingBeforeCuttingATitle)
{
    CaptureBarView& view = shown(CaptureTab::recording);
    QCoreApplication::sendPostedEvents();
    const QList<CaptureChip*> chips = view.chips();
    ASSERT_EQ(chips.size(), 3);
    const QRectF gear = view.partRect({ CaptureBarView::Part::settings, 0 });
    for (int i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(chips.at(i)->title().toStdString());
        EXPECT_EQ(chips.at(i)->shownTitle(), chips.at(i)->title());
        const double next = i + 1 < chips.size() ? chips.at(i + 1)->geometry().left() : gear.left();
        EXPECT_LT(chips.at(i)->geometry().right(), next);
    }
    QTest::qWait(50);
    keepGrab(view.grab().toImage(), QStringLiteral("capture-bar-chips.png"));
    bar.hide();
}

// A 60-character microphone name elides within the room the row leaves: no chip reaches under its neighbour or
// the gear, and a click on the gear opens the settings menu, not a chip's.
TEST_F(BarWindow, ALongMicrophoneNameElidesAndLeavesTheGearFree)
{
    LongNamedMicrophone microphone;
    ASSERT_TRUE(microphone.loaded());
    ASSERT_TRUE(chooseListed(app, preferences, microphone.id));
    CaptureBarController controller(app, preferences, grantedHooks());
    CaptureBarView* shown = shownOnRecording(controller);
    ASSERT_TRUE(shown);
    CaptureBarView& view = *shown;
    QCoreApplication::sendPostedEvents();

    const QList<CaptureChip*> chips = view.chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips.at(1)->title(), QLatin1String(LongNamedMicrophone::kName));
    EXPECT_LT(chips.at(1)->width(), chips.at(1)->sizeHint().width()) << "the title is elided";
    EXPECT_TRUE(chips.at(1)->shownTitle().endsWith(QChar(0x2026))) << chips.at(1)->shownTitle().toStdString();
    EXPECT_EQ(chips.at(2)->title(), "System audio");
    const QRectF gear = view.partRect({ CaptureBarView::Part::settings, 0 });
    for (int i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(chips.at(i)->title().toStdString());
        const QRect chip = chips.at(i)->geometry();
        const double next = i + 1 < chips.size() ? chips.at(i + 1)->geometry().left() : gear.left();
        EXPECT_LT(chip.right(), next);
        EXPECT_GT(chip.left(), view.partRect({ CaptureBarView::Part::target, 2 }).right());
    }
    QTest::qWait(50);
    keepGrab(view.grab().toImage(), QStringLiteral("capture-bar-long-microphone-name.png"));

    const QPoint click = gear.center().toPoint();
    QWidget* under = view.childAt(click);
    QWidget* target = under ? under : &view;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&view, click));
    EXPECT_TRUE(view.settingsMenu()->isVisible());
    for (QMenu* menu : view.findChildren<QMenu*>()) {
        if (menu != view.settingsMenu()) {
            EXPECT_FALSE(menu->isVisible()) << menu->title().toStdString();
        }
    }
    view.settingsMenu()->hide();
    controller.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// While the chosen microphone hears sound, the level bars under the microphone chip's title show it: as wide as
// the meter's history, inside the chip, and drawn in green. The meter opens microphones the sound server had when
// the program started, so this is the test environment's virtual microphone, fed through its sink.
TEST_F(BarWindow, TheMicrophoneChipShowsTheLevelsItHears)
{
    // A bar of an earlier test still going would take the meter's client with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(chooseListed(app, preferences, QStringLiteral("virtual_mic")));
    CaptureBarController controller(app, preferences, grantedHooks());
    CaptureBarView* shown = shownOnRecording(controller);
    ASSERT_TRUE(shown);
    CaptureBarView& view = *shown;
    CaptureChip* chip = view.chips().at(1);
    ASSERT_EQ(chip->findChildren<LevelBars*>().size(), 1);
    LevelBars* bars = chip->findChildren<LevelBars*>().first();

    std::atomic<bool> playing { true };
    std::thread tone([&] {
        while (playing)
            playTone(QStringLiteral("mic_feed"), 440, 0.5, 0.5);
    });
    const auto stopTone = qScopeGuard([&] {
        playing = false;
        tone.join();
    });
    const auto loudest = [&] { return *std::max_element(bars->levels().begin(), bars->levels().end()); };
    ASSERT_TRUE(waitTurningEvents([&] { return MicrophoneLevelMonitor::shared().hasSignal() && loudest() > 0.5f; }))
        << "the meter hears the tone";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bars->size(), bars->sizeHint());
    EXPECT_EQ(bars->width(), 24 * 2 + 23 * 2);
    EXPECT_TRUE(chip->rect().contains(bars->geometry())) << "inside the chip";
    const QImage picture = chip->grab().toImage();
    int green = 0;
    for (int y = bars->y(); y <= bars->geometry().bottom(); ++y)
        for (int x = bars->x(); x <= bars->geometry().right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            green += colour.green() > 120 && colour.green() > colour.red() + 40 ? 1 : 0;
        }
    EXPECT_GT(green, 20) << "green bars under the title";
    keepGrab(view.grab().toImage(), QStringLiteral("capture-bar-microphone-levels.png"));
    controller.hide();
}
