// The screenshot library sidebar's rules over a real library in a temporary folder: what the search keeps, the
// tab titles, the stored tab, the two ways of importing and the auto-clear note.
#include "ScreenshotWindow/ScreenshotSidebarModel.h"

#include "Screenshots/ScreenshotLibrary.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Tab = ScreenshotSidebarModel::Tab;

QByteArray picture(const char* format)
{
    QImage image(QSize(32, 24), QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    return encodedPicture(image, format);
}

// A library holding raw items of every source and of two file types, with names that only some searches meet.
class SearchWorld {
public:
    SearchWorld()
    {
        add("png", ImageSource::captured, "Screenshot");
        add("jpeg", ImageSource::imported, "Holiday png export");
        add("png", ImageSource::pasted, "Pasted image");
        add("jpeg", ImageSource::imported, "Caf\u00e9 terrace");
        add("jpeg", ImageSource::captured, "Screenshot");
        add("jpeg", ImageSource::pasted, "Cafe menu");
    }

    void add(const char* format, ImageSource source, const char* name)
    {
        const std::optional<ScreenshotItem> item
            = world.library().addRaw(picture(format), QString::fromLatin1(format), source, QString::fromUtf8(name));
        ASSERT_TRUE(item) << name;
    }

    // The names of what the search keeps, in list order (newest first).
    QStringList kept(ScreenshotSidebarModel& model) const
    {
        QStringList names;
        for (const ScreenshotItem& item : model.filteredRaw())
            names << item.name + QLatin1Char('/') + item.fileType;
        return names;
    }

    WorkspaceWorld world;
};

} // namespace

// The search trims spaces and tabs only, ignores case but not accents, and looks in the name, the file type and
// the source's title; the tab titles count the whole lists whatever it keeps.
TEST(ScreenshotSidebarModel, SearchKeepsWhatNameTypeOrSourceContains)
{
    SearchWorld search;
    ScreenshotSidebarModel model(search.world.library(), QString());
    const QStringList everything = search.kept(model);
    ASSERT_EQ(everything.size(), 6);

    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        { "   ", everything },
        { "\t \t", everything },
        { "PNG", { "Pasted image/PNG", "Holiday png export/JPG", "Screenshot/PNG" } },
        { " png\t", { "Pasted image/PNG", "Holiday png export/JPG", "Screenshot/PNG" } },
        { "png\n", {} }, // a line break is part of what is looked for
        { "pasted", { "Cafe menu/JPG", "Pasted image/PNG" } },
        { "Captured", { "Screenshot/JPG", "Screenshot/PNG" } },
        { "ort", { "Caf\u00e9 terrace/JPG", "Holiday png export/JPG" } }, // "Imported", and the name's "export"
        { "\u00e9", { "Caf\u00e9 terrace/JPG" } }, // no folding: "Cafe menu" stays out
        { "cafe", { "Cafe menu/JPG" } },
        { "nothing like it", {} },
    };
    for (const Case& c : cases) {
        model.setSearching(true);
        model.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(search.kept(model), c.expected) << "query \"" << c.query << "\"";
        EXPECT_EQ(model.tabTitle(Tab::raw), QStringLiteral("Raw 6")) << "query \"" << c.query << "\"";
        EXPECT_EQ(model.tabTitle(Tab::exports), QStringLiteral("Exports 0")) << "query \"" << c.query << "\"";
    }

    // Closing the search empties it, so nothing is filtered while the field is away.
    model.setQuery(QStringLiteral("pasted"));
    model.setSearching(false);
    EXPECT_EQ(model.query(), QString());
    EXPECT_EQ(search.kept(model), everything);
}

