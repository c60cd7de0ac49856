/*
 * Checks the staging that turns a nine-second demo project into the one the tour shows, and the
 * logo picture it refers to. The staging tests build a project in memory, pass it to
 * TourStaging::stage, which changes it in place, and then read back the look, the annotations and
 * the clips. The ids that stage returns are matched to the annotations it made. The logo test
 * writes a real picture into a temporary folder and samples single pixels of it.
 */
#include "Tours/TourStaging.h"

#include "Project/GradientPreset.h"
#include "Tours/TourError.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A project as the demo generation leaves it: nine seconds, one clip of the whole capture, a look of its own.
RecordingProject demoLike()
{
    RecordingProject project;
    project.url = QStringLiteral("/tmp/demo.tavrin");
    project.metadata.duration = 9;
    project.edits = EditState::initial(9);
    // This look has to be gone after staging: the first test compares the render settings as a
    // whole with the default look plus a few named fields.
    project.render.padding = 0.2;
    project.render.aspect = AspectPreset::square;
    return project;
}

// Holds only what differs between the three annotations; the values they share, such as the
// backdrop, stand as constants in the checking loop.
struct Expected {
    AnnotationKind kind;
    double start;
    double end;
    OrvelColor color;
    QString text;
    TextAnchor anchor;
    double size;
    QPointF from;
    QPointF to;
};

TEST(TourStaging, GivesTheDemoTheDocumentedLookAndEdit)
{
    RecordingProject project = demoLike();
    // Two annotations are there before staging, so the count of three further down shows that the
    // list is replaced; adding to it would give five.
    Annotation earlier;
    earlier.text = QStringLiteral("from before");
    project.edits.annotations = { earlier, earlier };

    // No file is made at this path: the test only expects the string to turn up in the branding.
    const TourStaging::Staged staged = TourStaging::stage(project, QStringLiteral("/cache/acme-logo.png"));

    // The look: the default one with the ember gradient, the logo and a watermark prepared but off.
    RenderSettings look = RenderSettings::defaultSettings();
    const GradientPreset& ember = GradientPreset::all().at(1);
    // The preset is picked by position, so a reordered preset list stops the test here and not at
    // the less telling comparison of the whole look.
    ASSERT_EQ(ember.id, QStringLiteral("ember"));
    look.background = BackgroundStyle::Gradient { ember };
    look.branding.logoPath = QStringLiteral("/cache/acme-logo.png");
    look.branding.logo.enabled = true;
    look.branding.logo.size = 0.06;
    look.branding.watermark.opacity = 0.1;
    EXPECT_EQ(project.render, look);
    // These three values come from the defaults and are not set on the expected look. If a default
    // changed, both sides of the comparison above could move together, and only these lines would
    // notice.
    EXPECT_FALSE(project.render.branding.watermark.enabled);
    EXPECT_EQ(project.render.branding.watermark.pattern, WatermarkPattern::diagonal);
    EXPECT_EQ(project.render.branding.logo.anchor, TextAnchor::bottomTrailing);

    // Exactly the three annotations, in time order, with the values the documentation shows.
    const OrvelColor red { 1, 59.0 / 255.0, 48.0 / 255.0, 1 };
    const Expected expected[] = {
        { AnnotationKind::rectangle, 2.2, 4.2, red, QStringLiteral("Text"), TextAnchor::top, 0.007, { 0.2, 0.105 },
            { 0.3953125, 0.265 } },
        { AnnotationKind::arrow, 4.3, 6.4, red, QStringLiteral("Text"), TextAnchor::top, 0.03,
            { 0.6484375, 0.3125 }, { 0.7734375, 0.1625 } },
        { AnnotationKind::text, 4.4, 6.6, OrvelColor { 1, 1, 1, 1 }, QStringLiteral("Export any report in one click"),
            TextAnchor::bottom, 0.055, { 0.3, 0.34 }, { 0.62, 0.6 } },
    };
    const std::vector<Annotation>& annotations = project.edits.annotations;
    ASSERT_EQ(annotations.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Annotation& made = annotations[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(made.kind, want.kind);
        EXPECT_EQ(made.start, want.start);
        EXPECT_EQ(made.end, want.end);
        EXPECT_EQ(made.color, want.color);
        EXPECT_EQ(made.text, want.text);
        EXPECT_EQ(made.backdrop, (OrvelColor { 0, 0, 0, 0.62 }));
        EXPECT_EQ(made.anchor, want.anchor);
        EXPECT_EQ(made.size, want.size);
        EXPECT_EQ(made.from, want.from);
        EXPECT_EQ(made.to, want.to);
        EXPECT_FALSE(made.placedFreely || made.isSubtitle || made.filled);
        EXPECT_TRUE(made.points.empty());
        EXPECT_FALSE(made.imageAsset);
        EXPECT_EQ(made.imageAspect, 1);
        EXPECT_TRUE(made.anchoredToContent);
    }
    EXPECT_EQ(staged.arrow, annotations[1].id);
    EXPECT_EQ(staged.caption, annotations[2].id);

    // Source 0 to 6.8 s at 1x, then 6.8 to 9 s at 2x: 7.9 s of output.
    const std::vector<ClipSegment>& clips = project.edits.cuts.segments;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_DOUBLE_EQ(clips[0].start, 0);
    EXPECT_DOUBLE_EQ(clips[0].end, 6.8);
    EXPECT_EQ(clips[0].speed, 1);
    EXPECT_DOUBLE_EQ(clips[1].start, 6.8);
    EXPECT_DOUBLE_EQ(clips[1].end, 9);
    EXPECT_EQ(clips[1].speed, 2);
    // The first clip gives 6.8 s and the second (9 - 6.8) / 2 = 1.1 s; the tolerance takes up
    // floating-point rounding.
    EXPECT_NEAR(project.edits.cuts.outputDuration(), 7.9, 1e-9);

    // Staged again, the same values under new ids.
    RecordingProject again = demoLike();
    const TourStaging::Staged second = TourStaging::stage(again, QStringLiteral("/cache/acme-logo.png"));
    EXPECT_NE(second.arrow, staged.arrow);
    EXPECT_NE(second.caption, staged.caption);
    EXPECT_NE(again.edits.annotations[0].id, annotations[0].id);
}

// A cut list that cannot split at 6.8 s of output keeps its clips; a second clip still plays at 2x.
TEST(TourStaging, ACutListThatCannotSplitKeepsItsClips)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> clips;
        std::vector<double> speeds;
    };
    // The split point counts in output time, not source time. In the third case the first clip
    // fills 6.78 s of output, so 6.8 s falls only 0.02 s into the second clip, at source 7.02 s.
    // The lone clip of the first case keeps speed 1.
    const Case cases[] = {
        { "output ends right after 6.8 s", { { 0, 6.83 } }, { 1 } },
        { "6.8 s lies on a clip edge", { { 0, 6.8 }, { 7, 9 } }, { 1, 2 } },
        { "6.8 s lies just inside a clip", { { 0, 6.78 }, { 7, 9 } }, { 1, 2 } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RecordingProject project = demoLike();
        project.edits.cuts.segments.clear();
        for (const auto& [start, end] : test.clips) {
            ClipSegment clip;
            clip.start = start;
            clip.end = end;
            project.edits.cuts.segments.push_back(clip);
        }
        // A copy, because stage changes the project's own list.
        const std::vector<ClipSegment> before = project.edits.cuts.segments;
        TourStaging::stage(project, QStringLiteral("/logo.png"));
        const std::vector<ClipSegment>& after = project.edits.cuts.segments;
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            // Equal ids show that the clips are the same ones, not new clips with equal times.
            EXPECT_EQ(after[i].id, before[i].id);
            EXPECT_EQ(after[i].start, before[i].start);
            EXPECT_EQ(after[i].end, before[i].end);
            EXPECT_EQ(after[i].speed, test.speeds[i]);
        }
    }
}

