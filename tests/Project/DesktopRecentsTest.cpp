#include "Project/DesktopRecents.h"
#include "TestSupport/GLibBookmarks.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/RecentlyUsedLists.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QString kOtherFile = QString::fromUtf8(kOtherProgramsFile);

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString serialized(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 0);
    return text;
}

// One entry of the list as a namespace-aware reader (the desktop's) sees it.
struct Entry {
    QDomElement element;
    QString type;
    std::map<QString, QString> counts; // application name -> count
};

// The entries of the list by the local file their URL names; fails the test when the file is not a well-formed
// XBEL list whose records are in the freedesktop namespaces.
std::map<QString, Entry> entries(const QString& list)
{
    static const QString bookmarks = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
    static const QString types = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
    QDomDocument document;
    QString error;
    EXPECT_TRUE(document.setContent(read(list), true, &error)) << error.toStdString();
    EXPECT_EQ(document.documentElement().localName(), QStringLiteral("xbel"));
    std::map<QString, Entry> found;
    for (QDomElement bookmark = document.documentElement().firstChildElement(QStringLiteral("bookmark"));
         !bookmark.isNull(); bookmark = bookmark.nextSiblingElement(QStringLiteral("bookmark"))) {
        const QUrl url = QUrl::fromEncoded(bookmark.attribute(QStringLiteral("href")).toUtf8(), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && url.isLocalFile()) << bookmark.attribute(QStringLiteral("href")).toStdString();
        Entry entry { bookmark, {}, {} };
        const QDomElement metadata = bookmark.firstChildElement(QStringLiteral("info")).firstChildElement();
        entry.type = metadata.elementsByTagNameNS(types, QStringLiteral("mime-type"))
                         .item(0)
                         .toElement()
                         .attribute(QStringLiteral("type"));
        const QDomNodeList applications = metadata.elementsByTagNameNS(bookmarks, QStringLiteral("application"));
        for (int i = 0; i < applications.size(); ++i) {
            const QDomElement application = applications.item(i).toElement();
            entry.counts[application.attribute(QStringLiteral("name"))]
                = application.attribute(QStringLiteral("count"));
        }
        found[url.toLocalFile()] = entry;
    }
    return found;
}

// The titles of the list's entries by their URL, as a reader that decodes the file by its declared encoding reads them.
std::map<QString, QString> declaredTitles(const QString& list)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(read(list), true));
    std::map<QString, QString> titles;
    for (QDomElement bookmark = document.documentElement().firstChildElement(QStringLiteral("bookmark"));
         !bookmark.isNull(); bookmark = bookmark.nextSiblingElement(QStringLiteral("bookmark")))
        titles[bookmark.attribute(QStringLiteral("href"))] = bookmark.firstChildElement(QStringLiteral("title")).text();
    return titles;
}

// The list as GLib reads it, by URL; fails the test when GLib refuses it.
std::map<QString, GLibBookmark> readByGLib(const QString& list)
{
    const GLibBookmarkList read = readWithGLib(list);
    EXPECT_EQ(read.error, QString()) << read.error.toStdString() << "\n" << fileBytes(list).toStdString();
    std::map<QString, GLibBookmark> found;
    for (const GLibBookmark& bookmark : read.bookmarks)
        found[bookmark.uri] = bookmark;
    return found;
}

} // namespace

