#include "Tours/TourLog.h"
#include "Tours/TourError.h"
#include "SelfTest/PreviewWriter.h"
#include "SelfTest/SelfTest.h"

#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(TourLog, FirstNoteMakesTheFileLaterNotesAndLaterRunsAddToIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tour.log"));
    {
        const TourLog log(path);
        log.note(QStringLiteral("  ✓ editor.png  2560x1600"));
        EXPECT_EQ(test::readFile(path), QByteArray("  ✓ editor.png  2560x1600\n"));
        log.note(QStringLiteral("✅ screenshots in /tmp/out"));
    }
    // A second run in the same folder goes on after the first run's lines.
    const TourLog secondRun(path);
    secondRun.note(QStringLiteral("❌ no GPU device"));
    EXPECT_EQ(QString::fromUtf8(test::readFile(path)),
        QStringLiteral("  ✓ editor.png  2560x1600\n✅ screenshots in /tmp/out\n❌ no GPU device\n"));
}

TEST(TourLog, NotesWithoutAFileOrWithAnUnwritableFileOnlyPrint)
{
    QTemporaryDir folder;
    TourLog().note(QStringLiteral("printed only"));
    EXPECT_TRUE(test::folderEntries(folder.path()).isEmpty());

    // A log whose folder is missing costs the tour nothing.
    const QString missing = folder.filePath(QStringLiteral("missing/tour.log"));
    EXPECT_NO_THROW(TourLog(missing).note(QStringLiteral("still printed")));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(TourLog, WritePngWritesTheImageOrSaysWhichFileItCouldNotWrite)
{
    QTemporaryDir folder;
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 200, 30));

    const QString path = folder.filePath(QStringLiteral("x.png"));
    test::writeFile(path, "an earlier picture");
    TourLog::writePNG(image, path);
    const QImage written(path);
    ASSERT_EQ(written.size(), QSize(40, 30));
    EXPECT_EQ(written.pixelColor(20, 15), QColor(10, 200, 30));

    struct Case {
        const char* name;
        QString path;
        QImage image;
    };
    const Case cases[] = {
        { "missing folder", folder.filePath(QStringLiteral("no/such/folder/x.png")), image },
        { "folder in its place", folder.path(), image },
        { "no picture", folder.filePath(QStringLiteral("empty.png")), QImage() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TourLog::writePNG(c.image, c.path);
            ADD_FAILURE() << "no error";
        } catch (const TourError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("cannot write ") + QFileInfo(c.path).fileName());
        }
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("empty.png"))));
}

// Links someone put into a tour's output folder under the names the tour writes: the log, a picture the tour
// draws itself and a view it draws through the automations' writer. None is followed: the victims they lead to
// keep their bytes, the log line still reaches the console, and a picture that cannot be written says which.
TEST(TourLog, TheToursNeverWriteThroughALinkInTheirFolder)
{
    QTemporaryDir folder;
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 200, 30));
    const struct {
        const char* name;
        std::function<void(const QString& path)> write;
        std::optional<QString> failure; // nothing: the write gives up without a word
    } cases[] = {
        { "tour.log", [](const QString& path) { TourLog(path).note(QStringLiteral("✅ done")); }, std::nullopt },
        { "still.png", [&](const QString& path) { TourLog::writePNG(image, path); },
            QStringLiteral("cannot write still.png") },
        { "view.png",
            [](const QString& path) {
                auto* view = new QWidget;
                view->resize(40, 30);
                writePreview(view, path, { QSize(40, 30) });
            },
            QStringLiteral("could not write view.png") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString victim = folder.filePath(QStringLiteral("victim-") + QLatin1String(c.name));
        test::writeFile(victim, "the victim's own bytes");
        const QString path = folder.filePath(QLatin1String(c.name));
        ASSERT_TRUE(QFile::link(victim, path));
        try {
            c.write(path);
            EXPECT_FALSE(c.failure) << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::optional<QString>(error.message()), c.failure);
        }
        EXPECT_EQ(test::readFile(victim), QByteArray("the victim's own bytes"));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
    }
}

} // namespace
} // namespace tavrin
