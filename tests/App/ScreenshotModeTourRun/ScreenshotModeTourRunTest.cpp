// Runs the built `tavrin --screenshot-mode-tour` as a child process, as a documentation writer would, on an X server
// of the test's own, with its home and temporary folders pointed at scratch folders.
#include "TestSupport/CommandLine.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using tavrin::test::fileBytes;
using tavrin::test::folderEntries;
using tavrin::test::writeFile;

namespace {

class ScreenshotModeTourRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.running());
        // The user's own settings, recent projects and screenshot library, which no run may read or change.
        writeFile(m_home.filePath(QStringLiteral(".config/Tavrin/Tavrin.conf")),
            "[General]\nrecorderBar.mode=library\nrecentProjects=/home/someone/Mine.tavrin\n");
        writeFile(m_home.filePath(QStringLiteral(".local/share/Tavrin/Library/Screenshots/raw.json")), "[]");
        m_homeBefore = homeState();
    }

    test::TavrinRun tour(const QString& folder, const std::pair<QString, QString>& setting = {}) const
    {
        QProcessEnvironment environment = test::userEnvironment(m_home.path(), m_temporary.path(), m_server.display());
        if (!setting.first.isEmpty())
            environment.insert(setting.first, setting.second);
        return test::runTavrin({ QStringLiteral("--screenshot-mode-tour"), folder }, environment);
    }

    // Every entry below the home folder with what it holds, but the caches that the sound server's client library
    // and the media framework keep there for any program that lists devices.
    QStringList homeState() const
    {
        const QStringList others { m_home.filePath(QStringLiteral(".config/pulse")),
            m_home.filePath(QStringLiteral(".cache/gstreamer-1.0")) };
        QStringList state;
        QDirIterator entries(m_home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
            QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            if (std::any_of(others.begin(), others.end(), [&](const QString& other) { return path.startsWith(other); })
                || path == m_home.filePath(QStringLiteral(".cache")))
                continue;
            state << path + QLatin1Char(' ') + test::fileState(path);
        }
        state.sort();
        return state;
    }

    QStringList log(const QString& folder) const
    {
        return QString::fromUtf8(fileBytes(QDir(folder).filePath(QStringLiteral("tour.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void expectTheUserUntouched() const
    {
        EXPECT_EQ(homeState(), m_homeBefore);
        EXPECT_EQ(folderEntries(m_temporary.path()), QStringList());
    }

    test::PrivateXServer m_server;
    QTemporaryDir m_home;
    QTemporaryDir m_temporary;
    QTemporaryDir m_output;
    QStringList m_homeBefore;
};

int transparentPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) < 255;
    return count;
}

// The right end of the bar drawn in a capture-bar picture: the rightmost column of opaque pixels, and the first opaque
// row in it and in the picture's middle column (the bar's top edge there, under no tab). -1 where none is opaque.
struct BarEnd {
    int right = -1;
    int topAtRight = -1;
    int topAtMiddle = -1;
};

BarEnd barEnd(const QImage& image)
{
    const auto opaque = [&](int x, int y) { return qAlpha(image.pixel(x, y)) >= 250; };
    const auto firstOpaqueRow = [&](int x) {
        for (int y = 0; y < image.height(); ++y)
            if (opaque(x, y))
                return y;
        return -1;
    };
    BarEnd end;
    for (int x = image.width() - 1; x >= 0 && end.right < 0; --x)
        if (firstOpaqueRow(x) >= 0)
            end.right = x;
    if (end.right >= 0)
        end.topAtRight = firstOpaqueRow(end.right);
    end.topAtMiddle = firstOpaqueRow(image.width() / 2);
    return end;
}

// The brightest grey level (the mean of red, green and blue) of the pixels in area: a button's title.
int brightest(const QImage& image, const QRect& area)
{
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            most = std::max(most, (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3);
        }
    return most;
}

} // namespace

// A whole tour: the nine pictures at their sizes, the six lines after an earlier run's, transparent corners only
// where the pictures are transparent, and nothing of the user's read into them or changed.
TEST_F(ScreenshotModeTourRun, WritesTheNinePicturesAndLeavesTheUserAlone)
{
    const QString folder = m_output.filePath(QStringLiteral("docs"));
    writeFile(QDir(folder).filePath(QStringLiteral("tour.log")), "an earlier run\n");
    const test::TavrinRun run = tour(folder);
    EXPECT_EQ(run.exitCode, 0) << run.printed.toStdString();
    const QStringList lines {
        QStringLiteral("an earlier run"),
        QStringLiteral("  ✓ screenshots-editor"),
        QStringLiteral("  ✓ screenshots-crop"),
        QStringLiteral("  ✓ screenshots-clear, mode-switch"),
        QStringLiteral("  ✓ recorder-bar-video, recorder-bar-screenshot, recorder-bar-library, menu-bar-panel"),
        QStringLiteral("  ✓ screenshots-empty"),
        QStringLiteral("✅ ") + folder,
    };
    EXPECT_EQ(log(folder), lines);
    EXPECT_EQ(run.lines.last(), lines.last());

    struct Picture {
        const char* file;
        QSize size; // an empty size: the view's own
        bool transparent;
    };
    const Picture pictures[] = {
        { "screenshots-editor.png", QSize(1500, 900), false },
        { "screenshots-crop.png", QSize(1500, 900), false },
        { "screenshots-clear.png", QSize(), false },
        { "mode-switch.png", QSize(), false },
        { "recorder-bar-video.png", QSize(1000, 220), true },
        { "recorder-bar-screenshot.png", QSize(1000, 220), true },
        { "recorder-bar-library.png", QSize(1000, 220), true },
        { "menu-bar-panel.png", QSize(392, 900), true },
        { "screenshots-empty.png", QSize(1500, 900), false },
    };
    QStringList files { QStringLiteral("tour.log") };
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.file);
        files << QLatin1String(picture.file);
        const QImage image(QDir(folder).filePath(QLatin1String(picture.file)));
        ASSERT_FALSE(image.isNull());
        // The writer's own line gives the size of its two pictures.
        const QString writerLine
            = QStringLiteral("  ✓ %1  %2x%3").arg(QLatin1String(picture.file)).arg(image.width()).arg(image.height());
        if (!picture.size.isEmpty()) {
            EXPECT_EQ(image.size(), picture.size);
        } else {
            EXPECT_TRUE(run.lines.contains(writerLine));
        }
        if (picture.transparent) {
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        } else {
            EXPECT_EQ(transparentPixels(image), 0);
        }
    }
    files.sort();
    EXPECT_EQ(folderEntries(folder), files);
    // The canvas differs between the staged and the empty window, and the crop tool changes the staged one.
    const QImage editor(QDir(folder).filePath(QStringLiteral("screenshots-editor.png")));
    EXPECT_NE(editor, QImage(QDir(folder).filePath(QStringLiteral("screenshots-crop.png"))));
    EXPECT_NE(editor, QImage(QDir(folder).filePath(QStringLiteral("screenshots-empty.png"))));
    // Each capture-bar picture holds the whole bar: its rounded right end stands inside the picture, clear of its
    // edge by the shadow's margin, with the bar as wide as the picture allows.
    for (const char* file : { "recorder-bar-video.png", "recorder-bar-screenshot.png", "recorder-bar-library.png" }) {
        SCOPED_TRACE(file);
        const QImage bar(QDir(folder).filePath(QLatin1String(file)));
        const BarEnd end = barEnd(bar);
        EXPECT_LE(end.right, bar.width() - 1 - 10) << "the bar runs off the picture's right edge";
        EXPECT_GE(end.right, bar.width() - 1 - 40) << "the bar is far narrower than the picture";
        ASSERT_GE(end.topAtMiddle, 0);
        EXPECT_GT(end.topAtRight, end.topAtMiddle) << "the bar's top right corner is rounded";
    }
    // On the empty canvas Capture Area is enabled, as in the window: its title is as bright as Choose Images…'s. The
    // three buttons stand in a row in the middle of the empty canvas, Capture Area first and Choose Images… last.
    const QImage empty(QDir(folder).filePath(QStringLiteral("screenshots-empty.png")));
    const int captureArea = brightest(empty, QRect(535, 478, 110, 22));
    const int chooseImages = brightest(empty, QRect(715, 478, 135, 22));
    EXPECT_GE(chooseImages, 200);
    EXPECT_GE(captureArea, chooseImages - 20) << captureArea << " against " << chooseImages;
    expectTheUserUntouched();
}

