/*
 * Runs saving, shortening, folder making, name checking and size-limited reading against real
 * entries in temporary folders. Failures arrive as thrown errors, and most expected sentences are
 * compared word for word, so new wording in the tested code has to be matched here. The two tests
 * about refused links keep a second folder outside the first, take a snapshot of both, try each
 * refused entry and compare again. Their successful operations come after that comparison, because
 * they change the folders.
 */
#include "Support/AtomicFile.h"
#include "Support/Error.h"
#include "Support/FileNames.h"
#include "Support/InputFile.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tavrin;

TEST(AtomicFile, ReplacesWholeFileOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.json"));
    AtomicFile::write(path, "first");
    AtomicFile::write(path, "second, longer");
    EXPECT_EQ(AtomicFile::read(path), QByteArray("second, longer"));
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // break the match.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.json")});
}

// Names as long as the file system takes (255 bytes, in one- and multi-byte characters) are written and replaced
// whole: the temporary sibling's name is cut to fit rather than made longer than the name.
TEST(AtomicFile, WritesANameOfTheLongestLength)
{
    QTemporaryDir dir;
    // 251 letters and the four bytes of ".png" make 255. In the second name 125 letters of two
    // bytes make 250, and five digits bring it to 255, though it has only 130 characters: cutting
    // by characters instead of bytes would go wrong there.
    for (const QString& name : { QString(251, QLatin1Char('x')) + QStringLiteral(".png"),
             QString(125, QChar(0x00E9)) + QStringLiteral("12345") }) {
        ASSERT_EQ(name.toUtf8().size(), FileNames::maximumBytes);
        const QString path = dir.filePath(name);
        // The first write makes the file and the second replaces it, so both ways have to cope
        // with the longest name.
        AtomicFile::write(path, "first");
        AtomicFile::write(path, "second");
        EXPECT_EQ(AtomicFile::read(path), QByteArray("second"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { name });
        // Without this the next round's listing would hold two names.
        QFile::remove(path);
    }
}

TEST(AtomicFile, FailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.json"));
    AtomicFile::write(path, "precious");

    // A file-size limit makes the write fail part-way, as a full disk would (and works for root too).
    {
        const test::FileSizeLimit limit(4096);
        // If no limit were in force, the write of 65536 bytes would succeed and the next
        // expectation would fail for a reason unrelated to AtomicFile.
        ASSERT_TRUE(limit.holds());
        EXPECT_THROW(AtomicFile::write(path, QByteArray(64 * 1024, 'x')), FileError);
    }

    EXPECT_EQ(AtomicFile::read(path), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("project.json")})
        << "no temporary file is left behind";
}

TEST(AtomicFile, FailedWriteIntoMissingFolderThrowsWithName)
{
    QTemporaryDir dir;
    try {
        // The folder "missing" does not exist and is not made by the write. The message carries
        // only the last part of the path, so "missing/" must not appear in it.
        AtomicFile::write(dir.filePath(QStringLiteral("missing/cursor.json")), "x");
        ADD_FAILURE();
    } catch (const FileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Could not save \u201ccursor.json\u201d."));
    }
    // A missing file throws instead of reading as empty, so a caller can tell the two apart.
    EXPECT_THROW(AtomicFile::read(dir.filePath(QStringLiteral("nothing.json"))), FileError);
}

