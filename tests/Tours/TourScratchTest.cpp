#include "Tours/TourScratch.h"

#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The scratch folder goes with its marker only: a folder without it, and a link put in the folder's place (even to
// a marked folder), are left as they are; a marked folder goes with everything in it.
TEST(TourScratch, IsRemovedOnlyWithItsMarkerAndNeverThroughALink)
{
    QTemporaryDir base;
    QString made;
    {
        const TourScratch scratch(QStringLiteral("tavrin-screenshots-"));
        made = scratch.path();
        EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QLatin1String("tavrin-screenshots-")));
        EXPECT_EQ(QFileInfo(made).fileName().size(), 19 + 36);
        EXPECT_TRUE(QFileInfo(QDir(made).filePath(QLatin1String(TourScratch::marker))).isFile());
        test::writeFile(QDir(made).filePath(QStringLiteral("Support/Autosave/record.json")), "{}");
    }
    EXPECT_FALSE(QFileInfo::exists(made)) << "a marked scratch folder is removed with its contents";

    const QString unmarked = base.filePath(QStringLiteral("unmarked"));
    test::writeFile(QDir(unmarked).filePath(QStringLiteral("keep.txt")), "mine");
    EXPECT_FALSE(TourScratch::removeMarked(unmarked));
    EXPECT_EQ(test::readFile(QDir(unmarked).filePath(QStringLiteral("keep.txt"))), QByteArray("mine"));

    const QString marked = base.filePath(QStringLiteral("marked"));
    test::writeFile(QDir(marked).filePath(QLatin1String(TourScratch::marker)), "");
    test::writeFile(QDir(marked).filePath(QStringLiteral("keep.txt")), "mine");
    const QString link = base.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(marked, link));
    EXPECT_FALSE(TourScratch::removeMarked(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::readFile(QDir(marked).filePath(QStringLiteral("keep.txt"))), QByteArray("mine"));

    // A marker that is a link does not count either.
    const QString linkedMarker = base.filePath(QStringLiteral("linked-marker"));
    ASSERT_TRUE(QDir().mkpath(linkedMarker));
    ASSERT_TRUE(QFile::link(QDir(marked).filePath(QLatin1String(TourScratch::marker)),
        QDir(linkedMarker).filePath(QLatin1String(TourScratch::marker))));
    EXPECT_FALSE(TourScratch::removeMarked(linkedMarker));
    EXPECT_TRUE(QFileInfo(linkedMarker).isDir());

    EXPECT_TRUE(TourScratch::removeMarked(marked));
    EXPECT_FALSE(QFileInfo::exists(marked));
}

} // namespace
} // namespace tavrin