// The list as another program left it, whatever its form, is read by GLib's own reader of it after Tavrin noted a
// project and after it cleared its entries: every other program's entry is there as it was (its text decoded by the
// encoding the file declared, and read the same by a reader that goes by the declaration), beside Tavrin's project
// until it is cleared.
TEST(DesktopRecents, GLibReadsTheListTavrinWrites)
{
    // GLib gives an application's command as it would run it: unquoted, the entry's URL in place of %u.
    const auto application = [](const char* name, const char* exec, const char* uri, unsigned count) {
        return GLibApplication { QString::fromUtf8(name),
            QString::fromUtf8(exec).replace(QLatin1String("%u"), QLatin1String(uri)), count };
    };
    const char* const notes = "file:///home/ada/Notes%20%26%20ideas.txt";
    const char* const recipe = "file:///home/zo%C3%AB/Cr%C3%A8me%20br%C3%BBl%C3%A9e.txt";
    // The notes entry of another program, written under the prefixes "bm" and "m".
    const char* const notesUnderBm = R"(
<bookmark href="file:///home/ada/Notes%20%26%20ideas.txt"
          added="2026-11-02T09:14:03Z" modified="2026-11-02T09:14:03Z" visited="2026-11-02T09:14:03Z">
<info><metadata owner="http://freedesktop.org"><m:mime-type type="text/plain"/><bm:applications>
<bm:application name="Notes" exec="'notes %u'" modified="2026-11-02T09:14:03Z" count="2"/>
</bm:applications></metadata></info></bookmark>
)";
    const struct {
        const char* name;
        QByteArray list; // @PROJECT@: the noted project's URL
        std::vector<GLibBookmark> others;
        unsigned uses; // Tavrin's count of the project after the note
    } cases[] = {
        { "another program's list", kOtherProgramsRecentlyUsed,
            { { QString::fromLatin1(notes), {}, QStringLiteral("text/plain"),
                { application("Notes", "notes %u", notes, 2) } } },
            1 },
        { "declared ISO-8859-1, accented text",
            QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<xbel version=\"1.0\"\n"
                       "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                       "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <bookmark href=\"")
                + recipe
                + "\" added=\"2026-03-01T10:00:00Z\" modified=\"2026-03-01T10:00:00Z\" "
                  "visited=\"2026-03-01T10:00:00Z\">\n"
                  "    <title>Cr\xe8me br\xfbl\xe9"
                  "e de Zo\xeb</title>\n"
                  "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>\n"
                  "      <bookmark:applications><bookmark:application name=\"\xc9"
                  "diteur\" exec=\"&apos;editeur %u&apos;\" modified=\"2026-03-01T10:00:00Z\" count=\"3\"/>"
                  "</bookmark:applications></metadata></info>\n"
                  "  </bookmark>\n"
                  "</xbel>\n",
            { { QString::fromLatin1(recipe), QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e de Zo\u00eb"),
                QStringLiteral("text/plain"), { application("\u00c9diteur", "editeur %u", recipe, 3) } } },
            1 },
        { "empty, without a version", "<xbel/>", {}, 1 },
        { "Tavrin's entry without a type, the type's namespace undeclared",
            R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
<bookmark href="@PROJECT@"><info><metadata owner="http://freedesktop.org"><bookmark:applications>
<bookmark:application name="Tavrin" exec="'tavrin %u'" count="7"/></bookmark:applications></metadata></info></bookmark></xbel>)",
            {}, 8 },
        { "the namespaces under other prefixes, Tavrin's entry among them",
            QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bm="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:m="http://www.freedesktop.org/standards/shared-mime-info">
)") + notesUnderBm + R"(<bookmark href="@PROJECT@"
          added="2026-11-02T09:14:03Z" modified="2026-11-02T09:14:03Z" visited="2026-11-02T09:14:03Z">
<info><metadata owner="http://freedesktop.org"><m:mime-type type="inode/x-tavrin-project"/><bm:applications>
<bm:application name="Tavrin" exec="'tavrin %u'" modified="2026-11-02T09:14:03Z" count="4"/>
</bm:applications></metadata></info></bookmark>
</xbel>)",
            { { QString::fromLatin1(notes), {}, QStringLiteral("text/plain"),
                { application("Notes", "notes %u", notes, 2) } } },
            5 },
        { "the bookmark and mime prefixes naming other namespaces",
            QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://example.org/2026/shelf" xmlns:mime="http://example.org/2026/kinds"
      xmlns:bm="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:m="http://www.freedesktop.org/standards/shared-mime-info">
)") + notesUnderBm + "</xbel>",
            { { QString::fromLatin1(notes), {}, QStringLiteral("text/plain"),
                { application("Notes", "notes %u", notes, 2) } } },
            1 },
        { "the mime prefix naming another namespace, the type's own undeclared",
            R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://example.org/2026/kinds">
<bookmark href="file:///home/ada/Notes%20%26%20ideas.txt"
          added="2026-11-02T09:14:03Z" modified="2026-11-02T09:14:03Z" visited="2026-11-02T09:14:03Z">
<info><metadata owner="http://freedesktop.org"><bookmark:applications>
<bookmark:application name="Notes" exec="'notes %u'" modified="2026-11-02T09:14:03Z" count="2"/>
</bookmark:applications></metadata></info></bookmark>
</xbel>)",
            { { QString::fromLatin1(notes), {}, {}, { application("Notes", "notes %u", notes, 2) } } }, 1 },
        // A declaration holds for its element and what it holds; GLib's reader keeps it for the rest of the file.
        { "an entry declaring the bookmark prefix again for another namespace",
            R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
<bookmark href="file:///home/ada/Notes%20%26%20ideas.txt"
          added="2026-11-02T09:14:03Z" modified="2026-11-02T09:14:03Z" visited="2026-11-02T09:14:03Z">
<info xmlns:bookmark="http://example.org/2026/shelf" xmlns:bm="http://www.freedesktop.org/standards/desktop-bookmarks">
<metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/><bm:applications>
<bm:application name="Notes" exec="'notes %u'" modified="2026-11-02T09:14:03Z" count="2"/>
</bm:applications></metadata></info></bookmark>
</xbel>)",
            { { QString::fromLatin1(notes), {}, QStringLiteral("text/plain"),
                { application("Notes", "notes %u", notes, 2) } } },
            1 },
        { "an entry declaring the mime prefix again, before Tavrin's entry without a type",
            R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
<bookmark href="file:///home/ada/Notes%20%26%20ideas.txt"
          added="2026-11-02T09:14:03Z" modified="2026-11-02T09:14:03Z" visited="2026-11-02T09:14:03Z">
<info><metadata owner="http://freedesktop.org" xmlns:mime="http://example.org/2026/kinds"
                xmlns:m="http://www.freedesktop.org/standards/shared-mime-info"><m:mime-type type="text/plain"/>
<bookmark:applications>
<bookmark:application name="Notes" exec="'notes %u'" modified="2026-11-02T09:14:03Z" count="2"/>
</bookmark:applications></metadata></info></bookmark>
<bookmark href="@PROJECT@"><info><metadata owner="http://freedesktop.org"><bookmark:applications>
<bookmark:application name="Tavrin" exec="'tavrin %u'" count="7"/></bookmark:applications></metadata></info></bookmark>
</xbel>)",
            { { QString::fromLatin1(notes), {}, QStringLiteral("text/plain"),
                { application("Notes", "notes %u", notes, 2) } } },
            8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
        const QString project = home.filePath(QStringLiteral("Demo.tavrin"));
        const QByteArray url = glibFileUri(project).toUtf8();
        writeFile(list, QByteArray(c.list).replace("@PROJECT@", url));
        std::map<QString, GLibBookmark> others;
        for (const GLibBookmark& other : c.others)
            others[other.uri] = other;

        ASSERT_TRUE(DesktopRecents(list).note(project));
        std::map<QString, GLibBookmark> expected = others;
        expected[QString::fromUtf8(url)] = { QString::fromUtf8(url), {}, QStringLiteral("inode/x-tavrin-project"),
            { application("Tavrin", "tavrin %u", url.constData(), c.uses) } };
        EXPECT_EQ(readByGLib(list), expected);
        const std::map<QString, QString> titles = declaredTitles(list);
        for (const auto& [uri, other] : others)
            EXPECT_EQ(titles.count(uri) ? titles.at(uri) : QStringLiteral("(none)"), other.title) << uri.toStdString();

        ASSERT_TRUE(DesktopRecents(list).forgetOwn());
        EXPECT_EQ(readByGLib(list), others);
    }
}

