/*
 * Checks the state behind the tool strip: placing captions, arming drawing tools and choosing a
 * logo. A ToolStripModel works through the timeline model it is given: adding a caption writes an
 * annotation, selects it and opens it for typing, while arming a tool pauses playback. Typing and
 * an armed tool exclude each other, so starting one ends the other. The branding functions are
 * static and need only a settings value, no timeline.
 */
#include "TestSupport/TimelineWorld.h"

#include "Timeline/ToolStripModel.h"

#include <QUndoStack>

using namespace tavrin;
using namespace tavrin::test;

// Captions added at the playhead of a real preview: 20 s (the 12 s recording and 8 s of it again) or 2 s.
TEST(ToolStripModel, CaptionsSpanThreeSecondsAroundThePlayhead)
{
    // A caption starts 1 s before the playhead and lasts 3 s, shifted to fit the output. At 5 it
    // spans 4 to 7; at 0.5 the start would be -0.5, so it spans 0 to 3; at 19.5 the end would be
    // 21.5, so it spans 17 to 20. An output of 2 s is filled whole.
    const struct {
        double outputLength;
        double playhead;
        double start;
        double end;
        // Where the playhead goes, or empty when it stays. Only at the very end, 20, does it move,
        // to 0.1 s after the caption's start.
        std::optional<double> seek;
    } cases[] = {
        { 20, 5, 4, 7, std::nullopt },
        { 20, 0.5, 0, 3, std::nullopt },
        { 20, 19.5, 17, 20, std::nullopt },
        { 20, 20, 17, 20, 17.1 },
        { 2, 1, 0, 2, std::nullopt },
    };
    for (const auto& row : cases) {
        // The two neighbours start exactly where the caption starts and ends, so its expected
        // place is index 1 in each row, and a tie on the start is tested every time.
        TimelineWorld world(row.outputLength == 20 ? std::vector<ClipSegment> { clip(0, 12), clip(0, 8) }
                                                   : std::vector<ClipSegment> { clip(0, 2) },
            { annotation(row.start, row.start + 1), annotation(row.end, row.end + 0.5) });
        world.preview->seek(row.playhead);
        ASSERT_DOUBLE_EQ(world.model->currentTime(), row.playhead);
        ToolStripModel strip(world.model.get());
        const QUuid id = strip.addCaption();

        const std::vector<Annotation>& annotations = world.edits().annotations;
        ASSERT_EQ(annotations.size(), 3u);
        // Sorted by start, the new caption after the annotation that starts with it and before a later one.
        const Annotation& caption = annotations[1];
        EXPECT_EQ(caption.id, id);
        EXPECT_DOUBLE_EQ(caption.start, row.start) << "at " << row.playhead << " of " << row.outputLength;
        EXPECT_DOUBLE_EQ(caption.end, row.end) << "at " << row.playhead << " of " << row.outputLength;
        EXPECT_EQ(caption.kind, AnnotationKind::text);
        EXPECT_EQ(caption.text, QStringLiteral("Text"));
        EXPECT_EQ(caption.anchor, TextAnchor::top);
        EXPECT_EQ(world.model->currentTime(), row.seek.value_or(row.playhead));
        EXPECT_EQ(world.model->selection(), TimelineSelection::annotation(id));
        EXPECT_EQ(strip.editingCaption(), id);

        EXPECT_EQ(world.undo().undoText(), QStringLiteral("Add Caption"));
        world.undo().undo();
        EXPECT_EQ(world.edits().annotations.size(), 2u);
    }

    // No clips: the caption spans the least length there is.
    TimelineWorld empty({}, {}, false);
    // The output has no length, so the end is raised to 0.01 to keep the caption from being empty,
    // and the playhead stays at 0.
    ToolStripModel strip(empty.model.get());
    strip.addCaption();
    ASSERT_EQ(empty.edits().annotations.size(), 1u);
    EXPECT_EQ(empty.edits().annotations[0].start, 0);
    EXPECT_EQ(empty.edits().annotations[0].end, 0.01);
    EXPECT_EQ(empty.model->currentTime(), 0);
}

