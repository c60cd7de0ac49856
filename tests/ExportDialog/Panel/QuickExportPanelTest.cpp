// The quick-export panel and widget as a user meets them after a recording: real windows on an X server of this
// program's own with openbox, a real poster and live preview on the GL compositor, real exports. The models'
// 3 s reset is fired by the test.
#include "ExportDialog/QuickExportController.h"

#include "ExportDialog/ExportController.h"
#include "ExportDialog/ExportDialogTestKit.h"
#include "ExportDialog/QuickExportModel.h"
#include "ExportDialog/QuickExportPanel.h"
#include "ExportDialog/QuickExportWidget.h"
#include "Platform/X11/ShellHints.h"
#include "Playback/PreviewController.h"
#include "Playback/PreviewView.h"
#include "Project/OpenDocuments.h"
#include "Project/RecordingLibrary.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/QuestionWatch.h"
#include "TestSupport/ProjectBundles.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/Waiting.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QToolTip>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::test;
using Control = QuickExportWidget::Control;
using Kind = QuickExportModel::State::Kind;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

class QuickExportPanelTest : public BundleTest {
protected:
    QuickExportPanelTest()
        : BundleTest(QStringLiteral("Panel"), QColor(230, 120, 30))
    {
    }

    void SetUp() override
    {
        BundleTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(kManaged) << "openbox manages the windows";
        ExportSettings settings = ExportSettings::defaultSettings();
        settings.videoQuality = VideoQuality::p720;
        settings.videoFrameRate = 30;
        m_preferences.setExportSettings(settings);
        QuickExportHooks hooks;
        hooks.compositor = [this] { return m_compositor; };
        hooks.openEditor = [this](const RecordingProject& project) { m_editorOpened.push_back(project.url); };
        hooks.showSettings = [this] { ++m_settingsShown; };
        hooks.resetTimer = [this] { return std::make_unique<FiredResetTimer>(&m_reset); };
        hooks.inUse = &m_inUse;
        m_controller = std::make_unique<QuickExportController>(m_preferences, std::move(hooks));
        // Something else is the active window, as it is when a recording ends.
        m_other.setWindowTitle(QStringLiteral("Other"));
        m_other.setGeometry(700, 200, 300, 200);
        m_other.show();
        m_other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_other, 20000));
        // The pointer rests over that window: where an earlier test left it, over a card's place, the next card
        // would open under it and count as hovered.
        const QPoint rest = m_other.geometry().center();
        ASSERT_TRUE(
            kServer->xdotool({ QStringLiteral("mousemove"), QString::number(rest.x()), QString::number(rest.y()) }));
    }

    void TearDown() override
    {
        m_controller.reset();
        BundleTest::TearDown();
    }

    void setSeen(bool seen) { settings().setValue("hasSeenQuickExportWidget", seen); }
    void setStored(const QString& text) { settings().setValue("quickExportWidgetOrigin", text); }
    QVariant stored(const char* key) { return settings().value(key); }
    QSettings settings() { return QSettings(m_preferences.fileName(), QSettings::IniFormat); }

    // Where the panel really is on the X server.
    QRect onRoot() const
    {
        QuickExportPanel* panel = m_controller->panel();
        return panel ? windowOnRoot(uint32_t(panel->winId())).value_or(QRect()) : QRect();
    }
    // Presents the project and waits until the panel has risen to its place on the server.
    QuickExportPanel* presentAndSettle(const RecordingProject& project)
    {
        m_controller->present(project);
        QuickExportPanel* panel = m_controller->panel();
        EXPECT_TRUE(panel);
        if (!panel)
            return nullptr;
        EXPECT_TRUE(waitTurningEvents([&] {
            return !m_controller->risingTo() && onRoot() == panel->geometry() && panel->isVisible();
        })) << "the panel settles";
        // What Qt maps to the screen (and so every point the tests send the pointer to) is where the window is.
        EXPECT_EQ(panel->mapToGlobal(QPoint()), onRoot().topLeft()) << "Qt knows the window's place";
        return panel;
    }
    // Presents the test's project to a user who has met the widget, and waits until it is ready for the controls,
    // which do not show without the pointer.
    QuickExportWidget* presentMetAndIdle()
    {
        setSeen(true);
        QuickExportPanel* panel = presentAndSettle(m_project);
        if (!panel)
            return nullptr;
        EXPECT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind == Kind::idle; }, 60));
        EXPECT_FALSE(panel->content()->showsControls());
        return panel->content();
    }
    static QPoint corner(const QRect& rect) { return { rect.x(), rect.y() + rect.height() }; }
    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Moves the real pointer over a point of the widget and waits until the card follows it.
    void hover(QuickExportWidget* widget, QPoint point, bool expected = true)
    {
        const QPoint at = widget->mapToGlobal(point);
        // Two motions: the second one reaches the card as a move even where the first one's crossing was taken
        // before the window's contents were in place.
        ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QString::number(at.x() - 1),
            QString::number(at.y()), QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) }));
        EXPECT_TRUE(waitTurningEvents([&] { return widget->hovering() == expected; }))
            << "the card follows the pointer";
    }
    // A real click at a control, the pointer first resting over it; the controls show once the poster step ended.
    void click(QuickExportWidget* widget, Control control)
    {
        hover(widget, widget->cardRect().center());
        std::optional<QRect> area;
        ASSERT_TRUE(waitTurningEvents([&] { return (area = widget->controlRect(control)).has_value(); }, 60))
            << "the control shows";
        const QPoint at = widget->mapToGlobal(area->center());
        ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") }));
    }
    // Shows a window of the application's on the server, the other window staying the active one.
    void showBehindTheActiveWindow(QWidget& window)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
        ASSERT_TRUE(waitTurningEvents([&] { return windowOnRoot(uint32_t(window.winId())).has_value(); }));
        m_other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_other, 20000));
    }
    void expectOtherStaysActive()
    {
        QTest::qWait(0);
        EXPECT_EQ(QApplication::activeWindow(), &m_other) << "the panel never takes the active window";
    }

    Preferences m_preferences { QDir(m_folder.path()).filePath(QStringLiteral("Tavrin.conf")) };
    std::function<void()> m_reset;
    std::vector<QString> m_editorOpened;
    int m_settingsShown = 0;
    QWidget m_other;
    OpenDocuments m_inUse;
    std::unique_ptr<QuickExportController> m_controller;
};

