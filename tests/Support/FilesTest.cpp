#include "Support/AtomicFile.h"
#include "Support/Error.h"
#include "Support/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace tavrin;

TEST(AtomicFile, ReplacesWholeFileOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.json"));
    AtomicFile::write(path, "first");
    AtomicFile::write(path, "second, longer");
    EXPECT_EQ(AtomicFile::read(path), QByteArray("second, longer"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.json")});
}

TEST(AtomicFile, FailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.json"));
    AtomicFile::write(path, "precious");

    // A file-size limit makes the write fail part-way, as a full disk would (and works for root too).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = previous;
    tight.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    EXPECT_THROW(AtomicFile::write(path, QByteArray(64 * 1024, 'x')), FileError);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(AtomicFile::read(path), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.json")})
        << "no temporary file is left behind";
}

TEST(AtomicFile, FailedWriteIntoMissingFolderThrowsWithName)
{
    QTemporaryDir dir;
    try {
        AtomicFile::write(dir.filePath(QStringLiteral("missing/cursor.json")), "x");
        ADD_FAILURE();
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Could not save \u201ccursor.json\u201d."));
    }
    EXPECT_THROW(AtomicFile::read(dir.filePath(QStringLiteral("nothing.json"))), FileError);
}

TEST(FileNames, AcceptsOnlyPlainNamesInsideTheFolder)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    QFile::link(outside.path(), dir.filePath(QStringLiteral("escape")));
    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling")));
    struct Case {
        QString name;
        bool accepted;
    };
    const Case cases[] = {
        {QStringLiteral("A.mov"), true},
        {QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F.png"), true},
        {QStringLiteral("..hidden"), true},
        {QStringLiteral(""), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("a/b"), false},
        {QString::fromUtf16(u"a\0b", 3), false},
        {QStringLiteral("escape"), false},
        {QStringLiteral("dangling"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.accepted) {
            EXPECT_EQ(FileNames::resolveInside(dir.path(), c.name), QDir(dir.path()).filePath(c.name));
        } else {
            EXPECT_THROW(FileNames::resolveInside(dir.path(), c.name), Error);
        }
    }
}