// Without GL the tour ends before staging: its log holds only the failure.
TEST_F(ScreenshotModeTourRun, WithoutGpuTheLogHoldsOnlyTheFailure)
{
    const QString folder = m_output.filePath(QStringLiteral("docs"));
    const test::TavrinRun run = tour(folder,
        { QStringLiteral("__EGL_VENDOR_LIBRARY_FILENAMES"), QStringLiteral("/nonexistent/egl-vendor.json") });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, QStringList { QStringLiteral("❌ no GPU device") });
    EXPECT_EQ(folderEntries(folder), QStringList { QStringLiteral("tour.log") });
    EXPECT_EQ(log(folder), QStringList { QStringLiteral("❌ no GPU device") });
    expectTheUserUntouched();
}

// A capture-bar picture that cannot be written (a folder in its place) ends the tour there with its line; the
// user's tab stays, and the scratch folder goes all the same.
TEST_F(ScreenshotModeTourRun, AFailedBarPictureEndsTheTour)
{
    const QString folder = m_output.filePath(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("recorder-bar-screenshot.png"))));
    const test::TavrinRun run = tour(folder);
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = log(folder);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("❌ cannot write recorder-bar-screenshot.png"));
    EXPECT_TRUE(folderEntries(folder).contains(QStringLiteral("recorder-bar-video.png")));
    EXPECT_FALSE(folderEntries(folder).contains(QStringLiteral("menu-bar-panel.png")));
    expectTheUserUntouched();
}