// The buttons of the widget's accessible tree that are not hidden, by name, in the tree's order.
std::vector<QAccessibleInterface*> accessibleButtons(QAccessibleInterface* node)
{
    std::vector<QAccessibleInterface*> found;
    if (!node)
        return found;
    if (node->role() == QAccessible::Button && !node->state().invisible)
        found.push_back(node);
    for (int i = 0; i < node->childCount(); ++i)
        for (QAccessibleInterface* button : accessibleButtons(node->child(i)))
            found.push_back(button);
    return found;
}

QStringList buttonNames(QWidget* widget)
{
    QStringList names;
    for (QAccessibleInterface* button : accessibleButtons(QAccessible::queryAccessibleInterface(widget)))
        names.append(button->text(QAccessible::Name));
    return names;
}

QAccessibleInterface* accessibleButton(QWidget* widget, const QString& name)
{
    for (QAccessibleInterface* button : accessibleButtons(QAccessible::queryAccessibleInterface(widget)))
        if (button->text(QAccessible::Name) == name)
            return button;
    return nullptr;
}

// Presses the named button the way assistive technology does, through its press action.
void pressAccessibly(QWidget* widget, const QString& name)
{
    QAccessibleInterface* button = accessibleButton(widget, name);
    ASSERT_TRUE(button) << name.toStdString() << " is in the accessible tree";
    ASSERT_TRUE(button->actionInterface());
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

// The placement rules over work areas: pulled inside the first screen met, the right and top edges winning where the
// panel does not fit, nothing where no screen is met; the stored text reads back.
TEST(QuickExportPlacement, RestoredCornersAndTheirText)
{
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    struct Case {
        const char* name;
        QPoint stored;
        QSize panel;
        std::optional<QPoint> corner;
    };
    const Case cases[] = {
        { "inside", { 24, 1056 }, { 352, 212 }, QPoint(24, 1056) },
        { "100 below the bottom, still meeting it", { 500, 1180 }, { 352, 212 }, QPoint(500, 1080) },
        { "too far below", { 500, 1400 }, { 352, 212 }, std::nullopt },
        { "over the left edge", { -100, 600 }, { 352, 212 }, QPoint(0, 600) },
        { "on the second screen, over its right edge", { 3100, 700 }, { 352, 212 }, QPoint(3200 - 352, 700) },
        { "wider than the screen: the right edge wins", { 10, 600 }, { 2000, 212 }, QPoint(1920 - 2000, 600) },
        { "taller than the screen: the top edge wins", { 10, 1000 }, { 352, 1632 }, QPoint(10, 1632) },
        { "above every screen", { 10, -300 }, { 352, 212 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickExportController::restoredCorner(c.stored, c.panel, { left, right }), c.corner);
    }
    EXPECT_EQ(QuickExportController::cornerText({ 24, 1056 }), "{24, 1056}");
    EXPECT_EQ(QuickExportController::parseCorner("{24, 1056}"), QPoint(24, 1056));
    EXPECT_EQ(QuickExportController::parseCorner("{-3.6, 7}"), QPoint(-4, 7));
    for (const char* bad : { "", "24, 1056", "{24}", "{a, b}", "{24, 1056} x" })
        EXPECT_EQ(QuickExportController::parseCorner(bad), std::nullopt) << bad;
    EXPECT_EQ(QuickExportWidget::percentText(0.999), "99%");
    EXPECT_EQ(QuickExportWidget::percentText(1.0), "100%");
    EXPECT_EQ(QuickExportWidget::percentText(0.004), "0%");
}

// The place that hides no window: the first corner whose card is clear of every window, the margin of shadows
// aside; where each hides some, the one hiding least, the earliest of equals.
TEST(QuickExportPlacement, TheFirstCornerThatHidesNoWindow)
{
    const QRect area(0, 0, 1920, 1080);
    const QSize panel(352, 272);
    const QList<QPoint> corners = QuickExportController::otherCorners(panel, area);
    ASSERT_EQ(corners,
        (QList<QPoint> { { 24, 1056 }, { 1920 - 24 - 352, 1056 }, { 1920 - 24 - 352, 24 + 272 }, { 24, 24 + 272 } }));
    const QPoint asked(600, 1000);
    const QList<QPoint> candidates = QList<QPoint> { asked } + corners;
    struct Case {
        const char* name;
        QList<QRect> windows;
        QPoint corner;
    };
    const Case cases[] = {
        { "no window", {}, asked },
        { "a window elsewhere", { QRect(1000, 100, 300, 200) }, asked },
        { "a window meeting the shadow margin only", { QRect(600 + 352 - 10, 700, 400, 300) }, asked },
        { "an editor over the place and the bottom-left", { QRect(0, 500, 1000, 560) }, corners[1] },
        { "a band along the bottom", { QRect(0, 700, 1920, 380) }, corners[2] },
        { "the whole work area", { area }, asked },
        { "a window ending above the bottom corners' last rows", { QRect(0, 0, 1920, 1000) }, corners[0] },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickExportController::clearCorner(candidates, panel, c.windows), c.corner);
    }
}

// The first showing ever: centred 48 px above the work area's bottom, with the callout, the larger card and the
// ring, above other windows on every desktop, and the active window stays active. Hovering it once marks it seen;
// closing it stores no place, and the next showing opens 24/24 in from the bottom-left corner without the callout.
TEST_F(QuickExportPanelTest, TheIntroductionIsCentredAndTheNextShowingUsesTheFallback)
{
    QuickExportPanel* panel = presentAndSettle(m_project);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(m_controller->introducing());
    QuickExportWidget* widget = panel->content();
    EXPECT_FALSE(widget->calloutRect().isEmpty());
    EXPECT_EQ(widget->cardRect().size(), QSize(400, 300));
    EXPECT_LT(widget->calloutRect().bottom(), widget->cardRect().top());
    const QRect area = workArea();
    const QRect frame = onRoot();
    EXPECT_EQ(corner(frame), QPoint(area.x() + (area.width() - frame.width()) / 2, area.y() + area.height() - 48));
    const std::vector<QString> states = windowStates(uint32_t(panel->winId()));
    // The window manager takes the desktop number when it manages the window.
    EXPECT_TRUE(waitTurningEvents([&] { return onAllDesktops(uint32_t(panel->winId())); }));
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
    expectOtherStaysActive();

    // Once the poster step has ended the introduced card shows its controls without the pointer.
    ASSERT_TRUE(waitTurningEvents([&] { return widget->controlsOpacity() == 1; }, 60));
    EXPECT_TRUE(widget->controlRect(Control::copy));
    keepGrab(panel->grab().toImage(), QStringLiteral("quick-export-introduction.png"));
    EXPECT_FALSE(stored("hasSeenQuickExportWidget").toBool());
    hover(widget, widget->cardRect().center());
    EXPECT_TRUE(stored("hasSeenQuickExportWidget").toBool());
    expectOtherStaysActive();

    m_controller->dismiss();
    EXPECT_FALSE(m_controller->panel());
    EXPECT_FALSE(stored("quickExportWidgetOrigin").isValid()) << "the introduction's place is never stored";

    panel = presentAndSettle(m_project);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(m_controller->introducing());
    EXPECT_TRUE(panel->content()->calloutRect().isEmpty());
    EXPECT_EQ(panel->content()->cardRect().size(), QSize(320, 240));
    EXPECT_EQ(corner(onRoot()), QPoint(area.x() + 24, area.y() + area.height() - 24));
}

// An editor brought back after the recording keeps its library's buttons at its bottom-left, where the fallback
// corner is: the widget opens in a corner where it hides nothing of the editor, and the button stays clickable.
TEST_F(QuickExportPanelTest, TheWidgetHidesNoButtonOfAShownWindow)
{
    setSeen(true);
    const QRect area = workArea();
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("Editor"));
    auto* clear = new QPushButton(QStringLiteral("Clear history"), &editor);
    editor.setGeometry(area.x() + 10, area.y() + area.height() - 500, 900, 480);
    clear->setGeometry(12, 480 - 40, 160, 28);
    showBehindTheActiveWindow(editor);
    ASSERT_FALSE(HasFatalFailure());

    QuickExportPanel* panel = presentAndSettle(m_project);
    ASSERT_TRUE(panel);
    const QRect card = panel->content()->cardRect().translated(onRoot().topLeft());
    keepGrab(panel->screen()->grabWindow(0).toImage(), QStringLiteral("quick-export-beside-editor.png"));
    EXPECT_FALSE(card.intersects(editor.frameGeometry())) << "the card lies over the editor";
    EXPECT_FALSE(card.intersects(QRect(clear->mapToGlobal(QPoint()), clear->size())));
    expectOtherStaysActive();
}

