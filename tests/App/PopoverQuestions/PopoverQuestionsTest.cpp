// What the user sees when a popover's file panel is answered with a picture that cannot be used, in the editor and
// the screenshots window of Tavrin's application in this process, on an X server of its own with openbox: the
// refusal stands in front and takes the keys, and the popover comes back once it is answered.
#include "App/Desktop/OwnApplication.h"
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "GifSearch/GifPicker.h"
#include "LookPanels/BrandingPanel.h"
#include "LookPanels/BrandingPopover.h"
#include "Platform/X11/Desktop.h"
#include "Platform/X11/ScreenGrabber.h"
#include "ScreenshotWindow/ScreenshotToolRail.h"
#include "Shell/ScreenshotWindows.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/FilePanels.h"
#include "TestSupport/IndexedMovies.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"
#include "ToolStrip/ToolButton.h"
#include "ToolStrip/ToolStrip.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

// The window of that kind showing (an alert, a file panel), or none.
template <typename Window> Window* shownWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<Window*>(window); shown && shown->isVisible())
            return shown;
    return nullptr;
}

// A click of the pointer on the middle of widget, as the X server delivers it (to a popup holding the pointer).
bool click(const QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return kServer->xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}

// A key pressed on the keyboard, reaching whichever window the X server gives it to.
bool press(const QString& key)
{
    return kServer->xdotool({ QStringLiteral("key"), key });
}

// Tavrin's application in this process, in a home and a runtime folder of the test's own, with the window prompter's
// real file panels and alerts.
class PopoverQuestions : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kServer->running() && kManaged);
        // The application's icons and its one look, as the grabs should show them.
        Icons::install();
        applyApplicationLook();
        m_own = std::make_unique<OwnApplication>();
        ASSERT_TRUE(m_own->home.isValid() && m_own->runtime.isValid() && m_own->claimed);
        app = &m_own->app;
    }
    void TearDown() override { m_own.reset(); }

    // A movie's editor, open and active with its first frame drawn.
    EditorWindow* openEditor()
    {
        const QString movie = m_own->home.filePath(QStringLiteral("Talk.mov"));
        writeMovie(movie, { .frameCount = 20, .fps = 10 });
        app->openFiles({ movie });
        if (!waitTurningEvents([&] { return !app->editors().windows().empty(); }, 120))
            return nullptr;
        EditorWindow* editor = app->editors().windows().front();
        if (!QTest::qWaitForWindowActive(editor, 20000)
            || !waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60))
            return nullptr;
        return editor;
    }

    void keepScreen(const QString& name)
    {
        if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
            keepGrab(frame->image, name);
    }

    std::unique_ptr<OwnApplication> m_own;
    AppDelegate* app = nullptr;
};

} // namespace