// Arming works as a switch for the same tool and as a replacement for a different one, so at most
// one tool is armed.
TEST(ToolStripModel, ArmingDrawingToolsAndCaptions)
{
    TimelineWorld world;
    ToolStripModel strip(world.model.get());
    strip.arm(AnnotationKind::rectangle);
    EXPECT_EQ(strip.drawingTool(), AnnotationKind::rectangle);
    strip.arm(AnnotationKind::rectangle);
    EXPECT_FALSE(strip.drawingTool()) << "the armed tool again disarms it";
    strip.arm(AnnotationKind::rectangle);
    strip.arm(AnnotationKind::ellipse);
    EXPECT_EQ(strip.drawingTool(), AnnotationKind::ellipse);

    // A caption disarms the tool; arming one ends the typing and pauses playback.
    const QUuid caption = strip.addCaption();
    EXPECT_FALSE(strip.drawingTool());
    EXPECT_EQ(strip.editingCaption(), caption);
    world.model->togglePlayback();
    // Without playback really running, the check that arming pauses it would prove nothing.
    ASSERT_TRUE(world.model->isPlaying());
    strip.arm(AnnotationKind::freehand);
    EXPECT_FALSE(world.model->isPlaying());
    EXPECT_FALSE(strip.editingCaption());
    EXPECT_EQ(strip.drawingTool(), AnnotationKind::freehand);
}

TEST(ToolStripModel, BrandButtonsAndChosenLogos)
{
    using Panel = ToolStripModel::BrandPanel;
    const std::optional<QString> logo = QStringLiteral("/home/ann/logo.png");
    // Fields not named here keep their defaults, so two settings built from the same arguments
    // compare equal.
    const auto branding = [](std::optional<QString> path, bool logoOn, bool watermarkOn) {
        BrandingSettings settings;
        settings.logoPath = std::move(path);
        settings.logo.enabled = logoOn;
        settings.watermark.enabled = watermarkOn;
        return settings;
    };
    // Lit only while what the button shows is on and a logo is chosen.
    EXPECT_TRUE(ToolStripModel::logoLit(branding(logo, true, false)));
    EXPECT_FALSE(ToolStripModel::logoLit(branding(std::nullopt, true, false)));
    EXPECT_FALSE(ToolStripModel::logoLit(branding(logo, false, true)));
    EXPECT_TRUE(ToolStripModel::watermarkLit(branding(logo, false, true)));
    EXPECT_FALSE(ToolStripModel::watermarkLit(branding(std::nullopt, false, true)));

    // A first logo switches on only the item whose panel it was chosen in. Replacing a logo leaves
    // both switches alone, even when they are off, and an empty choice changes nothing.
    const struct {
        const char* what;
        BrandingSettings before;
        std::optional<QString> chosen;
        Panel panel;
        BrandingSettings after;
    } cases[] = {
        { "a first logo in the watermark panel", branding(std::nullopt, false, false), logo, Panel::watermark,
            branding(logo, false, true) },
        { "a first logo in the logo panel", branding(std::nullopt, false, false), logo, Panel::logo,
            branding(logo, true, false) },
        { "another logo keeps the switches", branding(QStringLiteral("/old.png"), false, false), logo, Panel::watermark,
            branding(logo, false, false) },
        { "a cancelled choice", branding(std::nullopt, false, false), std::nullopt, Panel::watermark,
            branding(std::nullopt, false, false) },
    };
    for (const auto& row : cases) {
        // A copy, because chooseLogo changes the settings in place.
        BrandingSettings settings = row.before;
        ToolStripModel::chooseLogo(settings, row.chosen, row.panel);
        EXPECT_EQ(settings, row.after) << row.what;
    }
}
