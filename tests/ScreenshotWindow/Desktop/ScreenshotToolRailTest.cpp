// The screenshots window's tool rail in a real window on the X server, over a real editor model and workspace:
// clicks and key presses set the tool, the keys give way to typing, the brand buttons and their panels edit the
// open canvas's branding, and a short window scrolls the column.
#include "ScreenshotWindow/ScreenshotToolRail.h"

#include "Controls/Icons.h"
#include "LookPanels/BrandingPanel.h"
#include "LookPanels/LookPanelsTestKit.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"
#include "Timeline/TimelineSymbols.h"
#include "ToolStrip/ToolButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// The rail beside a line edit in a window, over an editor model of a library of its own; Text counts its runs.
struct RailWorld {
    explicit RailWorld(int height = 760)
        : library(dir.filePath(QStringLiteral("library")))
        , preferences(dir.filePath(QStringLiteral("Tavrin.conf")))
        , workspace(library, nullptr)
        , model(workspace, nullptr, std::nullopt, preferences)
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        Icons::install();
        field = new QLineEdit(&window);
        rail = new ScreenshotToolRail(&model, dir.filePath(QStringLiteral("support")), [this] { ++captions; }, &window);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(field, 1, Qt::AlignTop);
        row->addWidget(rail);
        window.resize(500, height);
        window.move(200, 20);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window, 20000);
    }

    void press(QChar key)
    {
        QTest::keyClick(rail, key.toLatin1());
        model.settle();
    }
    void click(QChar key)
    {
        QTest::mouseClick(rail->button(key), Qt::LeftButton);
        model.settle();
    }
    bool lit(QChar key) const { return rail->button(key)->isActive(); }
    BrandingSettings branding() const { return workspace.canvas().render.branding; }
    void setBranding(const BrandingSettings& branding)
    {
        ScreenshotCanvas canvas = workspace.canvas();
        canvas.render.branding = branding;
        workspace.setCanvas(canvas);
    }
    QString logoFile(const QString& name) const
    {
        QImage logo(40, 20, QImage::Format_ARGB32);
        logo.fill(QColor(230, 80, 40));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(logo.save(path));
        return path;
    }

    QTemporaryDir dir;
    ScreenshotLibrary library;
    Preferences preferences;
    ScreenshotWorkspace workspace;
    ScreenshotEditorModel model;
    QWidget window;
    QLineEdit* field = nullptr;
    ScreenshotToolRail* rail = nullptr;
    int captions = 0;
};

} // namespace

// Each tool's button and its letter set the tool; the lit tool again clears it, another one takes over straight
// away, and only the current tool's button is lit.
TEST(ScreenshotToolRail, ButtonsAndLettersSetAndClearTheTool)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RailWorld world;
    ASSERT_TRUE(world.show());
    EXPECT_EQ(world.rail->width(), 76);

    world.click(u'r');
    EXPECT_EQ(world.model.tool(), ScreenshotTool::rectangle);
    world.click(u'r');
    EXPECT_EQ(world.model.tool(), std::nullopt) << "the active Rectangle again leaves no tool";
    world.click(u'r');
    EXPECT_EQ(world.model.tool(), ScreenshotTool::rectangle);
    world.press(u'r');
    EXPECT_EQ(world.model.tool(), std::nullopt) << "R on the active Rectangle";
    world.press(u'r');
    world.click(u'b');
    EXPECT_EQ(world.model.tool(), ScreenshotTool::blur) << "Blur over Rectangle switches";

    const std::pair<QChar, ScreenshotTool> keys[] = { { u'r', ScreenshotTool::rectangle },
        { u'o', ScreenshotTool::ellipse }, { u'a', ScreenshotTool::arrow }, { u'p', ScreenshotTool::freehand },
        { u'h', ScreenshotTool::highlight }, { u'b', ScreenshotTool::blur }, { u'n', ScreenshotTool::steps },
        { u'c', ScreenshotTool::crop } };
    for (const auto& [key, tool] : keys) {
        SCOPED_TRACE(key.toLatin1());
        world.model.setTool(std::nullopt);
        world.model.settle();
        world.press(key);
        EXPECT_EQ(world.model.tool(), tool);
        EXPECT_EQ(ScreenshotToolRail::toolOf(key), tool);
        for (const auto& [other, otherTool] : keys)
            EXPECT_EQ(world.lit(other), other == key) << other.toLatin1();
    }
    keepGrab(world.rail->grab().toImage(), QStringLiteral("screenshot-tool-rail.png"));
}

