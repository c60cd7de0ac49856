#include "Project/BackgroundStyle.h"
#include "Render/BackgroundImageResolver.h"
#include "Render/SystemWallpaper.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/StillFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// The size of a picture, invalid for no picture.
QSize sizeOf(const QImage& image)
{
    return image.isNull() ? QSize() : image.size();
}

class BackgroundImageResolverTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString file(const QString& name) const { return m_folder.filePath(name); }

    QString picture(const QString& name, QSize size, QColor colour = Qt::blue)
    {
        QDir().mkpath(QFileInfo(file(name)).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(file(name)));
        return file(name);
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file(name)).absolutePath());
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // A GNOME-style folder with a picture in a subfolder and a KDE-style one with a package of two sizes.
    QStringList wallpaperFolders()
    {
        picture("share/backgrounds/gnome/blue-l.png", {40, 30}, Qt::blue);
        picture("share/wallpapers/Next/contents/images/1920x1080.png", {32, 18}, Qt::red);
        picture("share/wallpapers/Next/contents/images/3840x2160.png", {64, 36}, Qt::green);
        picture("share/wallpapers/Next/contents/screenshot.png", {16, 9}, Qt::gray);
        write("share/wallpapers/Next/metadata.json", R"({"KPlugin": {"Name": "Breeze Next"}})");
        write("share/wallpapers/notes.txt", "not a picture");
        return {file("share/backgrounds"), file("share/wallpapers")};
    }

    QTemporaryDir m_folder;
};

} // namespace

// Pictures from a project's path: only regular files, scaled to at most 3840 on the longer side, and refused
// before decoding when they are too large.
TEST_F(BackgroundImageResolverTest, ImageBackgroundsReadOnlyPlainPicturesWithinLimits)
{
    picture("wide.png", {7680, 60});
    picture("small.png", {300, 200});
    // The header of a 20000 × 20000 grey picture and a few of its bytes: refused by its size, never decoded.
    write("huge.pgm", QByteArray("P5\n20000 20000\n255\n") + QByteArray(64, '\x80'));
    // A good picture with 300 MB of zeros after it (a sparse file): refused by its file size alone.
    QFile::copy(file("small.png"), file("padded.png"));
    QFile padded(file("padded.png"));
    ASSERT_TRUE(padded.resize(300LL << 20));

    struct Case {
        const char* name;
        QString path;
        QSize size; // invalid: no picture
    };
    const std::vector<Case> cases{
        {"scaled to 3840 on the longer side", file("wide.png"), {3840, 30}},
        {"smaller pictures keep their size", file("small.png"), {300, 200}},
        {"a missing file", file("gone.png"), {}},
        {"a folder", m_folder.path(), {}},
        {"a device", QStringLiteral("/dev/zero"), {}},
        {"too many pixels to decode", file("huge.pgm"), {}},
        {"a file beyond the size limit", file("padded.png"), {}},
        {"not a picture", file("share/wallpapers/notes.txt"), {}},
    };
    wallpaperFolders();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sizeOf(BackgroundImageResolver::image(BackgroundStyle::Image{row.path})), row.size);
    }

    for (const BackgroundStyle& style :
         {BackgroundStyle(BackgroundStyle::None{}), BackgroundStyle(BackgroundStyle::Solid{}),
          BackgroundStyle(BackgroundStyle::Gradient{})})
        EXPECT_TRUE(BackgroundImageResolver::image(style).isNull());
}

// A background a project names that has since been cut short (a still or an animation; inside its first frame, later,
// or only its last byte) is not drawn, half black or grey: no picture, each time a scene is built, and one warning
// that names it, not one for each scene. Its whole file is drawn.
TEST_F(BackgroundImageResolverTest, APictureCutShortIsNotDrawnAndToldOnce)
{
    const std::vector<test::CutPicture> pictures = test::writeCutPictures(m_folder.path());
    test::LogRecorder log;
    for (const test::CutPicture& picture : pictures) {
        SCOPED_TRACE(QFileInfo(picture.cut).fileName().toStdString());
        for (int scene = 0; scene < 3; ++scene)
            EXPECT_TRUE(BackgroundImageResolver::image(BackgroundStyle::Image { picture.cut }).isNull());
        EXPECT_EQ(log.lines().filter(picture.cut).size(), 1) << log.lines().join(u'\n').toStdString();
    }
    for (const QString& whole : test::wholePictures(pictures)) {
        SCOPED_TRACE(whole.toStdString());
        EXPECT_EQ(sizeOf(BackgroundImageResolver::image(BackgroundStyle::Image { whole })), QSize(240, 160));
    }
}