// The tab is written to the settings file at once and read by every later model; anything but "exports" reads
// as raw.
TEST(ScreenshotSidebarModel, TabOutlivesTheSidebar)
{
    WorkspaceWorld world;
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Tavrin.conf"));
    EXPECT_EQ(ScreenshotSidebarModel(world.library(), settings).tab(), Tab::raw) << "nothing stored yet";
    {
        ScreenshotSidebarModel first(world.library(), settings);
        first.setTab(Tab::exports);
    }
    EXPECT_EQ(QSettings(settings, QSettings::IniFormat).value(QLatin1String(ScreenshotSidebarModel::tabKey)),
        QStringLiteral("exports"));
    EXPECT_EQ(ScreenshotSidebarModel(world.library(), settings).tab(), Tab::exports);

    QSettings(settings, QSettings::IniFormat).setValue(QLatin1String(ScreenshotSidebarModel::tabKey), "grid");
    EXPECT_EQ(ScreenshotSidebarModel(world.library(), settings).tab(), Tab::raw);
}

// Chosen files show the Raw tab even when none could be read; dropped files only when one was added, and the
// tab reaches the settings file also when the sidebar went away before the drop's import ran.
TEST(ScreenshotSidebarModel, ImportsSwitchToRawAsTheirWayOfComingIn)
{
    WorkspaceWorld world;
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Tavrin.conf"));
    const QString unreadable = dir.filePath(QStringLiteral("notes.png"));
    const QString readable = dir.filePath(QStringLiteral("Shot.png"));
    {
        QFile notes(unreadable);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        QFile shot(readable);
        ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
        shot.write(picture("png"));
    }

    struct Case {
        const char* name;
        bool dropped;
        QString file;
        Tab expected;
        std::size_t added;
    };
    const Case cases[] = {
        { "chosen, unreadable", false, unreadable, Tab::raw, 0 },
        { "chosen, readable", false, readable, Tab::raw, 1 },
        { "dropped, unreadable", true, unreadable, Tab::exports, 0 },
        { "dropped, readable", true, readable, Tab::raw, 1 },
    };
    for (const Case& c : cases) {
        ScreenshotSidebarModel model(world.library(), settings);
        model.setTab(Tab::exports);
        const std::size_t before = world.library().raw().size();
        if (c.dropped)
            ScreenshotSidebarModel::importDropped(world.library(), settings, &model, { c.file });
        else
            model.importChosen({ c.file });
        EXPECT_EQ(model.tab(), c.expected) << c.name;
        EXPECT_EQ(world.library().raw().size(), before + c.added) << c.name;
    }

    ScreenshotSidebarModel(world.library(), settings).setTab(Tab::exports);
    ScreenshotSidebarModel::importDropped(world.library(), settings, nullptr, { readable });
    EXPECT_EQ(ScreenshotSidebarModel(world.library(), settings).tab(), Tab::raw) << "the sidebar had gone";
    EXPECT_EQ(world.library().raw().front().name, QStringLiteral("Shot"));
}

// The note under the switch: on, the rule; off, either that nothing goes or, above 1 GB, by how much and in orange.
TEST(ScreenshotSidebarModel, AutoClearNoteFollowsTheSwitchAndTheTotal)
{
    struct Case {
        bool autoClear;
        qint64 total;
        QString text;
        bool warning;
    };
    const Case cases[] = {
        { true, 0, QStringLiteral("Over 1 GB, the oldest raw screenshots go first. Projects are kept."), false },
        { true, 3'000'000'000, QStringLiteral("Over 1 GB, the oldest raw screenshots go first. Projects are kept."),
            false },
        { false, 1'000'000'000, QStringLiteral("Off. Nothing is removed until you clear it."), false },
        { false, 1'002'500'000,
            QStringLiteral("Off \u00b7 2.5 MB over. Turning it on clears the oldest raw screenshots now."), true },
        { false, 2'000'000'000,
            QStringLiteral("Off \u00b7 1 GB over. Turning it on clears the oldest raw screenshots now."), true },
    };
    for (const Case& c : cases) {
        const LibraryText::AutoClearNote note = ScreenshotSidebarModel::autoClearNote(c.autoClear, c.total);
        EXPECT_EQ(note.text, c.text) << c.total;
        EXPECT_EQ(note.warning, c.warning) << c.total;
    }
    EXPECT_TRUE(ScreenshotSidebarModel::autoClearNote(false, 1'000'000'001).warning) << "one byte over";
}