// The first showing ever keeps its place centred 48 px above the work area's bottom over a large editor shown
// after the recording: it opened in the corner of the work area that hid the least of the editor (a rule for later
// showings), at the top over the editor's menus.
TEST_F(QuickExportPanelTest, TheIntroductionIsCentredOverAnEditor)
{
    const QRect area = workArea();
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("Editor"));
    editor.setGeometry(area.x() + 200, area.y() + 150, area.width() - 500, area.height() - 260);
    showBehindTheActiveWindow(editor);
    ASSERT_FALSE(HasFatalFailure());

    QuickExportPanel* panel = presentAndSettle(m_project);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(m_controller->introducing());
    keepGrab(panel->screen()->grabWindow(0).toImage(), QStringLiteral("quick-export-introduction-over-editor.png"));
    const QRect frame = onRoot();
    EXPECT_EQ(corner(frame), QPoint(area.x() + (area.width() - frame.width()) / 2, area.y() + area.height() - 48));
    expectOtherStaysActive();
}

// A stored place is restored, pulled inside the work area, or replaced by the fallback when it meets no screen.
TEST_F(QuickExportPanelTest, AStoredPlaceIsRestoredPulledInsideOrReplaced)
{
    setSeen(true);
    const QRect area = workArea();
    const int bottom = area.y() + area.height();
    struct Case {
        const char* name;
        QString stored;
        QPoint corner;
    };
    const Case cases[] = {
        { "inside", QStringLiteral("{300, 700}"), { 300, 700 } },
        { "100 below the bottom", QStringLiteral("{300, %1}").arg(bottom + 100), { 300, bottom } },
        { "past the right edge", QStringLiteral("{1800, 700}"), { area.x() + area.width() - 352, 700 } },
        { "meeting no screen", QStringLiteral("{300, %1}").arg(bottom + 400), { area.x() + 24, bottom - 24 } },
        { "unreadable", QStringLiteral("somewhere"), { area.x() + 24, bottom - 24 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStored(c.stored);
        QuickExportPanel* panel = presentAndSettle(m_project);
        ASSERT_TRUE(panel);
        EXPECT_EQ(corner(onRoot()), c.corner);
        m_controller->dismiss();
        EXPECT_EQ(stored("quickExportWidgetOrigin").toString(), QuickExportController::cornerText(c.corner));
    }
}

// Present and dismiss three times from the fallback corner, once during the rise: the panel opens at exactly that
// corner each time and the stored place never drifts. A grown panel keeps its bottom-left corner.
TEST_F(QuickExportPanelTest, CyclesDoNotDriftAndGrowthKeepsTheCorner)
{
    setSeen(true);
    const QRect area = workArea();
    const QPoint fallback(area.x() + 24, area.y() + area.height() - 24);
    setStored(QuickExportController::cornerText(fallback));
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        if (cycle == 1) {
            m_controller->present(m_project);
            ASSERT_EQ(m_controller->risingTo(), fallback);
            EXPECT_EQ(m_controller->panel()->contentOffset(), 18) << "the widget starts below its place";
        } else {
            ASSERT_TRUE(presentAndSettle(m_project));
            EXPECT_EQ(corner(onRoot()), fallback);
        }
        m_controller->dismiss();
        EXPECT_EQ(stored("quickExportWidgetOrigin").toString(), QuickExportController::cornerText(fallback));
    }

    QuickExportPanel* panel = presentAndSettle(m_project);
    ASSERT_TRUE(panel);
    const QSize grown = panel->size() + QSize(40, 90);
    panel->resizeKeepingCorner(grown);
    ASSERT_TRUE(waitTurningEvents([&] { return onRoot().size() == grown; }));
    EXPECT_EQ(corner(onRoot()), fallback);
    expectOtherStaysActive();
}

// The card's size follows the output aspect, larger while introducing, bounded for a very narrow capture.
TEST_F(QuickExportPanelTest, CardSizes)
{
    struct Case {
        const char* name;
        AspectPreset aspect;
        QSizeF capture;
        bool introducing;
        QSize card;
    };
    const Case cases[] = {
        { "wide", AspectPreset::wide, { 64, 48 }, false, { 320, 180 } },
        { "vertical", AspectPreset::vertical, { 64, 48 }, false, { 320, 569 } },
        { "vertical, introduced", AspectPreset::vertical, { 64, 48 }, true, { 400, 711 } },
        { "original 2880 x 1800", AspectPreset::original, { 2880, 1800 }, false, { 320, 200 } },
        { "very narrow capture", AspectPreset::original, { 10, 2000 }, false, { 320, 1600 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSeen(!c.introducing);
        RecordingProject project = m_project;
        project.render.aspect = c.aspect;
        project.metadata.pixelSize = c.capture;
        QuickExportPanel* panel = presentAndSettle(project);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->content()->cardRect().size(), c.card);
        EXPECT_TRUE(workArea().contains(onRoot()) || onRoot().height() > workArea().height());
        m_controller->dismiss();
    }
}

// Save…, Copy and Edit are opaque over the playing recording: beside their labels the orange picture does not show
// through, only the buttons' own grey.
TEST_F(QuickExportPanelTest, TheButtonsHideThePictureBehindTheirLabels)
{
    QuickExportWidget* widget = presentMetAndIdle();
    ASSERT_TRUE(widget);
    ASSERT_TRUE(waitTurningEvents([&] { return widget->previewView() && widget->previewView()->paintCount() > 0; }, 60))
        << "the live preview plays";
    hover(widget, widget->cardRect().topLeft() + QPoint(widget->cardRect().width() / 2, 50));
    ASSERT_TRUE(waitTurningEvents([&] { return widget->controlsOpacity() == 1; }));
    const QImage shot = m_controller->panel()->grab().toImage();
    keepGrab(shot, QStringLiteral("quick-export-buttons.png"));
    for (const Control control : { Control::save, Control::copy, Control::edit }) {
        SCOPED_TRACE(int(control));
        const std::optional<QRect> area = widget->controlRect(control);
        ASSERT_TRUE(area);
        // Between the rounded corner and the symbol.
        const QRgb beside = shot.pixel(area->left() + 12, area->center().y());
        EXPECT_LE(std::abs(qRed(beside) - qBlue(beside)), 3)
            << "grey, not the orange beneath: " << qRed(beside) << ", " << qGreen(beside) << ", " << qBlue(beside);
    }
}

// Idle without the pointer: only the picture, then the live preview playing; under the pointer the controls. Copy
// runs a real export with its progress, ends "Copied" with the file on the clipboard, and is ready again after
// the reset. The settings button and Edit reach their hooks; Edit and the close dot take the widget away; no
// click takes the active window.
TEST_F(QuickExportPanelTest, TheControlsCopyAndClose)
{
    QuickExportWidget* widget = presentMetAndIdle();
    ASSERT_TRUE(widget);
    QuickExportPanel* panel = m_controller->panel();
    EXPECT_FALSE(widget->controlRect(Control::copy));
    ASSERT_TRUE(waitTurningEvents([&] { return widget->previewView() && widget->previewView()->paintCount() > 0; }, 60))
        << "the live preview plays";
    EXPECT_TRUE(m_controller->model()->preview()->loops());
    const QImage quiet = panel->grab().toImage();
    keepGrab(quiet, QStringLiteral("quick-export-idle.png"));
    const QPoint middle = widget->cardRect().center();
    EXPECT_GT(qRed(quiet.pixel(middle)), 180) << "the recording's orange shows";

    hover(widget, middle);
    ASSERT_TRUE(waitTurningEvents([&] { return widget->controlsOpacity() == 1; }));
    keepGrab(panel->grab().toImage(), QStringLiteral("quick-export-hovered.png"));
    EXPECT_LT(qRed(panel->grab().toImage().pixel(widget->cardRect().topLeft() + QPoint(60, 30))), 140)
        << "the picture is dimmed";

    click(widget, Control::settings);
    ASSERT_TRUE(waitTurningEvents([&] { return m_settingsShown == 1; }));

    QApplication::clipboard()->clear();
    click(widget, Control::copy);
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind != Kind::idle; }));
    EXPECT_EQ(m_controller->model()->state().kind, Kind::exporting);
    EXPECT_TRUE(widget->controlRect(Control::cancel));
    keepGrab(panel->grab().toImage(), QStringLiteral("quick-export-exporting.png"));
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind == Kind::finished; }, 120))
        << m_controller->model()->state().message.toStdString();
    EXPECT_EQ(m_controller->model()->state().message, "Copied");
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> { QUrl::fromLocalFile(m_controller->model()->state().path) });
    hover(widget, QPoint(2, 2), false);
    EXPECT_TRUE(widget->showsControls()) << "the result shows without the pointer";
    keepGrab(panel->grab().toImage(), QStringLiteral("quick-export-copied.png"));
    ASSERT_TRUE(m_reset);
    m_reset();
    EXPECT_EQ(m_controller->model()->state().kind, Kind::idle);
    expectOtherStaysActive();

    click(widget, Control::edit);
    ASSERT_TRUE(waitTurningEvents([&] { return !m_editorOpened.empty(); }));
    EXPECT_EQ(m_editorOpened.front(), m_project.url);
    EXPECT_FALSE(m_controller->panel());

    panel = presentAndSettle(m_project);
    ASSERT_TRUE(panel);
    click(panel->content(), Control::close);
    ASSERT_TRUE(waitTurningEvents([&] { return !m_controller->panel(); }));
    expectOtherStaysActive();
}

