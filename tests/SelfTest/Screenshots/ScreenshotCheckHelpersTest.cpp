// The pieces the self-test's screenshot checks are made of: the pixel reader, the contrast probe, the striped
// fixture, the message texts, and the check itself when its folder cannot be written.
#include "SelfTest/SelfTest.h"
#include "SelfTest/SelfTestChecks.h"
#include "SelfTest/SelfTestPictures.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Render/Compositor.h"
#include "Support/Error.h"
#include "TestSupport/Printers.h"
#include "TestSupport/TestFiles.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::SelfTest;

namespace tavrin::SelfTest {

// googletest finds a PrintTo by argument-dependent lookup, so this one cannot move into the
// unnamed namespace below. With it a failed comparison shows the colour as "(r: 255, g: 0, b:
// 12)".
void PrintTo(const Rgb& colour, std::ostream* os)
{
    *os << ReportText::colour(colour).toStdString();
}

} // namespace tavrin::SelfTest

namespace {

// A 3 × 2 picture whose pixels each have their own colour: red = 10 × (x + 1), green = 10 × (y + 1).
RGBAImage smallPicture()
{
    // Since red gives the column and green the row, a wrong read shows where it came from: (20,
    // 10, 7) can only be x = 1, y = 0.
    QImage image(3, 2, QImage::Format_RGBA8888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixelColor(x, y, QColor(10 * (x + 1), 10 * (y + 1), 7));
    return rgba(image);
}

// Turns a thrown Error into its text, and a call that returns into "(no failure)", so one
// EXPECT_EQ covers both a wrong message and a missing failure. Exceptions of other types are not
// caught and fail the test.
std::string messageOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message().toStdString();
    }
    return "(no failure)";
}

} // namespace

