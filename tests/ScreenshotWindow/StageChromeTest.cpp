#include "ScreenshotWindow/StageChrome.h"
#include "TestSupport/Artefacts.h"

#include <QImage>
#include <functional>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QImage painted(QSize size, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

} // namespace

// The darker squares are those whose row and column add up to an even number; the last row and column are cut off
// by the frame.
TEST(StageChrome, CheckerboardOfA25By15FrameHasThreeColumnsAndTwoRows)
{
    const QImage image = painted(QSize(25, 15), [](QPainter& p) { StageChrome::paintCheckerboard(p, QRectF(0, 0, 25, 15)); });
    const int light = QColor::fromRgbF(0.85f, 0.85f, 0.85f).red();
    const int dark = QColor::fromRgbF(0.7f, 0.7f, 0.7f).red();
    ASSERT_LT(dark, light);
    struct Cell {
        int row, column;
        bool darker;
    };
    const Cell cells[] = { { 0, 0, true }, { 0, 1, false }, { 0, 2, true }, { 1, 0, false }, { 1, 1, true },
        { 1, 2, false } };
    for (const Cell& cell : cells) {
        // The middle of the cell's visible part (the third column is 5 wide, the second row 5 high).
        const int x = cell.column * 10 + (cell.column == 2 ? 2 : 5);
        const int y = cell.row * 10 + (cell.row == 1 ? 2 : 5);
        const QColor colour = image.pixelColor(x, y);
        EXPECT_EQ(colour.red(), cell.darker ? dark : light) << "row " << cell.row << ", column " << cell.column;
        EXPECT_EQ(colour.green(), colour.red());
    }
    for (const QPoint corner : { QPoint(0, 0), QPoint(24, 0), QPoint(0, 14), QPoint(24, 14) })
        EXPECT_EQ(image.pixelColor(corner).alpha(), 255) << "the pattern is opaque to its edges";

    // An empty frame draws nothing at all.
    const QImage empty = painted(QSize(4, 4), [](QPainter& p) { StageChrome::paintCheckerboard(p, QRectF(1, 1, 0, 0)); });
    EXPECT_EQ(empty.pixelColor(1, 1).alpha(), 0);
}

// The capsules sit at the top centre of their area: the hint 10 points down the canvas stage, the notice 12 points
// down the stage; both grow with their text.
TEST(StageChrome, CapsulesSitAtTheTopCentre)
{
    const QRectF stage(0, 0, 800, 600);
    const QString hint = QStringLiteral("Drag over anything private to blur it · Esc to cancel");
    const QRectF capsule = StageChrome::hintCapsuleRect(stage, hint);
    EXPECT_DOUBLE_EQ(capsule.top(), 10);
    EXPECT_DOUBLE_EQ(capsule.center().x(), 400);
    EXPECT_GT(capsule.width(), StageChrome::hintCapsuleRect(stage, QStringLiteral("Short")).width());
    const QRectF notice = StageChrome::noticeRect(stage, QStringLiteral("Copied"));
    EXPECT_DOUBLE_EQ(notice.top(), 12);
    EXPECT_DOUBLE_EQ(notice.center().x(), 400);
}

// A notice that names a file ("Saved <name>") reads on one line in its capsule whatever the name: its line breaks as
// spaces, a name wider than the stage cut in the middle so that the notice keeps its start and the name's end.
// Nothing of it is drawn outside the capsule, which is as high as one line's and lies within the stage.
TEST(StageChrome, ANoticeNamingAFileReadsOnOneLineInItsCapsule)
{
    const QRectF stage(0, 0, 800, 600);
    const QRectF oneLine = StageChrome::noticeRect(stage, QStringLiteral("Saved x.png"));
    struct Case {
        const char* label;
        QString name;
    };
    const Case cases[] = {
        { "a hundred line breaks", QStringLiteral("Line\n").repeated(100) + QStringLiteral("end.png") },
        { "quotes and markup", QStringLiteral("Say \"hi\" & <b>bye</b> %1.png") },
        { "255 bytes", QString(251, QLatin1Char('x')) + QStringLiteral(".png") },
        { "a carriage return and a paragraph separator", QStringLiteral("one\r\ntwo\u2029three.png") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString notice = QStringLiteral("Saved ") + c.name;
        const QString shown = StageChrome::noticeText(stage, notice);
        for (const QChar breaking : { QChar(u'\n'), QChar(u'\r'), QChar(QChar::ParagraphSeparator) })
            EXPECT_FALSE(shown.contains(breaking)) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Saved "))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.name.right(6))) << shown.toStdString();
        const QRectF capsule = StageChrome::noticeRect(stage, notice);
        EXPECT_DOUBLE_EQ(capsule.height(), oneLine.height());
        EXPECT_TRUE(stage.contains(capsule)) << capsule.left() << " to " << capsule.right();
        const QImage image
            = painted(stage.size().toSize(), [&](QPainter& p) { StageChrome::paintNotice(p, stage, notice, 1); });
        const QRect inked = capsule.toAlignedRect().adjusted(-1, -1, 1, 1);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 0 && !inked.contains(x, y))
                    ++outside;
        EXPECT_EQ(outside, 0) << "pixels drawn outside the capsule";
        if (c.label == cases[0].label)
            keepGrab(image, QStringLiteral("stage-notice-line-breaks.png"));
    }
}