TEST(TourStaging, TheLogoIsACardWithTheMarkAndTheName)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("acme-logo.png"));
    EXPECT_EQ(TourStaging::writeLogo(path), path);
    const QImage logo = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(logo.size(), QSize(360, 104));
    // Rounded corners stay clear; the card is white at 92 %; the mark violet with a white dot; the name dark.
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
    const QRgb card = logo.pixel(200, 8);
    // 92 % of 255 is 234.6, hence 235 with a little room for rounding.
    EXPECT_NEAR(qAlpha(card), 235, 2);
    EXPECT_EQ(logo.pixel(25, 52), QColor::fromRgbF(0.36f, 0.30f, 0.95f).rgb());
    EXPECT_EQ(logo.pixel(52, 52), qRgb(255, 255, 255));
    // The window is 236 by 44 pixels, 10384 in all. Asking for more than 1000 dark ones proves
    // that the name is drawn without depending on exact glyph shapes.
    int dark = 0;
    for (int x = 104; x < 340; ++x)
        for (int y = 30; y < 74; ++y)
            dark += qGray(logo.pixel(x, y)) < 80;
    EXPECT_GT(dark, 1000);

    // A folder that does not exist: the file's sentence.
    try {
        TourStaging::writeLogo(folder.filePath(QStringLiteral("missing/acme-logo.png")));
        FAIL() << "written into a missing folder";
    } catch (const TourError& error) {
        // The message carries the file name alone, without the folder.
        EXPECT_EQ(error.message(), QStringLiteral("cannot write acme-logo.png"));
    }
}

} // namespace
} // namespace tavrin
