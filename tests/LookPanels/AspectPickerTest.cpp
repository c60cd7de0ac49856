/*
 * Checks the aspect picker at two levels: its static size calculation through a table of cases,
 * and the widget inside an Inspector through simulated mouse clicks. A click travels from the
 * picker into the document, and the result is read back from both the render settings and the
 * picker. The last step runs the other way, from a write to the document to the tile that the
 * picker marks.
 */
#include "LookPanels/AspectPicker.h"
#include "LookPanels/Inspector.h"

#include "LookPanelsTestKit.h"

#include <QSignalSpy>
#include <QTest>

namespace tavrin {
namespace {

TEST(AspectPicker, ThumbnailSizes)
{
    struct Case {
        AspectPreset preset;
        double ratio;
        QSizeF size;
    };
    // The expected sizes fit a box of 34 by 26. Ratio 3 fills the width, 34 by 34 / 3; ratio 0.5
    // would need a height of 68, so the height stops at 26 and the width becomes 13. The fixed
    // presets ignore the ratio passed in.
    const Case cases[] = {
        { AspectPreset::original, 16.0 / 9.0, { 34, 19.125 } },
        { AspectPreset::original, 0.5, { 13, 26 } },
        { AspectPreset::original, 3, { 34, 34.0 / 3 } },
        { AspectPreset::original, 0.005, { 0.13, 26 } }, // a sliver is not divided by
        { AspectPreset::original, 0.01, { 0.26, 26 } },
        { AspectPreset::wide, 0.5, { 34, 19.125 } },
        { AspectPreset::vertical, 3, { 14.625, 26 } },
        { AspectPreset::square, 3, { 26, 26 } },
        { AspectPreset::classic, 3, { 34, 25.5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AspectPicker::label(c.preset).toStdString() + " at " + std::to_string(c.ratio));
        const QSizeF size = AspectPicker::thumbnailSize(c.preset, c.ratio);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9);
    }
}

// A click anywhere on a tile writes its preset, the current one included; the document sees every write.
TEST(AspectPicker, ClickingATileWritesItsPreset)
{
    test::DocumentWorld world;
    Inspector inspector(world.document.get(), { {}, {}, {} });
    inspector.resize(Inspector::kWidth, 900);
    inspector.show();
    AspectPicker* picker = inspector.aspectPicker();
    ASSERT_GT(picker->width(), 5 * AspectPicker::kBoxWidth);

    const QRectF square = picker->tileRect(3);
    // One pixel inside the corner shows that the tile's whole rectangle takes the click.
    QTest::mouseClick(picker, Qt::LeftButton, {}, square.bottomRight().toPoint() - QPoint(1, 1));
    EXPECT_EQ(world.render().aspect, AspectPreset::square);
    EXPECT_EQ(picker->aspect(), AspectPreset::square);

    const int changes = world.projectChanges;
    QTest::mouseClick(picker, Qt::LeftButton, {}, square.center().toPoint());
    EXPECT_EQ(world.render().aspect, AspectPreset::square);
    EXPECT_EQ(world.projectChanges, changes + 1) << "the current tile writes the same value again";

    // Between two tiles nothing is chosen.
    QSignalSpy chosen(picker, &AspectPicker::chosen);
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(int(picker->tileRect(1).right() + 2), 10));
    EXPECT_EQ(chosen.count(), 0);

    // A value set elsewhere marks its tile at once.
    RenderSettings render = world.render();
    render.aspect = AspectPreset::vertical;
    world.document->setRender(render);
    EXPECT_EQ(picker->aspect(), AspectPreset::vertical);
}

} // namespace
} // namespace tavrin