// A failed Copy says why, whole: the sentence (it starts with the clipboard folder's path, the reason at its end)
// is wrapped on the card inside the badge and is the badge's tooltip; it stays without the pointer and after the
// 3 s that a success shows for, until a click on it brings back Save…, Copy and Edit. Found: one line cut after
// "The folder /…/.local/share/Tavri", gone after 3 s.
TEST_F(QuickExportPanelTest, AFailedCopySaysWhyUntilDismissed)
{
    // The clipboard folder cannot be made: a plain file has its name.
    const QString folder = ExportController::clipboardFolder();
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    {
        QFile plain(folder);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const auto restore = qScopeGuard([&] { QFile::remove(folder); });

    QuickExportWidget* widget = presentMetAndIdle();
    ASSERT_TRUE(widget);
    QuickExportPanel* panel = m_controller->panel();
    click(widget, Control::copy);
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind == Kind::failed; }, 60));
    const QString sentence = m_controller->model()->state().message;
    EXPECT_EQ(sentence, QStringLiteral("The folder %1 is a file, not a folder.").arg(folder)) << "what is in the way";

    const struct {
        const char* name;
        QPoint pointer; // in the widget
    } moments[] = { { "under the pointer", widget->cardRect().center() }, { "without the pointer", QPoint(2, 2) } };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        hover(widget, moment.pointer, moment.pointer != QPoint(2, 2));
        if (m_reset)
            m_reset();
        ASSERT_EQ(m_controller->model()->state().kind, Kind::failed) << "the failure stays";
        EXPECT_TRUE(widget->showsControls());
        const QStringList lines = widget->failureLines();
        EXPECT_GT(lines.size(), 1) << "wrapped";
        EXPECT_EQ(lines.join(QString()), sentence) << "the whole sentence shows";
        const std::optional<QRect> badge = widget->controlRect(Control::failure);
        ASSERT_TRUE(badge);
        const QRect card = widget->cardRect();
        EXPECT_TRUE(card.adjusted(0, 33, 0, -44).contains(*badge)) << "between the close dot and the footer";
        const QImage shot = panel->grab().toImage();
        keepGrab(shot,
            QStringLiteral("quick-export-failed-%1.png").arg(moment.pointer == QPoint(2, 2) ? "quiet" : "hovered"));
        // The badge's orange reaches below its first line, beside the last one: a badge as high as its lines.
        const QRgb low = shot.pixel(badge->left() + 6, badge->bottom() - 8);
        EXPECT_GT(qRed(low), qBlue(low) + 40) << "orange at the badge's foot";
    }

    // The tooltip over the badge is the whole sentence.
    const QPoint onBadge = widget->controlRect(Control::failure)->center();
    QWidget* layer = widget->childAt(onBadge);
    ASSERT_TRUE(layer);
    QHelpEvent help(QEvent::ToolTip, layer->mapFrom(widget, onBadge), widget->mapToGlobal(onBadge));
    QApplication::sendEvent(layer, &help);
    EXPECT_EQ(shownToolTipText(), sentence);
    QToolTip::hideText();

    click(widget, Control::failure);
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind == Kind::idle; }));
    EXPECT_TRUE(widget->failureLines().isEmpty());
    EXPECT_TRUE(waitTurningEvents([&] { return widget->controlRect(Control::copy).has_value(); }))
        << "the buttons are back under the pointer";
    keepGrab(panel->grab().toImage(), QStringLiteral("quick-export-failure-dismissed.png"));
    expectOtherStaysActive();
}

