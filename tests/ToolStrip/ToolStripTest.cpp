/*
 * Drives the tool strip with key presses and mouse clicks in an active window, and checks what
 * reaches the document, the timeline model and the buttons' lit state. StripWorld sets up the
 * surroundings: a project made of clips, the tool model over its timeline model, and the strip,
 * whose callbacks write into fields that the tests read back. Popovers opened by a click are
 * waited for with the event loop turning. File choices are answered by a prompter, which must hold
 * its answer before the choosing button is clicked.
 */
#include "TestSupport/TimelineWorld.h"

#include "GifSearch/GifPicker.h"
#include "LookPanels/BrandingPanel.h"
#include "LookPanels/BrandingPopover.h"
#include "LookPanels/LookPanelsTestKit.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"
#include "ToolStrip/ToolButton.h"
#include "ToolStrip/ToolStrip.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Set during static initialisation, so the platform preference is in place before a test body
// builds its first widget.
const bool kOnTheXServer = preferTheXServer();

// The strip in a real window beside a line edit, as the editor has text fields beside it, over a real document
// and preview: 20 s of output (the 12 s recording and 8 s of it again) unless the cuts say otherwise.
struct StripWorld {
    // The default cuts give 12 + 8 = 20 s of output. The callbacks capture this and read strip
    // when they run, so they may be handed over before strip is assigned.
    explicit StripWorld(std::vector<ClipSegment> cuts = { clip(0, 12), clip(0, 8) }, bool withPreview = true)
        : world(std::move(cuts), {}, withPreview)
        , tools(world.model.get())
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        ToolStripActions actions;
        actions.insertImage = [this](const ImportedImage& image) {
            // Recorded at the moment of insertion: looking after the click could not tell whether
            // the popover closed before or after the image was handed over.
            insertedWhileOpen = strip->isShowing(ToolStrip::Popover::gif);
            inserted.push_back(image);
        };
        actions.addImage = [this] { ++addImageCalls; };
        actions.toggleSubtitles = [this] { ++subtitleToggles; };
        const GifServiceConnection gifs { world.folder.filePath(QStringLiteral("gif.conf")), std::nullopt };
        field = new QLineEdit(&window);
        strip = new ToolStrip(&tools, world.document.get(), world.folder.filePath(QStringLiteral("support")), gifs,
            std::move(actions), &window);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives the field the spare width and pushes the strip to the right edge,
        // which leaves room on its left for popovers.
        row->addWidget(field, 1, Qt::AlignTop);
        row->addWidget(strip);
        window.resize(600, 720);
        window.move(200, 20);
        window.show();
        window.activateWindow();
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // cannot be used in a constructor. Key presses and focus need the window active, hence the
        // long wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 20000));
    }

    void press(QChar key) { QTest::keyClick(strip, key.toLatin1()); }
    void click(QChar key) { QTest::mouseClick(strip->button(key), Qt::LeftButton); }
    bool lit(QChar key) const { return strip->button(key)->isActive(); }
    const std::vector<Annotation>& annotations() const { return world.edits().annotations; }
    // Returned by value, so a test can hold it as a snapshot and compare it with the settings
    // after later edits.
    BrandingSettings branding() const { return world.document->project().render.branding; }
    // Replaces the branding alone: the current render settings are copied first, so the other ones
    // go back unchanged.
    void setBranding(const BrandingSettings& branding)
    {
        RenderSettings render = world.document->project().render;
        render.branding = branding;
        world.document->setRender(render);
    }

    // The order matters. tools is built from world's model, so world comes first; members are
    // destroyed in reverse, so window deletes its children field and strip while the tool model
    // and the document they were given still exist.
    TimelineWorld world;
    ToolStripModel tools;
    QWidget window;
    QLineEdit* field = nullptr;
    ToolStrip* strip = nullptr;
    std::vector<ImportedImage> inserted;
    bool insertedWhileOpen = false;
    int addImageCalls = 0;
    int subtitleToggles = 0;
};

} // namespace