// Projects noted beside another program's entry: each gets an entry of its own, typed as a Tavrin project, whose URL
// names its path whatever characters that holds; noting one again counts a use more. The other program's entry is
// written back as it was. A file both programs used keeps the other's record beside Tavrin's. Clearing takes out
// Tavrin's records and the entries only Tavrin used; the other program's stay.
TEST(DesktopRecents, NotesAndClearsOnlyTavrinsPartOfTheSharedList)
{
    QTemporaryDir home;
    const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
    writeFile(list, kOtherProgramsRecentlyUsed);
    const QString others = serialized(entries(list).at(kOtherFile).element);
    const QString plain = home.filePath(QStringLiteral("Demo.tavrin"));
    const QString odd = home.filePath(QStringLiteral("Caf\u00e9 100% done #2 & <more>.tavrin"));
    const DesktopRecents recents(list);

    EXPECT_TRUE(recents.note(plain));
    EXPECT_TRUE(recents.note(odd));
    EXPECT_TRUE(recents.note(home.filePath(QStringLiteral("./Demo.tavrin")))); // the same project, again
    std::map<QString, Entry> found = entries(list);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(serialized(found.at(kOtherFile).element), others);
    for (const auto& [path, uses] :
        { std::pair { plain, QStringLiteral("2") }, std::pair { odd, QStringLiteral("1") } }) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(found.count(path), 1u);
        EXPECT_EQ(found.at(path).type, QStringLiteral("inode/x-tavrin-project"));
        EXPECT_EQ(found.at(path).counts, (std::map<QString, QString> { { QStringLiteral("Tavrin"), uses } }));
        EXPECT_FALSE(found.at(path).element.attribute(QStringLiteral("href")).contains(QLatin1Char(' ')));
        EXPECT_FALSE(found.at(path).element.attribute(QStringLiteral("added")).isEmpty());
    }

    EXPECT_TRUE(recents.note(kOtherFile));
    found = entries(list);
    EXPECT_EQ(found.at(kOtherFile).type, QStringLiteral("text/plain"));
    EXPECT_EQ(found.at(kOtherFile).counts,
        (std::map<QString, QString> {
            { QStringLiteral("Notes"), QStringLiteral("2") }, { QStringLiteral("Tavrin"), QStringLiteral("1") } }));

    EXPECT_TRUE(recents.forgetOwn());
    found = entries(list);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(
        found.at(kOtherFile).counts, (std::map<QString, QString> { { QStringLiteral("Notes"), QStringLiteral("2") } }));
    EXPECT_EQ(found.at(kOtherFile)
                  .element.firstChildElement(QStringLiteral("info"))
                  .firstChildElement()
                  .elementsByTagNameNS(
                      QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks"), QStringLiteral("group"))
                  .size(),
        1);

    // Nothing of Tavrin's left: clearing again writes nothing.
    const QByteArray cleared = read(list);
    EXPECT_TRUE(recents.forgetOwn());
    EXPECT_EQ(read(list), cleared);
}