// A recording whose sound was interrupted says where at the top of the card, over the picture whether or not the
// pointer shows the controls, so one who saves from the widget knows it; one without gaps shows its picture there.
TEST_F(QuickExportPanelTest, SaysWhereTheSoundWasInterrupted)
{
    struct Case {
        const char* name;
        std::vector<SoundGap> microphone;
        std::vector<SoundGap> systemAudio;
    };
    const Case cases[] = { { "system-audio", {}, { { 4, 1.6 } } }, { "both", { { 4, 4.2 } }, { { 4.1, 2 } } },
        { "none", {}, {} } };
    setSeen(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProject project = m_project;
        project.microphoneGaps = c.microphone;
        project.systemAudioGaps = c.systemAudio;
        QuickExportPanel* panel = presentAndSettle(project);
        ASSERT_TRUE(panel);
        QuickExportWidget* widget = panel->content();
        ASSERT_TRUE(widget);
        ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind == Kind::idle; }, 60));
        ASSERT_TRUE(waitTurningEvents([&] { return widget->previewView() && widget->previewView()->paintCount() > 0; }, 60));
        const bool told = !c.microphone.empty() || !c.systemAudio.empty();
        const QPoint inStrip = widget->cardRect().topLeft() + QPoint(35, 18); // before the sign and the words
        const QImage quiet = panel->grab().toImage();
        keepGrab(quiet, QStringLiteral("quick-export-sound-interrupted-%1.png").arg(c.name));
        EXPECT_EQ(qRed(quiet.pixel(inStrip)) < 120, told) << "the strip darkens the orange picture: " << qRed(quiet.pixel(inStrip));
        hover(widget, widget->cardRect().center());
        ASSERT_TRUE(waitTurningEvents([&] { return widget->controlsOpacity() == 1; }));
        const QImage hovered = panel->grab().toImage();
        keepGrab(hovered, QStringLiteral("quick-export-sound-interrupted-%1-hovered.png").arg(c.name));
        if (told) {
            EXPECT_GT(qRed(hovered.pixel(widget->cardRect().topLeft() + QPoint(44, 19))), 150)
                << "the warning sign shows with the controls";
        }
        hover(widget, QPoint(2, 2), false);
        m_controller->dismiss();
        ASSERT_TRUE(waitTurningEvents([&] { return !m_controller->panel(); }));
    }
}

