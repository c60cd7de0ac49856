#include "Export/PartialFile.h"

#include "Export/ExportMuxer.h"
#include "Export/GifEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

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

// A destination name near the system's limit of 255 bytes still gets a partial file, whoever writes it: the name in
// the partial file's is cut short (never inside a character) so that the whole stays within the limit.
TEST_F(PartialFileTest, ALongDestinationNameKeepsThePartialNameWithinTheLimit)
{
    const struct {
        const char* name;
        QString stem;
    } names[] = {
        { "237 bytes", QString(233, QLatin1Char('a')) },
        { "248 bytes", QString(244, QLatin1Char('b')) },
        { "251 bytes", QString(247, QLatin1Char('c')) },
        { "two-byte letters", QString(122, QChar(0x00E9)) },
        { "three-byte letters", QString(82, QChar(0x65E5)) },
        { "four-byte letters", QString::fromUcs4(std::u32string(61, U'\U0001F600').c_str()) + QStringLiteral("ab") },
    };
    const struct {
        const char* name;
        const char* suffix;
        std::function<QString(const QString& destination)> start;
    } writers[] = {
        { "MP4", ".mp4", [](const QString& destination) { return ExportMuxer(destination).temporaryPath(); } },
        { "GIF", ".gif",
            [](const QString& destination) {
                ColorPalette palette;
                palette.colors.resize(2);
                GifEncoder encoder(destination, QSize(4, 4), palette);
                QString partial;
                for (const QString& name : entries(QFileInfo(destination).path())) {
                    if (PartialFile::isPartialName(name))
                        partial = QFileInfo(destination).dir().filePath(name);
                }
                return partial;
            } },
    };
    for (const auto& writer : writers) {
        for (const auto& name : names) {
            SCOPED_TRACE(std::string(writer.name) + ", " + name.name);
            const QString destination = m_folder.filePath(name.stem + QLatin1String(writer.suffix));
            ASSERT_LE(QFile::encodeName(QFileInfo(destination).fileName()).size(), 255);
            QString partial;
            ASSERT_NO_THROW(partial = writer.start(destination));
            ASSERT_FALSE(partial.isEmpty());
            const QString fileName = QFileInfo(partial).fileName();
            EXPECT_LE(QFile::encodeName(fileName).size(), 255);
            EXPECT_TRUE(PartialFile::isPartialName(fileName)) << fileName.toStdString();
            EXPECT_TRUE(fileName.startsWith(QLatin1Char('.') + name.stem.left(40)));
            EXPECT_FALSE(fileName.contains(QChar::ReplacementCharacter));
            EXPECT_EQ(QString::fromUtf8(QFile::encodeName(fileName)), fileName) << "whole characters only";
        }
    }
}

// A finished file moved into place under a made-up name never replaces a file there: it takes the next free
// numbered name, counting on from a numbered one and fitted within 255 bytes. A destination the user chose is
// replaced.
TEST_F(PartialFileTest, AFinishedFileReplacesOnlyWhereTheUserChose)
{
    const QString longStem(251, QLatin1Char('L'));
    const struct {
        const char* name;
        QString destination;
        QStringList existing;
        bool replaces;
        QString placed;
    } cases[] = {
        { "free", QStringLiteral("Demo.mp4"), {}, false, QStringLiteral("Demo.mp4") },
        { "taken", QStringLiteral("Demo.mp4"), { QStringLiteral("Demo.mp4") }, false, QStringLiteral("Demo (2).mp4") },
        { "taken twice", QStringLiteral("Demo.mp4"), { QStringLiteral("Demo.mp4"), QStringLiteral("Demo (2).mp4") },
            false, QStringLiteral("Demo (3).mp4") },
        { "a numbered name taken", QStringLiteral("Demo (2).mp4"),
            { QStringLiteral("Demo.mp4"), QStringLiteral("Demo (2).mp4") }, false, QStringLiteral("Demo (3).mp4") },
        { "a long name taken", longStem + QStringLiteral(".gif"), { longStem + QStringLiteral(".gif") }, false,
            QString(247, QLatin1Char('L')) + QStringLiteral(" (2).gif") },
        { "chosen by the user", QStringLiteral("Demo.mp4"), { QStringLiteral("Demo.mp4") }, true,
            QStringLiteral("Demo.mp4") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        for (const QString& name : c.existing)
            writeFile(folder.filePath(name), "earlier");
        const QString destination = folder.filePath(c.destination);
        const QString partial = PartialFile::create(destination, nullptr);
        ASSERT_FALSE(partial.isEmpty());
        writeFile(partial, "finished");
        QString reason;
        const QString placed = PartialFile::moveIntoPlace(partial, destination, c.replaces, &reason);
        PartialFile::release(partial);
        EXPECT_EQ(placed, folder.filePath(c.placed)) << reason.toStdString();
        EXPECT_EQ(QFile(placed).size(), 8) << "the finished file";
        for (const QString& name : c.existing) {
            if (name != c.placed) {
                EXPECT_EQ(QFile(folder.filePath(name)).size(), 7) << name.toStdString() << " stays as it was";
            }
        }
        EXPECT_FALSE(QFileInfo::exists(partial));
        EXPECT_EQ(entries(folder.path()).size(), c.existing.size() + (c.existing.contains(c.placed) ? 0 : 1));
    }
}

} // namespace
} // namespace tavrin