// Logo ▸ Choose Logo… and Watermark ▸ Choose Logo…, in the editor and in the screenshots window, answered in the file
// panel with a picture cut short: "Cannot Use This Logo" shows in front of the window, its popover closed, and takes
// the first key (Escape or Return), which opens no other file panel. The popover then shows again and takes the next
// key (Escape closes it); the next click on its tool opens it again.
TEST_F(PopoverQuestions, TheLogoRefusalStandsInFrontOfItsPopover)
{
    const QStringList refused = writeRefusedPictures(m_own->home.path());
    const QString cutPng = refused[2];
    const QString cutJpeg = refused[3];
    EditorWindow* editor = openEditor();
    ASSERT_TRUE(editor);
    ToolStrip* strip = editor->findChild<ToolStrip*>();
    ASSERT_TRUE(strip);

    const QString picture = m_own->home.filePath(QStringLiteral("Shot.png"));
    QImage shot(320, 200, QImage::Format_RGB32);
    shot.fill(QColor(40, 90, 160));
    ASSERT_TRUE(shot.save(picture));
    ASSERT_TRUE(ScreenshotWindows::current());
    ASSERT_TRUE(ScreenshotWindows::current()->openPictures({ picture }));
    QWidget* screenshots = ScreenshotWindows::current()->window();
    ASSERT_TRUE(screenshots);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screenshots, 20000));
    auto* rail = screenshots->findChild<ScreenshotToolRail*>();
    ASSERT_TRUE(rail);

    const struct {
        const char* name;
        QWidget* window;
        QChar tool; // the Logo or the Watermark tool
        QString picked;
        const char* answer; // the key that answers the refusal
    } rows[] = {
        { "the editor's logo", editor, u'l', cutPng, "Escape" },
        { "the editor's watermark", editor, u'w', cutJpeg, "Return" },
        { "the screenshots window's logo", screenshots, u'l', cutJpeg, "Return" },
        { "the screenshots window's watermark", screenshots, u'w', cutPng, "Escape" },
    };
    const Desktop desktop;
    ASSERT_TRUE(desktop.listsStacking());
    int grabs = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool inEditor = row.window == editor;
        const bool logo = row.tool == u'l';
        QWidget* tool = inEditor ? static_cast<QWidget*>(strip->button(row.tool)) : rail->button(row.tool);
        const auto popover = [&]() -> BrandingPopover* {
            if (inEditor)
                return strip->brandingPopover(
                    logo ? ToolStripModel::BrandPanel::logo : ToolStripModel::BrandPanel::watermark);
            return rail->popover(logo ? ScreenshotToolRail::Popover::logo : ScreenshotToolRail::Popover::watermark);
        };
        row.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(row.window, 20000));

        ASSERT_TRUE(click(tool));
        ASSERT_TRUE(waitTurningEvents([&] { return popover() && popover()->isVisible(); })) << "the popover opens";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover(), 20000));
        ASSERT_TRUE(click(popover()->panel()->chooseButton()));
        QFileDialog* panel = shownFilePanel();
        ASSERT_TRUE(panel) << "Choose Logo… asks for a file";
        saveUnder(panel, row.picked);

        QMessageBox* alert = ShownAlert::showing();
        ASSERT_TRUE(alert) << "the refusal";
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Cannot Use This Logo"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, 20000));
        const auto alertInFront = [&] {
            QList<uint32_t> frontToBack;
            for (const WindowInfo& window : desktop.windowsFrontToBack())
                frontToBack.append(window.id);
            const qsizetype alertAt = frontToBack.indexOf(uint32_t(alert->winId()));
            return alertAt >= 0 && frontToBack.indexOf(uint32_t(row.window->winId())) > alertAt;
        };
        EXPECT_TRUE(waitTurningEvents(alertInFront, 20)) << "the refusal in front of its window";
        EXPECT_FALSE(popover()->isVisible()) << "no popover over the refusal";
        keepScreen(QStringLiteral("logo-refusal-in-front-%1.png").arg(++grabs));

        QPointer<QMessageBox> asked(alert);
        ASSERT_TRUE(press(QString::fromLatin1(row.answer)));
        EXPECT_TRUE(waitTurningEvents([&] { return !asked; }, 20)) << row.answer << " answers the refusal";
        EXPECT_TRUE(waitTurningEvents([&] { return popover()->isVisible(); }, 20)) << "the popover shows again";
        QTest::qWait(500);
        EXPECT_EQ(shownWindow<QFileDialog>(), nullptr) << "no other file panel opens";
        EXPECT_EQ(shownWindow<QMessageBox>(), nullptr);
        if (asked)
            asked->done(0);
        if (QFileDialog* again = shownWindow<QFileDialog>())
            again->reject();

        // The next key reaches the popover, and the next click its tool.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover(), 20000));
        keepScreen(QStringLiteral("logo-popover-after-the-refusal-%1.png").arg(grabs));
        ASSERT_TRUE(press(QStringLiteral("Escape")));
        EXPECT_TRUE(waitTurningEvents([&] { return !popover()->isVisible(); }, 20)) << "Escape closes the popover";
        ASSERT_TRUE(click(tool));
        EXPECT_TRUE(waitTurningEvents([&] { return popover()->isVisible(); }, 20)) << "its tool opens it again";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover(), 20000));
        ASSERT_TRUE(press(QStringLiteral("Escape")));
        EXPECT_TRUE(waitTurningEvents([&] { return !popover()->isVisible(); }, 20));
    }
}