// Without a compositor the project opens in the editor instead.
TEST_F(QuickExportPanelTest, NoCompositorOpensTheEditor)
{
    QuickExportHooks hooks;
    hooks.compositor = [] { return std::shared_ptr<Compositor>(); };
    hooks.openEditor = [this](const RecordingProject& project) { m_editorOpened.push_back(project.url); };
    QuickExportController controller(m_preferences, std::move(hooks));
    controller.present(m_project);
    EXPECT_FALSE(controller.panel());
    EXPECT_EQ(m_editorOpened, std::vector<QString> { m_project.url });
}

// Assistive technology finds every painted control as a named button, whether or not the pointer has faded the
// controls in: the close dot and the settings button by their help text, which is also what their tooltip says,
// the others by their titles. Each lies over its painted control, and pressing it does what a click does.
TEST_F(QuickExportPanelTest, AssistiveTechnologyFindsAndPressesTheControls)
{
    QuickExportWidget* widget = presentMetAndIdle();
    ASSERT_TRUE(widget);
    QuickExportPanel* panel = m_controller->panel();
    EXPECT_EQ(buttonNames(widget),
        (QStringList { "Discard this preview", "Quick export settings", "Save…", "Copy", "Edit" }));
    for (const QString& help : { QStringLiteral("Discard this preview"), QStringLiteral("Quick export settings") })
        EXPECT_EQ(accessibleButton(widget, help)->text(QAccessible::Description), help) << "the tooltip";

    hover(widget, widget->cardRect().center());
    const std::pair<QString, Control> places[] = { { QStringLiteral("Discard this preview"), Control::close },
        { QStringLiteral("Quick export settings"), Control::settings }, { QStringLiteral("Save…"), Control::save },
        { QStringLiteral("Copy"), Control::copy }, { QStringLiteral("Edit"), Control::edit } };
    for (const auto& [name, control] : places) {
        const std::optional<QRect> area = widget->controlRect(control);
        ASSERT_TRUE(area) << name.toStdString();
        EXPECT_EQ(accessibleButton(widget, name)->rect(), QRect(widget->mapToGlobal(area->topLeft()), area->size()))
            << name.toStdString();
    }
    hover(widget, QPoint(2, 2), false);

    pressAccessibly(widget, QStringLiteral("Quick export settings"));
    ASSERT_TRUE(waitTurningEvents([&] { return m_settingsShown == 1; }));

    // Copy runs the export; while it runs, Cancel takes the place of the three buttons.
    QApplication::clipboard()->clear();
    pressAccessibly(widget, QStringLiteral("Copy"));
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind != Kind::idle; }));
    EXPECT_EQ(m_controller->model()->state().kind, Kind::exporting);
    EXPECT_EQ(buttonNames(widget), (QStringList { "Discard this preview", "Quick export settings", "Cancel" }));
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind == Kind::finished; }, 120))
        << m_controller->model()->state().message.toStdString();
    EXPECT_EQ(m_controller->model()->state().message, "Copied");
    EXPECT_EQ(buttonNames(widget), (QStringList { "Discard this preview", "Quick export settings" }));
    ASSERT_TRUE(m_reset);
    m_reset();

    pressAccessibly(widget, QStringLiteral("Edit"));
    ASSERT_TRUE(waitTurningEvents([&] { return !m_editorOpened.empty(); }));
    EXPECT_EQ(m_editorOpened.front(), m_project.url);
    EXPECT_FALSE(m_controller->panel());

    panel = presentAndSettle(m_project);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitTurningEvents([&] { return m_controller->model()->state().kind == Kind::idle; }, 60));
    pressAccessibly(panel->content(), QStringLiteral("Discard this preview"));
    ASSERT_TRUE(waitTurningEvents([&] { return !m_controller->panel(); }));
    EXPECT_EQ(m_editorOpened.size(), 1u);
    expectOtherStaysActive();
}