// The Text button adds a 3-s caption from 1 s before the playhead, held inside the preview, selects it and starts
// typing it; the preview seeks into it only when the playhead lies outside it. No clips: the least length.
TEST(ToolStrip, TextAddsACaptionAroundThePlayhead)
{
    // The caption is [playhead - 1, playhead + 2], moved to fit. At 0.5 the start would be -0.5,
    // so it becomes 0 to 3; at 19.5 the end would be 21.5, so it slides back to 17 to 20. A 2 s
    // output is shorter than a caption, which shrinks to 0 to 2. At 20 the playhead is on the
    // caption's end, which counts as outside, so the preview moves to 17.1, a little after the
    // start.
    const struct {
        double outputLength;
        double playhead;
        double start;
        double end;
        double playheadAfter;
    } cases[] = {
        { 20, 5, 4, 7, 5 },
        { 20, 0.5, 0, 3, 0.5 },
        { 20, 19.5, 17, 20, 19.5 },
        { 20, 20, 17, 20, 17.1 },
        { 2, 1, 0, 2, 1 },
        { 0, 0, 0, 0.01, 0 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "at " << row.playhead << " of " << row.outputLength);
        // A new world for each row, so that exactly one annotation is expected and no selection or
        // typing carries over. The row of length 0 gets no clips and no preview.
        StripWorld world(row.outputLength == 20 ? std::vector<ClipSegment> { clip(0, 12), clip(0, 8) }
                : row.outputLength == 2         ? std::vector<ClipSegment> { clip(0, 2) }
                                                : std::vector<ClipSegment> {},
            row.outputLength > 0);
        if (world.world.preview)
            world.world.preview->seek(row.playhead);
        world.click(u't');
        ASSERT_EQ(world.annotations().size(), 1u);
        const Annotation& caption = world.annotations()[0];
        EXPECT_DOUBLE_EQ(caption.start, row.start);
        EXPECT_DOUBLE_EQ(caption.end, row.end);
        EXPECT_EQ(caption.kind, AnnotationKind::text);
        // Compared with a tolerance, since 17.1 has no exact binary form and the seek target is
        // computed.
        EXPECT_NEAR(world.world.model->currentTime(), row.playheadAfter, 1e-9);
        EXPECT_EQ(world.world.model->selection(), TimelineSelection::annotation(caption.id));
        EXPECT_EQ(world.tools.editingCaption(), caption.id);
        EXPECT_TRUE(world.lit(u't'));
    }
}

// The letters arm and disarm the drawing tools only while shortcuts are active; otherwise a focused text field
// gets them. T disarms and adds a caption, which Undo takes away; arming pauses playback.
TEST(ToolStrip, KeysArmToolsOnlyWhileShortcutsAreActive)
{
    StripWorld world;
    EXPECT_EQ(world.strip->width(), ToolStrip::kWidth);
    EXPECT_EQ(world.strip->minimumSizeHint().height(), ToolStrip::columnHeight(true)) << "the editor keeps room for it";
    world.strip->setShortcutsActive(false);
    // Without a key sequence a button cannot take the letter from the field, which is why the
    // typing below must arrive whole.
    for (const QChar key : QStringLiteral("troapigulw"))
        EXPECT_TRUE(world.strip->keyOf(key).isEmpty()) << key.toLatin1();
    world.field->setFocus();
    QTest::keyClicks(world.field, QStringLiteral("troapigulw"));
    EXPECT_EQ(world.field->text(), QStringLiteral("troapigulw"));
    EXPECT_FALSE(world.tools.drawingTool());
    EXPECT_TRUE(world.annotations().empty());
    EXPECT_FALSE(world.strip->isShowing(ToolStrip::Popover::gif));
    EXPECT_EQ(world.addImageCalls, 0);
    EXPECT_EQ(world.subtitleToggles, 0);

    world.strip->setShortcutsActive(true);
    EXPECT_EQ(world.strip->keyOf(u'r'), QKeySequence(Qt::Key_R));
    // The field still has the focus from the typing above; it has to give it up before the letters
    // are meant for the strip.
    world.strip->setFocus();
    world.press(u'r');
    EXPECT_EQ(world.tools.drawingTool(), AnnotationKind::rectangle);
    EXPECT_TRUE(world.lit(u'r'));
    world.press(u'r');
    EXPECT_FALSE(world.tools.drawingTool());
    EXPECT_FALSE(world.lit(u'r'));
    // Going from one tool straight to another needs no disarming between them: the second replaces
    // the first, and the first button goes dark.
    world.press(u'r');
    world.press(u'o');
    EXPECT_EQ(world.tools.drawingTool(), AnnotationKind::ellipse);
    EXPECT_FALSE(world.lit(u'r'));
    EXPECT_TRUE(world.lit(u'o'));

    // Arming while playing pauses; while paused it stays paused.
    world.world.model->togglePlayback();
    // Must hold before the key press, or the check for a pause below would pass without anything
    // having been paused.
    ASSERT_TRUE(world.world.model->isPlaying());
    world.press(u'a');
    EXPECT_FALSE(world.world.model->isPlaying());
    EXPECT_EQ(world.tools.drawingTool(), AnnotationKind::arrow);
    // A second tool armed while paused shows that arming pauses and does not toggle playback.
    world.press(u'p');
    EXPECT_FALSE(world.world.model->isPlaying());
    EXPECT_TRUE(world.lit(u'p'));

    // A known playhead for the caption: 5 - 1 gives the start of 4 checked below.
    world.world.preview->seek(5);
    world.press(u't');
    EXPECT_FALSE(world.tools.drawingTool());
    EXPECT_FALSE(world.lit(u'p'));
    ASSERT_EQ(world.annotations().size(), 1u);
    EXPECT_DOUBLE_EQ(world.annotations()[0].start, 4);
    EXPECT_TRUE(world.lit(u't'));
    // Arming a tool ends the typing.
    world.press(u'r');
    EXPECT_FALSE(world.tools.editingCaption());
    EXPECT_FALSE(world.lit(u't'));
    world.world.undo().undo();
    EXPECT_TRUE(world.annotations().empty());

    world.press(u'i');
    world.press(u'u');
    EXPECT_EQ(world.addImageCalls, 1);
    EXPECT_EQ(world.subtitleToggles, 1);
    // The callback here just counts, so the subtitle state is given to the strip by hand, and the
    // button lights from that.
    world.strip->setSubtitlesOn(true);
    EXPECT_TRUE(world.lit(u'u'));
    // Kept as a picture to look at; no check depends on it.
    keepGrab(world.strip->grab().toImage(), QStringLiteral("tool-strip.png"));
}