// A project's entry is named by the URL GLib gives its path, so that a GTK program noting the same project finds
// Tavrin's entry rather than adding a second; an entry an earlier note or another program named with another encoding
// of the path is found as well, and takes GLib's URL.
TEST(DesktopRecents, EntriesAreNamedByGLibsURLOfTheirPath)
{
    const QString names[] = { QStringLiteral("two words"), QStringLiteral("100% done"), QStringLiteral("take #2"),
        QStringLiteral("why?"), QStringLiteral("[draft]"), QStringLiteral("cut;paste"), QStringLiteral("Tom & Jerry"),
        QStringLiteral("it's \"quoted\""), QStringLiteral("Zo\u00eb \u6771\u4eac"), QStringLiteral("line\nbreak"),
        QStringLiteral("tab\tand <angle> {brace} `tick` ^|\\"), QStringLiteral("plus+equals=comma,at@$!~*()") };
    // Every byte of the path escaped, in small letters: another way to name the same file.
    const auto everyByteEscaped = [](const QString& path) {
        QByteArray url = "file://";
        for (const char byte : path.toUtf8())
            url += byte == '/' ? QByteArray("/")
                               : '%' + QByteArray::number(static_cast<unsigned char>(byte), 16).rightJustified(2, '0');
        return url;
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir home;
        const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
        const QString project = home.filePath(name + QStringLiteral(".tavrin"));
        const QString uri = glibFileUri(project);
        ASSERT_FALSE(uri.isEmpty());

        ASSERT_TRUE(DesktopRecents(list).note(project));
        EXPECT_EQ(DesktopRecents::uriOf(project), uri);
        EXPECT_EQ(glibUris(list), QStringList { uri });
        ASSERT_TRUE(DesktopRecents(list).note(project));
        EXPECT_EQ(glibUris(list), QStringList { uri });

        for (const QByteArray& other : { QUrl::fromLocalFile(project).toEncoded(), everyByteEscaped(project) }) {
            SCOPED_TRACE(other.toStdString());
            writeFile(list,
                QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
<bookmark href="%1"><info><metadata owner="http://freedesktop.org"><bookmark:applications>
<bookmark:application name="Tavrin" exec="'tavrin %u'" count="3"/></bookmark:applications></metadata></info></bookmark></xbel>)")
                    .arg(QString::fromUtf8(other).toHtmlEscaped())
                    .toUtf8());
            ASSERT_TRUE(DesktopRecents(list).note(project));
            const GLibBookmarkList read = readWithGLib(list);
            EXPECT_EQ(read.error, QString());
            ASSERT_EQ(read.bookmarks.size(), 1u);
            EXPECT_EQ(read.bookmarks[0].uri, uri);
            ASSERT_EQ(read.bookmarks[0].applications.size(), 1u);
            EXPECT_EQ(read.bookmarks[0].applications[0].count, 4u);
        }
    }
}