// Save…, clicked, asks for the file over the widget it was clicked in: the save panel stands over the panel's window,
// not over the window that happened to be active (an older editor, which it would raise), and takes the keyboard;
// Escape closes it and the widget is ready again.
TEST_F(QuickExportPanelTest, SaveAsksOverTheWidget)
{
    QuickExportWidget* widget = presentMetAndIdle();
    ASSERT_TRUE(widget);
    QuickExportPanel* panel = m_controller->panel();
    hover(widget, widget->cardRect().center());
    ASSERT_TRUE(waitTurningEvents([&] { return widget->controlsOpacity() == 1; }));
    const std::optional<QRect> save = widget->controlRect(Control::save);
    ASSERT_TRUE(save);
    const QPoint at = widget->mapToGlobal(save->center());
    ASSERT_TRUE(kServer->xdotool(
        { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1") }));
    QFileDialog* asked = nullptr;
    ASSERT_TRUE(waitTurningEvents(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
                    asked = dialog;
            return asked != nullptr;
        },
        20))
        << "the save panel shows";
    EXPECT_EQ(asked->parentWidget() ? asked->parentWidget()->window() : nullptr, panel)
        << "it stands over the widget it was asked from";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(asked, 20000));
    EXPECT_TRUE(waitTurningEvents([&] { return activeWindowNow() == uint32_t(asked->winId()); }, 20))
        << "it has the keyboard: " << stackingNow().toStdString();
    EXPECT_TRUE(standsAbove(asked, &m_other)) << "the other window was not raised over it";
    keepGrab(panel->screen()->grabWindow(0).toImage(), QStringLiteral("quick-export-save-panel.png"));
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }));
    EXPECT_TRUE(waitTurningEvents([&] { return !asked->isVisible(); }, 20)) << "Escape closes it";
    EXPECT_EQ(m_controller->model()->state().kind, Kind::idle);
}