// Logo and Watermark are lit only while what they show is on and a logo file is chosen.
TEST(ToolStrip, BrandButtonsLightForAnOnLogoWithAFile)
{
    // One world serves all rows, because each row sets the whole branding and inherits nothing
    // from the row before.
    StripWorld world;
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
    };
    for (const auto& row : cases) {
        BrandingSettings branding;
        // No logo.png is written in this test: the buttons go by the path being set, not by the
        // file being there.
        if (row.path)
            branding.logoPath = world.world.folder.filePath(QStringLiteral("logo.png"));
        branding.logo.enabled = row.logoOn;
        branding.watermark.enabled = row.watermarkOn;
        world.setBranding(branding);
        EXPECT_EQ(world.lit(u'l'), row.logoLit) << row.path << row.logoOn << row.watermarkOn;
        EXPECT_EQ(world.lit(u'w'), row.watermarkLit) << row.path << row.logoOn << row.watermarkOn;
    }
}

// The watermark panel opens beside the button's leading edge; a first logo chosen there switches the watermark
// on, not the logo; a cancelled choice changes nothing; either way the panel opens again.
TEST(ToolStrip, WatermarkPanelChoosesALogo)
{
    StripWorld world;
    AnsweringPrompter prompter;
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(QColor(230, 80, 40));
    const QString logoFile = world.world.folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoFile));

    world.click(u'w');
    BrandingPopover* popover = world.strip->brandingPopover(ToolStripModel::BrandPanel::watermark);
    ASSERT_NE(popover, nullptr);
    // Waits with events turning, as the popover need not be visible as soon as the click returns.
    ASSERT_TRUE(waitTurningEvents([&] { return popover->isVisible(); }));
    EXPECT_TRUE(world.strip->isShowing(ToolStrip::Popover::watermark));
    const QWidget* button = world.strip->button(u'w');
    // Both sides are in global coordinates, so the popover's last column can be compared with the
    // button's left edge.
    EXPECT_LE(popover->frameGeometry().right(), button->mapToGlobal(QPoint(0, 0)).x());

    // Queued before the click, because click() runs its handlers before it returns and the
    // branding is read right after it.
    prompter.answers.push_back(QStringList { logoFile });
    popover->panel()->chooseButton()->click();
    const BrandingSettings chosen = world.branding();
    ASSERT_TRUE(chosen.logoPath.has_value());
    EXPECT_TRUE(chosen.watermark.enabled);
    EXPECT_FALSE(chosen.logo.enabled);
    EXPECT_TRUE(world.lit(u'w'));
    EXPECT_TRUE(waitTurningEvents([&] { return popover->isVisible(); }));
    keepGrab(popover->grab().toImage(), QStringLiteral("tool-strip-watermark.png"));

    // Cancelled: nothing changes, the panel shows again.
    popover->panel()->replaceButton()->click();
    // No answer was queued for this second choice, so it counts as cancelled and the earlier
    // snapshot must still match.
    EXPECT_EQ(world.branding(), chosen);
    EXPECT_TRUE(waitTurningEvents([&] { return popover->isVisible(); }));
    // One panel for each choice. Without this, a replace button that asked nothing would also
    // leave the branding unchanged and pass.
    EXPECT_EQ(prompter.panels.size(), 2u);
}

