#include "Annotations/OverlayTestKit.h"

#include "Annotations/CaptionEditor.h"
#include "Annotations/CaptionLayout.h"
#include "Render/AnnotationRenderer.h"
#include "TestSupport/Printers.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr QSizeF kFrame{640, 360};

class CaptionEditorTest : public testing::Test {
protected:
    void SetUp() override { QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"))); }

    static CaptionLayout::Geometry layoutOf(const Annotation& a, std::optional<QPointF> centre = std::nullopt,
                                            const SubtitleStyle& style = {})
    {
        return CaptionLayout::layout(a, style, kFrame, centre, 1, 0.82);
    }
    // One line of text in the caption font, as the renderer measures it.
    static double lineHeight(double fontSize)
    {
        return CaptionLayout::measure(QStringLiteral("X"), fontSize, 1000).height();
    }
};

// The font size never drops below 8 points; an empty caption is one space plus 0.3 f wide and one line high; a
// trailing line break counts its empty line at once.
TEST_F(CaptionEditorTest, MeasuresAsTheCaptionIsSet)
{
    EXPECT_EQ(CaptionLayout::fontSize(0.01, 1, 360), 8);
    EXPECT_NEAR(CaptionLayout::fontSize(0.05, 2, 360), 36, 1e-9);

    Annotation empty = caption(QString());
    empty.size = 0.05; // 18 points
    const CaptionLayout::Geometry g = layoutOf(empty);
    EXPECT_EQ(g.fontSize, 18);
    const QFontMetricsF metrics(AnnotationRenderer::textFont(18, QWidget().logicalDpiY()));
    EXPECT_NEAR(g.text.width(), std::ceil(metrics.horizontalAdvance(QLatin1Char(' '))) + 0.3 * 18, 1.01);
    EXPECT_EQ(g.text.height(), lineHeight(18));

    const double one = CaptionLayout::measure(QStringLiteral("Hello"), 18, 500).height();
    const double two = CaptionLayout::measure(QStringLiteral("Hello\n"), 18, 500).height();
    EXPECT_NEAR(two, 2 * one, 1.01);
    EXPECT_EQ(CaptionLayout::measure(QStringLiteral("Hello\nthere"), 18, 500).height(), two);
}

// Margins with and without a backdrop, and the box placed at each of the nine anchors 5 % of the height from
// the edges, or centred on a free centre.
TEST_F(CaptionEditorTest, PlacesTheBoxByAnchorOrCentre)
{
    Annotation a = caption(QStringLiteral("Hello"));
    a.size = 0.05;
    const double f = 18;
    CaptionLayout::Geometry boxed = layoutOf(a);
    EXPECT_NEAR(boxed.text.left() - boxed.box.left(), 0.58 * f, 1e-9);
    EXPECT_NEAR(boxed.text.top() - boxed.box.top(), 0.34 * f, 1e-9);
    a.backdrop.reset();
    CaptionLayout::Geometry bare = layoutOf(a);
    EXPECT_NEAR(bare.text.left() - bare.box.left(), 0.22 * f, 1e-9);
    EXPECT_NEAR(bare.text.top() - bare.box.top(), 0.18 * f, 1e-9);
    EXPECT_NEAR(bare.outline.left(), bare.box.left() - 3, 1e-9);
    EXPECT_NEAR(bare.outline.bottom(), bare.box.bottom() + 3, 1e-9);

    const double m = 0.05 * 360;
    for (const TextAnchor anchor : allTextAnchors) {
        SCOPED_TRACE(int(anchor));
        a.anchor = anchor;
        const QRectF box = layoutOf(a).box;
        const int column = int(anchor) % 3;
        const int row = int(anchor) / 3;
        const double x = column == 0 ? m : column == 1 ? (640 - box.width()) / 2 : 640 - m - box.width();
        const double y = row == 0 ? m : row == 1 ? (360 - box.height()) / 2 : 360 - m - box.height();
        EXPECT_NEAR(box.left(), x, 1e-9);
        EXPECT_NEAR(box.top(), y, 1e-9);
    }
    const QRectF free = layoutOf(a, QPointF(100, 300)).box;
    EXPECT_NEAR(free.center().x(), 100, 1e-9);
    EXPECT_NEAR(free.center().y(), 300, 1e-9);
}

// A subtitle is edited in the subtitle style's look and at its anchor; typing writes only its text.
TEST_F(CaptionEditorTest, SubtitleEditsInTheStylesLook)
{
    Annotation subtitle = caption(QStringLiteral("Spoken words"), {0.2, 0.2}, true);
    subtitle.color = {1, 0, 0, 1};
    subtitle.size = 0.1;
    subtitle.anchor = TextAnchor::top;
    subtitle.placedFreely = true;
    SubtitleStyle style;
    style.color = {0, 1, 0, 1};
    style.size = 0.05;
    style.anchor = TextAnchor::bottom;
    style.backdrop.reset();
    const CaptionLayout::Geometry g = layoutOf(subtitle, std::nullopt, style);
    EXPECT_EQ(g.look.color, style.color);
    EXPECT_EQ(g.look.backdrop, std::nullopt);
    EXPECT_EQ(g.fontSize, 18);
    EXPECT_NEAR(g.box.bottom(), 360 - 18, 1e-9);

    CanvasSurface surface;
    surface.freely = false;
    PlainHost values;
    values.list = {subtitle};
    AnnotationOverlayModel model(values.host(), surface, {});
    model.setSize(kFrame);
    EXPECT_EQ(model.freeCentre(subtitle), std::nullopt) << "a subtitle has no free centre on the preview";
    model.beginEditing(subtitle.id);
    model.setEditedText(QStringLiteral("Spoken word"));
    Annotation expected = subtitle;
    expected.text = QStringLiteral("Spoken word");
    EXPECT_EQ(values.list.front(), expected);
    EXPECT_EQ(values.writes.back().first, QStringLiteral("Edit Text"));
}

// The editor breaks a long caption into the same lines as the caption drawn in a 640 × 360 output, and lies on
// it: the same text size.
TEST_F(CaptionEditorTest, BreaksLinesAsTheDrawnCaption)
{
    Annotation a = caption(QStringLiteral("Every change of the edit is one named undo step, also for captions typed "
                                          "straight onto the preview while it is paused"));
    a.size = 0.06;
    const std::optional<AnnotationRenderer::TextImage> drawn = AnnotationRenderer::rasterizeText(a, kFrame);
    ASSERT_TRUE(drawn);
    const CaptionLayout::Geometry g = layoutOf(a);
    EXPECT_EQ(g.textSize.width(), std::ceil(drawn->textSize.width()));
    EXPECT_EQ(g.textSize.height(), std::ceil(drawn->textSize.height()));
    const int drawnLines = int(std::lround(drawn->textSize.height() / lineHeight(g.fontSize)));
    ASSERT_GE(drawnLines, 2);

    QWidget window;
    window.resize(kFrame.toSize());
    CaptionEditor editor(&window);
    editor.present(a, g);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    const QStringList lines = editor.shownLines();
    EXPECT_EQ(lines.size(), drawnLines);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), a.text);
    EXPECT_EQ(editor.geometry(), g.text.toAlignedRect());
}

// Return inserts a line break; Ctrl+Return, Escape and the loss of focus commit with the text kept; the field takes the focus just
// after it shows.
TEST_F(CaptionEditorTest, KeysTypeAndCommit)
{
    Annotation a = caption(QStringLiteral("Hi"));
    QWidget window;
    window.resize(kFrame.toSize());
    CaptionEditor editor(&window);
    QStringList edits;
    int commits = 0;
    QObject::connect(&editor, &CaptionEditor::textEdited, [&](const QString& text) { edits.append(text); });
    QObject::connect(&editor, &CaptionEditor::commitRequested, [&] { ++commits; });
    editor.present(a, layoutOf(a));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.hasFocus(); }));

    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("yo"));
    EXPECT_EQ(edits.last(), QStringLiteral("Hi\nyo"));
    EXPECT_EQ(commits, 0);
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(commits, 1);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Hi\nyo"));

    // Focus moving elsewhere commits too.
    QLineEdit elsewhere(&window);
    elsewhere.show();
    elsewhere.setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return commits == 3; }));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Hi\nyo"));
}

} // namespace