TEST(ScreenshotCheckPixels, ReadsClampToTheNearestEdgePixel)
{
    const RGBAImage picture = smallPicture();
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    // Four bytes a pixel with no padding between rows: 3 × 2 × 4 = 24.
    ASSERT_EQ(picture.bytes.size(), 3u * 2u * 4u);
    struct Case {
        const char* name;
        int x, y;
        Rgb expected;
    };
    // Each coordinate is clamped on its own: (3, 1) becomes (2, 1), which reads red 30 and green
    // 20. The corner case uses the limits of int, so the clamp has to hold for the largest values
    // a caller can pass.
    const Case cases[] = {
        { "inside", 1, 1, { 20, 20, 7 } },
        { "left of it", -5, 0, { 10, 10, 7 } },
        { "above it", 2, -1, { 30, 10, 7 } },
        { "right of it", 3, 1, { 30, 20, 7 } },
        { "below it", 0, 9, { 10, 20, 7 } },
        { "beyond a corner", std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), { 30, 10, 7 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture.pixel(c.x, c.y), c.expected) << c.name;
    EXPECT_EQ(RGBAImage().pixel(0, 0), Rgb()) << "an empty picture reads black";
    // A null image has no pixels to convert, so rgba throws rather than returning an empty
    // picture.
    EXPECT_EQ(messageOf([] { rgba(QImage()); }), "screenshots: could not read pixels");
}

TEST(ScreenshotCheckPixels, ContrastIsTheRedSpreadAlongRow150OrTheLastRow)
{
    // At 300 rows this picture has a row 150; the 100-row one below does not, which forces the
    // probe to its last row.
    const RGBAImage striped = rgba(QImage::fromData(stripedPNG(400, 300)));
    // A picture of 100 rows, uniform but for its last row, which the probe reads.
    QImage low(40, 100, QImage::Format_RGBA8888);
    // Row 99 alternates between red 200 in even columns and 90 in odd ones, so its spread is 200 -
    // 90 = 110. The other rows are 90 throughout, so a probe of the wrong row would give 0.
    low.fill(QColor(90, 0, 0));
    for (int x = 0; x < 40; x += 2)
        low.setPixelColor(x, 99, QColor(200, 0, 0));
    const RGBAImage short_ = rgba(low);
    struct Case {
        const char* name;
        // A reference, so both pictures have to be declared before the table and live as long as
        // it does.
        const RGBAImage& picture;
        int from, to;
        int expected;
    };
    // The end of a range is exclusive: 0 to 2 on the short picture reads columns 0 and 1 and gives
    // 110, while 1 to 2 reads column 1 alone and gives 0. On the striped one, 0 to 4 stays within
    // black and 4 to 8 within white.
    const Case cases[] = {
        { "empty range", striped, 60, 60, 0 },
        { "reversed range", striped, 140, 60, 0 },
        { "inside one black stripe", striped, 0, 4, 0 },
        { "inside one white gap", striped, 4, 8, 0 },
        { "across the stripes", striped, 60, 140, 255 },
        { "clamped past the right edge", striped, 398, 500, 0 }, // every x reads the white column 399
        { "the last row of a short picture", short_, 0, 2, 110 },
        { "a uniform range of a short picture", short_, 1, 2, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(contrast(c.picture, c.from, c.to), c.expected) << c.name;
}

TEST(ScreenshotCheckFixtures, TheStripedPictureHas50StripesFromTheLeftEdge)
{
    const QImage image = QImage::fromData(stripedPNG(400, 300), "PNG");
    ASSERT_EQ(image.size(), QSize(400, 300));
    // The first, a middle and the last row, so stripes that stop short of the top or bottom edge
    // are noticed.
    for (int y : { 0, 150, 299 }) {
        int stripes = 0;
        for (int x = 0; x < image.width(); ++x) {
            const bool black = image.pixelColor(x, y) == QColor(Qt::black);
            // Eight columns make one period, four black and then four white. This is an ASSERT so
            // that a wrong picture stops at its first bad pixel instead of reporting thousands.
            ASSERT_EQ(black, x % 8 < 4) << "x " << x << ", y " << y;
            ASSERT_TRUE(black || image.pixelColor(x, y) == QColor(Qt::white)) << "x " << x << ", y " << y;
            // A stripe is counted at its left edge, a black pixel with no black one before it.
            // Testing x == 0 first keeps the read of x - 1 inside the image. With 400 / 8 periods
            // the count is 50.
            if (black && (x == 0 || image.pixelColor(x - 1, y) != QColor(Qt::black)))
                ++stripes;
        }
        EXPECT_EQ(stripes, 50) << "row " << y;
    }

    const QImage red = QImage::fromData(solidPNG(400, 300, QColor(255, 0, 0)), "PNG");
    EXPECT_EQ(red.size(), QSize(400, 300));
    EXPECT_EQ(red.pixelColor(200, 150), QColor(255, 0, 0));
    // A picture of zero width cannot be drawn on, and the fixture reports that as a failure
    // instead of returning empty bytes.
    EXPECT_EQ(messageOf([] { stripedPNG(0, 300); }), "screenshots: no context");
}

TEST(ScreenshotCheckFixtures, AnArtefactThatCannotBeWrittenNamesItsFile)
{
    QTemporaryDir folder;
    // The "missing" folder is never made, so the write has to fail. The message is expected to
    // hold the file's name alone, without the temporary path, which differs from run to run.
    const QString path = folder.filePath(QStringLiteral("missing/canvas.png"));
    EXPECT_EQ(messageOf([&] { writePNGImage(QImage(4, 4, QImage::Format_ARGB32), path); }),
        "screenshots: could not write canvas.png");
    const QString written = folder.filePath(QStringLiteral("canvas.png"));
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // The same call into a folder that exists, read back from disk to show that the pixels arrive
    // and not just a file.
    writePNGImage(image, written);
    EXPECT_EQ(QImage(written).pixelColor(1, 1), QColor(Qt::blue));
}

TEST(ScreenshotCheckText, ValuesAreWrittenAsTheMessagesShowThem)
{
    using namespace ReportText;
    struct Case {
        const char* name;
        QString actual;
        const char* expected;
    };
    // Whole numbers keep one decimal, and others get the fewest digits that read back as the same
    // double: 38 / 376 needs all 17. In a list of names, quotes and backslashes are escaped, so a
    // name that holds a quote cannot look like two names.
    const Case cases[] = {
        { "whole decimal", decimal(38), "38.0" },
        { "fraction", decimal(0.1), "0.1" },
        { "shortest round trip", decimal(38.0 / 376.0), "0.10106382978723404" },
        { "negative", decimal(-20), "-20.0" },
        { "colour", colour({ 255, 0, 12 }), "(r: 255, g: 0, b: 12)" },
        { "size", size(QSizeF(476, 376)), "(476.0, 376.0)" },
        { "point", point(QPointF(120, 90.5)), "(120.0, 90.5)" },
        { "rectangle", rect(QRectF(-20, -20, 659, 240)), "(-20.0, -20.0, 659.0, 240.0)" },
        { "names", names({ QStringLiteral("stripes"), QStringLiteral("Screenshot") }),
            "[\"stripes\", \"Screenshot\"]" },
        { "no names", names({}), "[]" },
        { "names with quotes", names({ QStringLiteral("say \"hi\" \\ bye") }), "[\"say \\\"hi\\\" \\\\ bye\"]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected) << c.name;
}

// A folder the check cannot make ends it: the library's with the check's own sentence, the assets folder's
// with the platform's error. Neither run gets as far as canvas.png.
TEST(ScreenshotCheckRun, AFolderThatCannotBeMadeEndsTheCheck)
{
    // Made once and shared by both cases, since neither run changes what the other needs from it.
    const auto compositor = std::make_shared<Compositor>(std::make_shared<GpuDevice>());
    struct Case {
        const char* blocked; // a file where the check makes this folder
        const char* message;
    };
    const Case cases[] = {
        { "screenshots/library", "screenshots: could not add to the library" },
        { "screenshots/canvas", "Could not create the canvas's assets folder." },
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        // A plain file at the folder's path makes creating the folder fail whoever runs the test,
        // which a permission change would not do for root. Each case has its own root, so the
        // first blocked path does not affect the second.
        test::writeFile(root.filePath(QLatin1String(c.blocked)), "a file where the folder goes");
        EXPECT_EQ(messageOf([&] { checkScreenshots(compositor, root.path()); }), c.message) << c.blocked;
        EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("canvas.png")))) << c.blocked;
    }
}