// A renamed project's entry names its new path, keeping what other programs noted of it; an entry at the new path
// already is kept and the old one leaves. Entries of files that went to the Trash leave the list, whoever used them;
// nothing else changes.
TEST(DesktopRecents, MovedAndTrashedFilesLeaveNoEntryBehind)
{
    QTemporaryDir home;
    const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
    writeFile(list, kOtherProgramsRecentlyUsed);
    const QString before = home.filePath(QStringLiteral("Demo [1].tavrin"));
    const QString after = home.filePath(QStringLiteral("Talk; final.tavrin"));
    const QString other = home.filePath(QStringLiteral("Other.tavrin"));
    const DesktopRecents recents(list);
    ASSERT_TRUE(recents.note(before));
    ASSERT_TRUE(recents.note(kOtherFile));
    ASSERT_TRUE(recents.note(other));

    ASSERT_TRUE(recents.noteMoved(before, after));
    std::map<QString, GLibBookmark> glib = readByGLib(list);
    EXPECT_EQ(glib.count(glibFileUri(before)), 0u);
    ASSERT_EQ(glib.count(glibFileUri(after)), 1u);
    EXPECT_EQ(glib.at(glibFileUri(after)).applications.at(0).count, 2u);

    ASSERT_TRUE(recents.note(before));
    ASSERT_TRUE(recents.noteMoved(before, after));
    glib = readByGLib(list);
    EXPECT_EQ(glib.count(glibFileUri(before)), 0u);
    EXPECT_EQ(glib.at(glibFileUri(after)).applications.at(0).count, 3u);

    ASSERT_TRUE(recents.forget({ after, QString::fromUtf8(kOtherProgramsFile) }));
    EXPECT_EQ(glibUris(list), QStringList { glibFileUri(other) });
    const QByteArray left = read(list);
    EXPECT_TRUE(recents.forget({ after }));
    EXPECT_EQ(read(list), left);
}