// The recording the widget shows is in use: with the library over its limit and that recording its only clip,
// auto-clear trashes nothing while the widget shows it, and trashes it at the first reload after the widget went.
TEST_F(QuickExportPanelTest, AutoClearLeavesTheShownRecordingAlone)
{
    PrivateTrash trash;
    const QString recordings = trash.folder(QStringLiteral("Recordings"));
    const RecordingProject shown = makeColourBundle(recordings, QStringLiteral("Long"), QColor(40, 90, 200), 0.5);
    if (!allocateFile(shown.path("filler.bin"), RecordingLibrary::limitBytes))
        GTEST_SKIP() << "this file system cannot allocate the space without writing it";
    const QString settingsFile = trash.folder(QStringLiteral("config")) + QStringLiteral("/Tavrin.conf");
    RecordingLibrary library(
        settingsFile, RecentProjects(settingsFile), [&] { return recordings; }, m_inUse);
    const auto reload = [&] {
        QFuture<void> done = library.reload();
        return waitTurningEvents([&] { return done.isFinished() && !library.isLoading(); });
    };

    setSeen(true);
    ASSERT_TRUE(presentAndSettle(shown));
    library.setAutoClear(true);
    ASSERT_TRUE(reload());
    EXPECT_TRUE(trash.trashed().isEmpty()) << "the shown recording stays";
    EXPECT_TRUE(QFileInfo::exists(shown.path(RecordingProject::captureFile)));
    ASSERT_EQ(library.clips().size(), 1u);
    EXPECT_GT(library.totalBytes(), RecordingLibrary::limitBytes);
    EXPECT_TRUE(library.clearable().empty());

    m_controller->dismiss();
    ASSERT_TRUE(reload());
    EXPECT_EQ(trash.trashed(), QStringList { QStringLiteral("Long.tavrin") });
    EXPECT_FALSE(QFileInfo::exists(shown.url));
    EXPECT_TRUE(library.entries().empty());
}