// A photo whose orientation tag turns it comes out upright.
TEST_F(BackgroundImageResolverTest, PhotosComeOutUpright)
{
    QImage photo(80, 40, QImage::Format_RGB32);
    photo.fill(Qt::white);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x)
            photo.setPixel(x, y, qRgb(255, 0, 0)); // a red band at the left edge
    QImageWriter writer(file("turned.jpg"));
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(photo));

    const QImage upright = BackgroundImageResolver::image(BackgroundStyle::Image{file("turned.jpg")});
    ASSERT_EQ(upright.size(), QSize(40, 80));
    // Turned a quarter clockwise, the left band is now along the top.
    EXPECT_GT(qRed(upright.pixel(20, 2)), 200);
    EXPECT_LT(qGreen(upright.pixel(20, 2)), 60);
    EXPECT_GT(qGreen(upright.pixel(20, 70)), 200);
}

// The desktop's wallpapers are found in their folders and chosen by id only among what is there.
TEST_F(BackgroundImageResolverTest, SystemWallpapersComeFromTheWallpaperFolders)
{
    const QStringList folders = wallpaperFolders();
    const std::vector<SystemWallpaper> found = SystemWallpaper::available(folders);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "backgrounds/gnome/blue-l.png");
    EXPECT_EQ(found[0].name, "Blue l");
    EXPECT_EQ(found[1].id, "wallpapers/Next");
    EXPECT_EQ(found[1].name, "Breeze Next");
    EXPECT_EQ(QFileInfo(found[1].path).fileName(), "3840x2160.png");
    EXPECT_EQ(QFileInfo(found[1].thumbnailPath).fileName(), "screenshot.png");

    struct Case {
        const char* name;
        QString id;
        QSize size;
    };
    const std::vector<Case> cases{
        {"a picture", "backgrounds/gnome/blue-l.png", {40, 30}},
        {"a package gives its largest picture", "wallpapers/Next", {64, 36}},
        {"letter case counts", "wallpapers/next", {}},
        {"an id is no path", "backgrounds/gnome/../gnome/blue-l.png", {}},
        {"outside the folders", "../backgrounds/gnome/blue-l.png", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sizeOf(BackgroundImageResolver::image(BackgroundStyle::System{row.id}, folders)), row.size);
    }

    QFile::remove(file("share/backgrounds/gnome/blue-l.png"));
    EXPECT_FALSE(SystemWallpaper::named("backgrounds/gnome/blue-l.png", folders));
    EXPECT_TRUE(SystemWallpaper::available({file("nowhere")}).empty());
}

// Plasma's desktop picture, as its configuration names it (a file URL or a wallpaper package).
TEST_F(BackgroundImageResolverTest, DesktopPictureOfPlasma)
{
    wallpaperFolders();
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("XDG_CONFIG_HOME", file("config").toUtf8());

    struct Case {
        const char* name;
        QByteArray image;
        QSize size;
    };
    const std::vector<Case> cases{
        {"a file URL", "file://" + file("share/backgrounds/gnome/blue-l.png").toUtf8(), {40, 30}},
        {"a package", file("share/wallpapers/Next/").toUtf8(), {64, 36}},
        {"a missing file", "file://" + file("gone.png").toUtf8(), {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        write("config/plasma-org.kde.plasma.desktop-appletsrc",
              "[Containments][1]\nplugin=org.kde.panel\n\n"
              "[Containments][2][Wallpaper][org.kde.image][General]\nImage=" + row.image + "\n");
        EXPECT_EQ(sizeOf(BackgroundImageResolver::image(BackgroundStyle::Wallpaper{})), row.size);
    }

    qputenv("XDG_CURRENT_DESKTOP", desktop);
    if (config.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}