// Use counts another program wrote oddly are mended, never wrapped past the largest.
TEST(DesktopRecents, OddUseCountsAreMended)
{
    const struct {
        const char* stored;
        const char* after;
    } cases[] = { { nullptr, "1" }, { "", "1" }, { "many", "1" }, { "-3", "1" }, { "7", "8" },
        { "2147483647", "2147483647" }, { "99999999999999999999", "1" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        QTemporaryDir home;
        const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
        const QString project = home.filePath(QStringLiteral("Demo.tavrin"));
        const QString count = c.stored ? QStringLiteral(" count=\"%1\"").arg(QLatin1String(c.stored)) : QString();
        writeFile(list,
            QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
<bookmark href="%1"><info><metadata owner="http://freedesktop.org"><bookmark:applications>
<bookmark:application name="Tavrin" exec="'tavrin %u'"%2/></bookmark:applications></metadata></info></bookmark></xbel>)")
                .arg(QString::fromUtf8(QUrl::fromLocalFile(project).toEncoded()), count)
                .toUtf8());
        ASSERT_TRUE(DesktopRecents(list).note(project));
        EXPECT_EQ(entries(list).at(project).counts.at(QStringLiteral("Tavrin")), QLatin1String(c.after));
    }
}

// A list that cannot be read as one (cut off, another kind of XML, not text, something that is not a plain file) is
// never made worse: noting and clearing leave it byte for byte as it was, and say so in the log.
TEST(DesktopRecents, ADamagedListIsLeftAsItIs)
{
    const QByteArray whole(kOtherProgramsRecentlyUsed);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "cut off", whole.left(whole.size() / 2) },
        { "another kind of XML", R"(<?xml version="1.0"?><html><body/></html>)" },
        { "not text", QByteArray("\x00\x01\xfe\xff<xbel", 9) },
        { "two roots", whole + "<xbel/>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
        writeFile(list, c.bytes);
        const LogRecorder log;
        EXPECT_FALSE(DesktopRecents(list).note(home.filePath(QStringLiteral("Demo.tavrin"))));
        EXPECT_FALSE(DesktopRecents(list).forgetOwn());
        EXPECT_EQ(read(list), c.bytes);
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("recently-used.xbel") });
        EXPECT_EQ(log.lines().filter(QStringLiteral("Left the recently used list")).size(), 2)
            << log.lines().join('\n').toStdString();
    }

    // A link in the list's place: neither it nor what it leads to changes.
    QTemporaryDir home;
    const QString target = home.filePath(QStringLiteral("elsewhere.xbel"));
    writeFile(target, kOtherProgramsRecentlyUsed);
    const QString list = home.filePath(QStringLiteral("recently-used.xbel"));
    ASSERT_TRUE(QFile::link(target, list));
    EXPECT_FALSE(DesktopRecents(list).note(home.filePath(QStringLiteral("Demo.tavrin"))));
    EXPECT_TRUE(QFileInfo(list).isSymLink());
    EXPECT_EQ(read(target), QByteArray(kOtherProgramsRecentlyUsed));
}

// On an account that has no data home yet, the first note makes it (owner-only) and a list only its owner reads;
// clearing where there is no list makes none.
TEST(DesktopRecents, AFreshAccountGetsAPrivateList)
{
    QTemporaryDir home;
    const QString dataHome = home.filePath(QStringLiteral(".local/share"));
    const QString list = dataHome + QStringLiteral("/recently-used.xbel");
    EXPECT_TRUE(DesktopRecents(list).forgetOwn());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local"))));

    const QString project = home.filePath(QStringLiteral("Demo.tavrin"));
    ASSERT_TRUE(DesktopRecents(list).note(project));
    EXPECT_EQ(entries(list).size(), 1u);
    EXPECT_EQ(entries(list).at(project).counts.at(QStringLiteral("Tavrin")), QStringLiteral("1"));
    const auto ownerOnly = [](const QString& path) { return QFileInfo(path).permissions() & 0x7077; };
    EXPECT_EQ(ownerOnly(list), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QString& folder : { home.filePath(QStringLiteral(".local")), dataHome })
        EXPECT_EQ(ownerOnly(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            << folder.toStdString();
}
