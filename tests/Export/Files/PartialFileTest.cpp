#include "Export/PartialFile.h"

#include "Export/ExportMuxer.h"
#include "Export/GifEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace tavrin {
namespace {

// Partial files of exports killed earlier, and names that only look like them.
const char* const ownPattern[] = {
    ".movie.mp4.0123abcd.part",
    ".out.gif.deadbeef.part",
    ".My export (2).mp4.00000000.part",
};
const char* const lookAlikes[] = {
    "movie.mp4.0123abcd.part", // not hidden
    ".movie.mp4.0123abc.part", // seven digits
    ".movie.mp4.0123abcde.part", // nine digits
    ".movie.mp4.0123ABCD.part", // upper case: the program writes lower case
    ".movie.mp4.0123abcg.part", // not hexadecimal
    ".movie.mp4.0123abcd.partial",
    ".movie.mp4.0123abcd.part.txt",
    ".0123abcd.part", // no name before the number
    ".movie.mp4-0123abcd.part",
    "movie.mp4",
    ".hidden",
};

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class PartialFileTest : public ::testing::Test {
protected:
    // The folder filled with the table's names, a folder and a link of the partial pattern, and the link's
    // target elsewhere. Returns what must remain once the leftovers are gone.
    QStringList fill()
    {
        for (const char* name : ownPattern)
            writeFile(m_folder.filePath(QLatin1String(name)));
        QStringList kept;
        for (const char* name : lookAlikes) {
            writeFile(m_folder.filePath(QLatin1String(name)));
            kept << QLatin1String(name);
        }
        const QString folderLike = QStringLiteral(".clip.mp4.11111111.part");
        EXPECT_TRUE(QDir(m_folder.path()).mkdir(folderLike));
        writeFile(m_elsewhere.filePath(QStringLiteral("target")), "not ours");
        const QString linkLike = QStringLiteral(".link.mp4.22222222.part");
        EXPECT_TRUE(QFile::link(m_elsewhere.filePath(QStringLiteral("target")), m_folder.filePath(linkLike)));
        kept << folderLike << linkLike;
        kept.sort();
        return kept;
    }

    QTemporaryDir m_folder;
    QTemporaryDir m_elsewhere;
};

TEST_F(PartialFileTest, OnlyTheOwnPatternMatches)
{
    for (const char* name : ownPattern)
        EXPECT_TRUE(PartialFile::isPartialName(QLatin1String(name))) << name;
    for (const char* name : lookAlikes)
        EXPECT_FALSE(PartialFile::isPartialName(QLatin1String(name))) << name;
}

// Each way an export starts in a folder removes the leftovers there, keeps the partial file another export of
// this process is still writing, and leaves every look-alike, folder and link (and what the link points to).
TEST_F(PartialFileTest, TheNextExportRemovesLeftoversButNotARunningExportsFile)
{
    const struct {
        const char* name;
        std::function<void(const QString& folder)> start;
    } starts[] = {
        { "cleanup at start-up", [](const QString& folder) { PartialFile::removeLeftovers(folder); } },
        { "MP4 export",
            [](const QString& folder) { ExportMuxer muxer(QDir(folder).filePath(QStringLiteral("next.mp4"))); } },
        { "GIF export",
            [](const QString& folder) {
                ColorPalette palette;
                palette.colors.resize(2);
                GifEncoder encoder(QDir(folder).filePath(QStringLiteral("next.gif")), QSize(4, 4), palette);
            } },
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        for (const QString& name : entries(m_folder.path())) {
            const QFileInfo info(m_folder.filePath(name));
            if (info.isDir() && !info.isSymLink())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
        // An export of this process writing into the same folder, reached through a link to the folder.
        const QString linkToFolder = m_elsewhere.filePath(QStringLiteral("same-folder"));
        QFile::remove(linkToFolder);
        ASSERT_TRUE(QFile::link(m_folder.path(), linkToFolder));
        ExportMuxer running(QDir(linkToFolder).filePath(QStringLiteral("running.mp4")));
        QStringList kept = fill();
        kept << QFileInfo(running.temporaryPath()).fileName();
        kept.sort();

        start.start(m_folder.path());
        EXPECT_EQ(entries(m_folder.path()), kept);
        EXPECT_EQ(QFile(m_elsewhere.filePath(QStringLiteral("target"))).size(), 8);
    }
}

} // namespace
} // namespace tavrin