// What sits at the name decides: a regular file is replaced (keeping its permissions) and a missing one made;
// a link of any kind, a FIFO or a device is refused by both the write and the shortening, and it and whatever
// it leads to stay exactly as they were.
TEST(AtomicFile, NeverWritesOrShortensThroughALinkOrIntoWhatIsNoFile)
{
    // Opening a FIFO that has no other end can block for good, so a broken refusal would show up
    // as a hang rather than a failed expectation.
    const test::Watchdog watchdog(60);
    QTemporaryDir dir;
    QTemporaryDir outside;
    const auto in = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    const auto out = [&](const char* name) { return outside.filePath(QLatin1String(name)); };
    const QByteArray precious = "outside, and not ours to change";
    // The same bytes go to a link's target outside and to the regular file inside, which is
    // replaced at the end.
    for (const char* name : { "file", "regular" }) {
        QFile file(name == QLatin1String("file") ? out(name) : in(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(precious);
    }
    // This is mode 0640, checked again after the replacement. It differs from the 0600 usual for
    // temporary files and from the 0644 that the common umask 022 gives, so a mode that was not
    // carried over is noticed.
    ASSERT_TRUE(QFile::setPermissions(in("regular"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_EQ(::mkfifo(QFile::encodeName(out("fifo")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(in("fifo")).constData(), 0600), 0);
    test::makeStandInDevice(out("device"));
    const std::pair<const char*, QString> links[] = {
        { "to-file", out("file") },
        { "to-fifo", out("fifo") },
        { "to-device", out("device") },
        { "to-nothing", out("nothing") },
    };
    // A symbolic link can be made to a name that does not exist, so "to-nothing" dangles. Writing
    // through it would create "nothing" in the outside folder.
    for (const auto& [name, target] : links)
        ASSERT_TRUE(QFile::link(target, in(name)));
    // Both folders are joined in one list, so a file created or changed at the far end of a link
    // counts as a difference too.
    const auto snapshot = [&] { return test::folderState(dir.path()) + test::folderState(outside.path()); };

    struct Case {
        const char* name;
        const char* refusal; // empty: written
    };
    const Case cases[] = {
        { "to-file", "it is a symbolic link" },
        { "to-fifo", "it is a symbolic link" },
        { "to-device", "it is a symbolic link" },
        { "to-nothing", "it is a symbolic link" },
        { "fifo", "it is not a regular file" },
    };
    const QStringList before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the FIFO the whole sentence becomes: Could not save “fifo”: it is not a regular
        // file.
        const QString expected
            = QStringLiteral("\u201c%1\u201d: %2.").arg(QLatin1String(c.name), QLatin1String(c.refusal));
        // Both operations must refuse an entry for the same reason and differ only in the verb.
        // The lambdas refer to c, which is fine because they run within the same round of the
        // loop.
        for (const auto& [verb, act] : std::initializer_list<std::pair<QString, std::function<void()>>> {
                 { QStringLiteral("Could not save "), [&] { AtomicFile::write(in(c.name), "{}"); } },
                 { QStringLiteral("Could not shorten "), [&] { AtomicFile::truncate(in(c.name), 1); } } }) {
            try {
                act();
                // This records a failure without leaving the test, so the remaining operations and
                // entries are still tried.
                ADD_FAILURE() << "not refused";
            } catch (const FileError& error) {
                EXPECT_EQ(error.message(), verb + expected);
            }
        }
        // Here the reason comes back as a value instead of an exception. No reason in the table is
        // empty, so an absent refusal, turned into an empty string, cannot match.
        const std::optional<QString> refusal = AtomicFile::refusal(in(c.name));
        EXPECT_EQ(refusal.value_or(QString()), QLatin1String(c.refusal));
    }
    EXPECT_EQ(snapshot(), before) << "every link, its target and the FIFO are as they were";

    AtomicFile::write(in("regular"), "replaced");
    AtomicFile::write(in("new"), "made");
    EXPECT_EQ(InputFile::read(in("regular"), 64), QByteArray("replaced"));
    struct stat replaced { };
    ASSERT_EQ(::stat(QFile::encodeName(in("regular")).constData(), &replaced), 0);
    // The mask drops the file type bits and keeps the permissions along with the set-user,
    // set-group and sticky bits.
    EXPECT_EQ(replaced.st_mode & 07777, 0640u) << "the replacement keeps the file's permissions";
    EXPECT_EQ(InputFile::read(in("new"), 64), QByteArray("made"));
    // Keeps the first three bytes of "replaced".
    AtomicFile::truncate(in("regular"), 3);
    EXPECT_EQ(InputFile::read(in("regular"), 64), QByteArray("rep"));
    EXPECT_FALSE(AtomicFile::refusal(in("regular")).has_value());
    // A missing name is not a refusal, since a write would simply make the file.
    EXPECT_FALSE(AtomicFile::refusal(in("missing")).has_value());
}

// A folder to write inside is made when missing (with its missing parents) and taken as it is when it is a
// folder; a link (to a folder elsewhere, a file or nothing) or anything but a folder in its place is refused, and
// it and whatever it leads to stay exactly as they were.
TEST(AtomicFile, MakesFoldersButNeverTakesALinkOrWhatIsNoFolder)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const auto in = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    const auto out = [&](const char* name) { return outside.filePath(QLatin1String(name)); };
    // "to-folder" leads to a usable folder, yet it must be refused: being a link is reason enough,
    // whatever lies behind it.
    ASSERT_TRUE(QDir().mkpath(out("folder")));
    test::writeFile(out("file"), "outside");
    test::writeFile(in("file"), "inside");
    ASSERT_EQ(::mkfifo(QFile::encodeName(in("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(out("folder"), in("to-folder")));
    ASSERT_TRUE(QFile::link(out("file"), in("to-file")));
    ASSERT_TRUE(QFile::link(out("nothing"), in("to-nothing")));
    const auto snapshot = [&] { return test::folderState(dir.path()) + test::folderState(outside.path()); };
    const std::pair<const char*, const char*> cases[] = {
        { "to-folder", "it is a symbolic link" },
        { "to-file", "it is a symbolic link" },
        { "to-nothing", "it is a symbolic link" },
        { "fifo", "it is not a folder" },
        { "file", "it is not a folder" },
    };
    const QStringList before = snapshot();
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        try {
            AtomicFile::makeFolder(in(name));
            ADD_FAILURE() << "not refused";
        } catch (const FileError& error) {
            EXPECT_EQ(error.message(),
                QStringLiteral("Could not save into \u201c%1\u201d: %2.").arg(QLatin1String(name), QLatin1String(why)));
        }
    }
    EXPECT_EQ(snapshot(), before) << "every link, what it leads to, the FIFO and the file are as they were";

    // Neither level exists yet, so one call has to make both.
    AtomicFile::makeFolder(in("made/deeper"));
    EXPECT_TRUE(QFileInfo(in("made/deeper")).isDir());
    AtomicFile::makeFolder(in("made")); // there already
    EXPECT_TRUE(QFileInfo(in("made")).isDir());
}

TEST(FileNames, AcceptsOnlyPlainNamesInsideTheFolder)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    // "escape" leads to a real folder elsewhere and "dangling" to nothing, so the check has to
    // look at the entry itself and not just at the spelling of its name.
    QFile::link(outside.path(), dir.filePath(QStringLiteral("escape")));
    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling")));
    struct Case {
        QString name;
        bool accepted;
    };
    // "..hidden" is accepted because only the exact name ".." means the parent. The name with a
    // zero inside is built with its length, 3, to keep all of it; a system call would stop at the
    // zero and see "a".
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
            // None of the accepted names exists in the folder, so resolving must not require the
            // file to be there.
            EXPECT_EQ(FileNames::resolveInside(dir.path(), c.name), QDir(dir.path()).filePath(c.name));
        } else {
            EXPECT_THROW(FileNames::resolveInside(dir.path(), c.name), Error);
        }
    }
}

// Files read from a bundle or a settings folder may be anything under their name: only a regular file within
// its limit is read, and nothing else blocks (a FIFO without writer) or fills the memory (a link to /dev/zero).
TEST(InputFile, ReadsOnlyRegularFilesWithinTheirLimit)
{
    // The second argument is 4 GiB. The cast comes before the shift because 4 << 30 does not fit a
    // 32-bit int.
    const test::Watchdog watchdog(60, rlim_t(4) << 30);
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    {
        QFile file(path("record.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These are exactly eight bytes, so the limits 8 and 7 below lie on either side of the
        // size.
        file.write("{\"a\": 1}");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.json")).constData(), 0600), 0);
    QFile::link(QStringLiteral("/dev/zero"), path("zero.json"));
    QFile::link(path("fifo.json"), path("to-fifo.json"));
    QFile::link(path("record.json"), path("to-record.json"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.json"));

    struct Case {
        const char* name;
        qint64 limit;
        const char* result; // the bytes, or the error's sentence
    };
    // The limit is inclusive: eight bytes pass with 8 and fail with 7. Unlike AtomicFile, reading
    // follows a link to a regular file, and an error names the link rather than its target.
    const Case cases[] = {
        { "record.json", 8, "{\"a\": 1}" },
        { "to-record.json", 8, "{\"a\": 1}" },
        { "record.json", 7, "Could not read \u201crecord.json\u201d: it is larger than 7 bytes." },
        { "record.json", 0, "Could not read \u201crecord.json\u201d: it is larger than 0 bytes." },
        { "fifo.json", 1 << 20, "Could not read \u201cfifo.json\u201d: it is not a regular file." },
        { "to-fifo.json", 1 << 20, "Could not read \u201cto-fifo.json\u201d: it is not a regular file." },
        { "zero.json", InputFile::kEventLogBytes, "Could not read \u201czero.json\u201d: it is not a regular file." },
        { "folder.json", 1 << 20, "Could not read \u201cfolder.json\u201d: it is not a regular file." },
        { "missing.json", 1 << 20, "Could not read \u201cmissing.json\u201d." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString result;
        try {
            result = QString::fromUtf8(InputFile::read(path(c.name), c.limit));
            // Reached only once read has succeeded. If open threw, its message would replace the
            // bytes in result and the comparison below would fail.
            EXPECT_TRUE(InputFile::open(path(c.name), c.limit)->isReadable());
        } catch (const FileError& error) {
            result = error.message();
        }
        EXPECT_EQ(result, QString::fromUtf8(c.result));
    }
}