// The rail's symbols say what their tools do, drawn as the buttons draw them: a straight arrow (not a chevron), a
// marker over its stroke (not an eyedropper), two crossed corner brackets, a one in a ring (not a list) and "Aa".
// Points are in the symbol's 16-unit square.
TEST(ScreenshotToolRail, SymbolsShowWhatTheToolsDo)
{
    Icons::install();
    struct Case {
        const char* symbol;
        std::vector<QPointF> inked;
        std::vector<QPointF> clear;
    };
    const Case cases[] = {
        { "arrow.up.right", { { 12.5, 3.5 }, { 8, 3.5 }, { 12.5, 8 }, { 7.75, 8.25 }, { 3.5, 12.5 } },
            { { 3, 3 }, { 13, 13 }, { 8, 12 } } },
        { "highlighter", { { 2, 13.75 }, { 8, 13.75 }, { 14, 13.75 } }, { { 1.5, 2 }, { 1.5, 10 } } },
        { "crop", { { 4.5, 8 }, { 11.5, 8 }, { 8, 11.5 }, { 8, 4.5 } }, { { 8, 8 }, { 1.5, 1.5 }, { 14.5, 14.5 } } },
        { "1.circle", { { 8, 1.25 }, { 14.75, 8 }, { 8, 14.75 }, { 8.4, 9 }, { 8.4, 5 } },
            { { 5, 9 }, { 11.5, 9 }, { 8, 8 - 4.8 } } },
        { "textformat", { { 5, 3 }, { 5, 9.5 }, { 14.5, 11 }, { 1.5, 12.5 } }, { { 5, 6.5 }, { 12.25, 11.25 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const QImage image = TimelineSymbols::pixmap(QLatin1String(c.symbol), 64, 1, Qt::black).toImage();
        ASSERT_EQ(image.size(), QSize(64, 64));
        const auto inked = [&](QPointF p) { return qAlpha(image.pixel(int(p.x() * 4), int(p.y() * 4))) > 128; };
        for (const QPointF& p : c.inked)
            EXPECT_TRUE(inked(p)) << p.x() << ", " << p.y();
        for (const QPointF& p : c.clear)
            EXPECT_FALSE(inked(p)) << p.x() << ", " << p.y();
    }
}

// While text is being typed the letters belong to it: the keys are cleared, a focused line edit gets R, B and L,
// and neither the tool nor a popup changes. Text is lit only while a caption is typed, and runs the caption action
// without touching the tool.
TEST(ScreenshotToolRail, LettersGiveWayToTypingAndTextLeavesTheTool)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RailWorld world;
    ASSERT_TRUE(world.show());
    EXPECT_EQ(world.rail->keyOf(u'r'), QKeySequence(Qt::Key_R));

    world.model.setSearchingLibrary(true);
    EXPECT_FALSE(world.rail->shortcutsActive());
    for (const QChar key : QStringLiteral("troaphbnclw"))
        EXPECT_TRUE(world.rail->keyOf(key).isEmpty()) << key.toLatin1();
    world.field->setFocus();
    QTest::keyClicks(world.field, QStringLiteral("rbl"));
    world.model.settle();
    EXPECT_EQ(world.field->text(), QStringLiteral("rbl"));
    EXPECT_EQ(world.model.tool(), std::nullopt);
    EXPECT_FALSE(world.rail->isShowing(ScreenshotToolRail::Popover::logo));
    world.model.setSearchingLibrary(false);
    EXPECT_EQ(world.rail->keyOf(u'b'), QKeySequence(Qt::Key_B));

    world.model.setTool(ScreenshotTool::arrow);
    world.model.settle();
    world.click(u't');
    EXPECT_EQ(world.captions, 1);
    EXPECT_EQ(world.model.tool(), ScreenshotTool::arrow) << "the rail leaves the tool alone";
    EXPECT_FALSE(world.lit(u't'));
    world.model.setEditingCaption(QUuid::createUuid());
    EXPECT_TRUE(world.lit(u't')) << "lit while a caption is typed, whatever the tool";
    EXPECT_TRUE(world.rail->keyOf(u't').isEmpty()) << "typing a caption takes the letters too";
    world.model.setEditingCaption(std::nullopt);
    EXPECT_FALSE(world.lit(u't'));
}

// Logo and Watermark are lit only while their item is on and a logo file is set.
TEST(ScreenshotToolRail, BrandButtonsLightForAnOnItemWithALogo)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RailWorld world;
    const struct {
        bool path;
        bool logoOn;
        bool watermarkOn;
        bool logoLit;
        bool watermarkLit;
    } cases[] = {
        { false, false, false, false, false },
        { false, true, true, false, false },
        { true, false, false, false, false },
        { true, true, false, true, false },
        { true, false, true, false, true },
        { true, true, true, true, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.path << row.logoOn << row.watermarkOn);
        BrandingSettings branding;
        if (row.path)
            branding.logoPath = world.dir.filePath(QStringLiteral("logo.png"));
        branding.logo.enabled = row.logoOn;
        branding.watermark.enabled = row.watermarkOn;
        world.setBranding(branding);
        EXPECT_EQ(world.lit(u'l'), row.logoLit);
        EXPECT_EQ(world.lit(u'w'), row.watermarkLit);
    }
}

// A first logo chosen from the watermark panel switches on the watermark only; a new logo later keeps both items
// as they were; a cancelled choice changes nothing. Each time the panel opens again.
TEST(ScreenshotToolRail, ChoosingALogoFromThePanels)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    RailWorld world;
    ASSERT_TRUE(world.show());
    AnsweringPrompter prompter;

    world.press(u'w');
    BrandingPopover* watermark = world.rail->popover(ScreenshotToolRail::Popover::watermark);
    ASSERT_NE(watermark, nullptr);
    ASSERT_TRUE(waitTurningEvents([&] { return watermark->isVisible(); }));
    EXPECT_LE(watermark->frameGeometry().right(), world.rail->button(u'w')->mapToGlobal(QPoint(0, 0)).x())
        << "opens at the button's leading edge";

    prompter.answers.push_back(QStringList { world.logoFile(QStringLiteral("first.png")) });
    watermark->panel()->chooseButton()->click();
    const BrandingSettings first = world.branding();
    ASSERT_TRUE(first.logoPath.has_value());
    EXPECT_TRUE(first.watermark.enabled);
    EXPECT_FALSE(first.logo.enabled);
    EXPECT_TRUE(world.lit(u'w'));
    EXPECT_FALSE(world.lit(u'l'));
    EXPECT_TRUE(waitTurningEvents([&] { return watermark->isVisible(); }));
    keepGrab(watermark->grab().toImage(), QStringLiteral("screenshot-tool-rail-watermark.png"));
    watermark->hide();

    world.press(u'l');
    BrandingPopover* logo = world.rail->popover(ScreenshotToolRail::Popover::logo);
    ASSERT_NE(logo, nullptr);
    ASSERT_TRUE(waitTurningEvents([&] { return logo->isVisible(); }));
    prompter.answers.push_back(QStringList { world.logoFile(QStringLiteral("second.png")) });
    logo->panel()->replaceButton()->click();
    const BrandingSettings second = world.branding();
    EXPECT_NE(second.logoPath, first.logoPath);
    EXPECT_FALSE(second.logo.enabled) << "a new logo keeps the flags as they were";
    EXPECT_TRUE(second.watermark.enabled);
    EXPECT_TRUE(waitTurningEvents([&] { return logo->isVisible(); }));

    logo->panel()->replaceButton()->click();
    EXPECT_EQ(world.branding(), second) << "cancelled";
    EXPECT_TRUE(waitTurningEvents([&] { return logo->isVisible(); }));
    EXPECT_EQ(prompter.panels.size(), 3u);
}

// A window too short for the column scrolls it, with no scroll bar shown; a tall one does not scroll.
TEST(ScreenshotToolRail, AShortWindowScrollsTheColumnWithoutABar)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    struct Case {
        int height;
        bool scrolls;
    };
    for (const Case& c : { Case { 360, true }, Case { 900, false } }) {
        SCOPED_TRACE(c.height);
        RailWorld world(c.height);
        ASSERT_TRUE(world.show());
        QApplication::processEvents();
        QScrollBar* bar = world.rail->scrollArea()->verticalScrollBar();
        EXPECT_EQ(bar->maximum() > 0, c.scrolls);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(world.rail->scrollArea()->horizontalScrollBar()->isVisible());
        if (c.scrolls) {
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            const QPoint watermark = world.rail->button(u'w')->mapTo(world.rail, QPoint(0, 0));
            EXPECT_LE(watermark.y() + ToolButton::kHeight, world.rail->height()) << "the last button scrolls in";
        }
    }
}