// A tour's popover request opens only that popover; a GIF picked closes its popover before it is inserted.
TEST(ToolStrip, PopoversFollowRequestsAndAGifPickClosesIt)
{
    StripWorld world;
    world.strip->showPopover(QStringLiteral("logo"));
    EXPECT_TRUE(world.strip->isShowing(ToolStrip::Popover::logo));
    EXPECT_FALSE(world.strip->isShowing(ToolStrip::Popover::gif));
    EXPECT_FALSE(world.strip->isShowing(ToolStrip::Popover::watermark));
    // Asked for while the logo popover is open: the new request closes that one, and the empty
    // request further down closes whatever is left.
    world.strip->showPopover(QStringLiteral("gif"));
    EXPECT_TRUE(world.strip->isShowing(ToolStrip::Popover::gif));
    EXPECT_FALSE(world.strip->isShowing(ToolStrip::Popover::logo));
    EXPECT_TRUE(world.lit(u'g'));
    world.strip->showPopover(std::nullopt);
    EXPECT_FALSE(world.strip->isShowing(ToolStrip::Popover::gif));
    EXPECT_FALSE(world.lit(u'g'));

    AnsweringPrompter prompter;
    const QString gifFile = world.world.folder.filePath(QStringLiteral("wave.gif"));
    const QByteArray gif = animatedGif(QSize(32, 16), { Qt::red, Qt::blue });
    QFile file(gifFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gif);
    // Closed so that the buffered bytes are on disk before the picker reads the file.
    file.close();
    // The popovers shown above may have taken the activation, and the key press below needs the
    // window active again.
    world.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&world.window, 20000));
    world.strip->setFocus();
    world.press(u'g');
    ASSERT_TRUE(world.strip->isShowing(ToolStrip::Popover::gif));
    EXPECT_TRUE(world.lit(u'g'));
    QFrame* popup = world.strip->gifPopup();
    EXPECT_LE(popup->frameGeometry().right(), world.strip->button(u'g')->mapToGlobal(QPoint(0, 0)).x());
    keepGrab(popup->grab().toImage(), QStringLiteral("tool-strip-gif.png"));
    prompter.answers.push_back(QStringList { gifFile });
    world.strip->gifPicker()->fromFileButton()->click();
    // Stops here if nothing was inserted; insertedWhileOpen starts out false, so its check means
    // something only after an insertion.
    ASSERT_EQ(world.inserted.size(), 1u);
    // The image carries the file's own bytes, not a re-encoded copy, so both frames of the
    // animation survive.
    EXPECT_EQ(world.inserted[0].data, gif);
    EXPECT_FALSE(world.insertedWhileOpen);
    EXPECT_FALSE(world.strip->isShowing(ToolStrip::Popover::gif));
    EXPECT_FALSE(world.lit(u'g'));

    // The button toggles its popup: a second click closes it, and it stays closed.
    world.click(u'g');
    // The popup has to be open before the second click, or that click would be the one that opens
    // it.
    ASSERT_TRUE(waitTurningEvents([&] { return world.strip->isShowing(ToolStrip::Popover::gif); }));
    world.click(u'g');
    EXPECT_TRUE(waitTurningEvents([&] { return !world.strip->isShowing(ToolStrip::Popover::gif); }));
    // One more turn of the event loop, so that a reopening queued by the same click would show up
    // in the last check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(world.strip->isShowing(ToolStrip::Popover::gif));
}