// The GIF tool's "From File…" answered in the file panel with an animation cut short: the file panel closed the GIF
// panel, which shows again beside its tool with the refusal in its footer; nothing is inserted, and Escape closes it.
// Opened again later by a click, its footer no longer says it.
TEST_F(PopoverQuestions, TheGifPanelShowsItsRefusalAgain)
{
    EditorWindow* editor = openEditor();
    ASSERT_TRUE(editor);
    ToolStrip* strip = editor->findChild<ToolStrip*>();
    ASSERT_TRUE(strip);
    QString cut;
    for (const CutPicture& picture : writeCutPictures(m_own->home.path()))
        if (picture.cut.endsWith(QStringLiteral("animation-cut-2of4.gif")))
            cut = picture.cut;
    ASSERT_FALSE(cut.isEmpty());
    const size_t annotations = editor->model()->document()->project().edits.annotations.size();

    ASSERT_TRUE(click(strip->button(u'g')));
    ASSERT_TRUE(waitTurningEvents([&] { return strip->isShowing(ToolStrip::Popover::gif); })) << "the GIF panel";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip->gifPopup(), 20000));
    ASSERT_TRUE(click(strip->gifPicker()->fromFileButton()));
    QFileDialog* panel = shownFilePanel();
    ASSERT_TRUE(panel) << "From File… asks for a file";
    saveUnder(panel, cut);

    const QString sentence
        = QStringLiteral("\u201canimation-cut-2of4.gif\u201d cannot be read: it is damaged or cut short.");
    EXPECT_TRUE(waitTurningEvents([&] { return strip->isShowing(ToolStrip::Popover::gif); }, 20))
        << "the GIF panel shows again";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip->gifPopup(), 20000));
    QLabel* footer = nullptr;
    for (QLabel* label : strip->gifPopup()->findChildren<QLabel*>())
        if (shownText(label) == sentence)
            footer = label;
    ASSERT_TRUE(footer) << "its footer says why";
    EXPECT_TRUE(footer->isVisible());
    EXPECT_TRUE(strip->gifPopup()->rect().contains(QRect(footer->mapTo(strip->gifPopup(), QPoint()), footer->size())));
    EXPECT_EQ(editor->model()->document()->project().edits.annotations.size(), annotations) << "nothing inserted";
    QTest::qWait(200);
    keepScreen(QStringLiteral("gif-refusal-shown-again.png"));

    ASSERT_TRUE(press(QStringLiteral("Escape")));
    EXPECT_TRUE(waitTurningEvents([&] { return !strip->isShowing(ToolStrip::Popover::gif); }, 20))
        << "Escape closes the GIF panel";

    // Opened again by a click, it starts afresh: the refusal is not said any more.
    ASSERT_TRUE(click(strip->button(u'g')));
    ASSERT_TRUE(waitTurningEvents([&] { return strip->isShowing(ToolStrip::Popover::gif); })) << "the GIF panel";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip->gifPopup(), 20000));
    EXPECT_NE(strip->gifPicker()->footerText(), sentence);
    for (QLabel* label : strip->gifPopup()->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && shownText(label) == sentence) << "the refusal is still shown";
    QTest::qWait(200);
    keepScreen(QStringLiteral("gif-panel-opened-again.png"));
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    EXPECT_TRUE(waitTurningEvents([&] { return !strip->isShowing(ToolStrip::Popover::gif); }, 20));
}
