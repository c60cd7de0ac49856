#include "Controls/LibraryThumbnail.h"
#include "Screenshots/ThumbnailCache.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"

#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// A wide red picture (2 : 1) in a file of its own.
QString widePicture(const QTemporaryDir& folder)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = folder.filePath(QStringLiteral("wide.png"));
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

bool reddish(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

} // namespace

// A square thumbnail of a wide picture: fit leaves bands above and below, fill covers the square; a hidden
// thumbnail asks for nothing, and one made while the picture is cached at its size shows it in its first frame.
TEST(LibraryThumbnail, FitsOrFillsLoadsOnlyWhileShownAndShowsACachedPictureAtOnce)
{
    QTemporaryDir folder;
    ThumbnailCache cache;
    const QString path = widePicture(folder);

    QWidget window;
    window.resize(200, 100);
    auto* fit = new LibraryThumbnail(cache, path, LibraryThumbnail::ContentMode::fit, std::nullopt, &window);
    auto* fill = new LibraryThumbnail(cache, path, LibraryThumbnail::ContentMode::fill, std::nullopt, &window);
    fit->setGeometry(0, 0, 100, 100);
    fill->setGeometry(100, 0, 100, 100);
    EXPECT_EQ(cache.requestCount(), 0);

    window.show();
    ASSERT_TRUE(waitTurningEvents([&] { return !fit->image().isNull() && !fill->image().isNull(); }));
    // Each asks at most once; the second may already find the first one's picture cached.
    EXPECT_GE(cache.requestCount(), 1);
    EXPECT_LE(cache.requestCount(), 2);
    // Fitted into 100 pixels: asked at the step above them. Filled, of a picture whose size it was not told: at
    // the 480-pixel limit, which leaves this one as stored.
    EXPECT_EQ(fit->image().size(), QSize(128, 64));
    EXPECT_EQ(fill->image().size(), QSize(400, 200));
    const QImage fitGrab = fit->grab().toImage();
    const QImage fillGrab = fill->grab().toImage();
    keepGrab(window.grab().toImage(), QStringLiteral("library-thumbnail-fit-fill.png"));
    EXPECT_FALSE(reddish(fitGrab.pixel(50, 10)));
    EXPECT_TRUE(reddish(fitGrab.pixel(50, 50)));
    EXPECT_TRUE(reddish(fillGrab.pixel(50, 10)));
    EXPECT_TRUE(reddish(fillGrab.pixel(5, 95)));

    const int requests = cache.requestCount();
    LibraryThumbnail again(cache, path);
    again.resize(60, 60);
    EXPECT_TRUE(reddish(again.grab().toImage().pixel(30, 30)));
    window.hide();
    window.show();
    EXPECT_EQ(cache.requestCount(), requests);

    // Told the picture's size, a filled one asks just enough to cover itself (200 pixels wide) and is as sharp.
    fill->setPictureSize(QSizeF(400, 200));
    ASSERT_TRUE(waitTurningEvents([&] { return fill->image().size() == QSize(256, 128); }));
    EXPECT_TRUE(reddish(fill->grab().toImage().pixel(5, 95)));

    // A missing file: the faint placeholder, never the old picture's red.
    fit->setFile(folder.filePath(QStringLiteral("missing.png")));
    ASSERT_TRUE(waitTurningEvents([&] { return fit->image().isNull(); }));
    EXPECT_FALSE(reddish(fit->grab().toImage().pixel(50, 50)));
}

// The size asked: the widget's in device pixels, fitted or covered, rounded up to whole steps, never above the
// 480-pixel limit.
TEST(LibraryThumbnail, AsksForThePixelsItShows)
{
    using Mode = LibraryThumbnail::ContentMode;
    struct Case {
        QSizeF widget;
        qreal ratio;
        Mode mode;
        std::optional<QSizeF> picture;
        int asked;
    };
    const QSizeF shot(1840, 1000);
    for (const Case& c : {
             Case { { 100, 100 }, 1, Mode::fit, std::nullopt, 128 },
             Case { { 100, 100 }, 2, Mode::fit, shot, 256 },
             Case { { 44, 32 }, 1, Mode::fill, shot, 64 }, // covered: 59 × 32
             Case { { 44, 32 }, 2, Mode::fill, shot, 128 },
             Case { { 44, 32 }, 1, Mode::fill, std::nullopt, 480 },
             Case { { 44, 32 }, 1, Mode::fill, QSizeF(100, 10000), 480 }, // would be 4400 tall
             Case { { 400, 300 }, 2, Mode::fit, shot, 480 },
         })
        EXPECT_EQ(LibraryThumbnail::pixelSizeFor(c.widget, c.ratio, c.mode, c.picture), c.asked)
            << c.widget.width() << "x" << c.widget.height() << " @" << c.ratio;
}
