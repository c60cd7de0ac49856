#include "LibraryFixture.h"
#include "Screenshots/CanvasStore.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "TestSupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr qint64 kMB = 1'000'000;

std::vector<int> itemNumbers(const std::vector<ScreenshotItem>& items)
{
    std::vector<int> numbers;
    for (const ScreenshotItem& item : items)
        numbers.push_back(item.id.toString(QUuid::WithoutBraces).right(12).toInt());
    return numbers;
}

std::set<QUuid> uuids(const std::vector<int>& numbers)
{
    std::set<QUuid> ids;
    for (const int n : numbers)
        ids.insert(uuid(n));
    return ids;
}

class LibraryClearingTest : public testing::Test {
protected:
    // Raw items 1, 2, ... of the given sizes, item 1 the oldest; their files hold one byte each.
    void writeItems(const std::vector<qint64>& sizes) const
    {
        std::vector<QJsonObject> records;
        for (size_t i = 0; i < sizes.size(); ++i)
            records.push_back(rawRecord(uuid(int(i) + 1), fileOf(int(i) + 1), 100.0 * double(i + 1), sizes[i]));
        m_folder.writeIndex(records);
    }

    void storeAutoClear(const QVariant& value) const
    {
        QSettings settings(m_folder.settingsFile(), QSettings::IniFormat);
        settings.setValue(QLatin1String(ScreenshotLibrary::autoClearKey), value);
    }

    LibraryFolder m_folder;
};

} // namespace

// With auto-clear on, the total of raw items and canvases above the limit removes raw items from the oldest on,
// each whole, skipping protected ones, until the excess is covered.
TEST_F(LibraryClearingTest, TheLimitRemovesTheOldestUnprotectedItems)
{
    struct Case {
        const char* name;
        std::vector<qint64> sizes; // item 1 (oldest) first
        std::vector<int> protectedItems;
        bool autoClear;
        std::vector<int> left; // newest first
        const char* logLine;
    };
    const Case cases[] = {
        { "exactly the limit", { 600 * kMB, 400 * kMB }, {}, true, { 2, 1 }, nullptr },
        { "one byte over takes the oldest, however large", { 600 * kMB, 400 * kMB - 1, 2 }, {}, true, { 3, 2 },
            "auto-clear removed 1 raw screenshots, 600000000 bytes" },
        { "the two oldest protected", { 300 * kMB, 300 * kMB, 300 * kMB, 100 * kMB + 1 }, { 1, 2 }, true, { 4, 2, 1 },
            "auto-clear removed 1 raw screenshots, 300000000 bytes" },
        { "an excess over two items", { 200 * kMB, 200 * kMB, 200 * kMB, 200 * kMB, 200 * kMB, 200 * kMB + 1 }, {},
            true, { 6, 5, 4, 3 }, "auto-clear removed 2 raw screenshots, 400000000 bytes" },
        { "every item protected", { 600 * kMB, 600 * kMB }, { 1, 2 }, true, { 2, 1 }, nullptr },
        { "auto-clear off", { 600 * kMB, 400 * kMB + 1 }, {}, false, { 2, 1 }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder.root()).removeRecursively();
        writeItems(c.sizes);
        storeAutoClear(c.autoClear);
        ScreenshotLibrary library(m_folder.root(), m_folder.settingsFile());
        ASSERT_EQ(library.raw().size(), c.sizes.size()); // reading applies no limit
        library.setProtectedItems(uuids(c.protectedItems));
        const LibraryLog log;
        library.enforceLimit();
        EXPECT_EQ(itemNumbers(library.raw()), c.left);
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("auto-clear")),
            c.logLine ? QStringList { QLatin1String(c.logLine) } : QStringList());
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const bool kept = std::find(c.left.begin(), c.left.end(), int(i) + 1) != c.left.end();
            EXPECT_EQ(QFileInfo::exists(m_folder.rawPath(fileOf(int(i) + 1))), kept) << i + 1;
        }
        EXPECT_EQ(itemNumbers(ScreenshotLibrary(m_folder.root()).raw()), c.left);
    }
}

// Switching auto-clear on applies the limit at once, also when it was on already; off leaves everything.
TEST_F(LibraryClearingTest, SwitchingAutoClearOnAppliesTheLimit)
{
    writeItems({ 500 * kMB, 500 * kMB, 500 * kMB });
    storeAutoClear(false);
    ScreenshotLibrary library(m_folder.root(), m_folder.settingsFile());
    EXPECT_FALSE(library.autoClear());
    library.enforceLimit();
    library.setAutoClear(false);
    EXPECT_EQ(itemNumbers(library.raw()), (std::vector<int> { 3, 2, 1 }));

    library.setAutoClear(true);
    EXPECT_EQ(itemNumbers(library.raw()), (std::vector<int> { 3, 2 }));
    EXPECT_TRUE(
        QSettings(m_folder.settingsFile(), QSettings::IniFormat).value(ScreenshotLibrary::autoClearKey).toBool());

    // On again, with more on disk than the list held: the limit runs again and the key is written again.
    writeItems({ 500 * kMB, 500 * kMB, 500 * kMB, 1 });
    library.reload();
    storeAutoClear(QStringLiteral("maybe"));
    library.setAutoClear(true);
    EXPECT_EQ(itemNumbers(library.raw()), (std::vector<int> { 4, 3 }));
    EXPECT_EQ(
        QSettings(m_folder.settingsFile(), QSettings::IniFormat).value(ScreenshotLibrary::autoClearKey).toString(),
        QStringLiteral("true"));
}

// The stored switch: on unless it reads as false. A library without a settings file starts on and never writes.
TEST_F(LibraryClearingTest, TheSwitchIsReadOnlyWithASettingsFile)
{
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        bool withSettings;
        bool on;
    };
    const Case cases[] = {
        { "absent", std::nullopt, true, true },
        { "false", QVariant(false), true, false },
        { "true", QVariant(true), true, true },
        { "\"maybe\"", QVariant(QStringLiteral("maybe")), true, true },
        { "0", QVariant(0), true, true },
        { "explicit root, the user's switch off", QVariant(false), false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_folder.settingsFile());
        if (c.stored)
            storeAutoClear(*c.stored);
        const QByteArray settingsBefore = fileBytes(m_folder.settingsFile());
        ScreenshotLibrary library(m_folder.root(), c.withSettings ? m_folder.settingsFile() : QString());
        EXPECT_EQ(library.autoClear(), c.on);
        EXPECT_EQ(fileBytes(m_folder.settingsFile()), settingsBefore);
        if (!c.withSettings) {
            library.setAutoClear(false);
            library.setAutoClear(true);
            EXPECT_EQ(fileBytes(m_folder.settingsFile()), settingsBefore);
        }
    }
}

// A settings file that is no regular file (a link elsewhere, to a device or a FIFO, a FIFO) is neither read, which
// for a FIFO would wait for ever, nor replaced when the switch changes: the switch starts on and changes in memory.
TEST_F(LibraryClearingTest, ASettingsFileThatIsNoRegularFileIsLeftAlone)
{
    QTemporaryDir outside;
    QTemporaryDir config;
    const QByteArray stored = "[General]\nscreenshots.autoClear=false\n";
    int index = 0;
    for (const CraftedFile& c : craftedSettingsFiles(outside.path(), stored)) {
        SCOPED_TRACE(c.name);
        const QString path = config.filePath(QStringLiteral("Tavrin%1.conf").arg(++index));
        c.craft(path);
        const QStringList before = folderState(config.path()) + folderState(outside.path());
        ScreenshotLibrary library(m_folder.root(), path);
        EXPECT_TRUE(library.autoClear());
        library.setAutoClear(false);
        EXPECT_FALSE(library.autoClear());
        EXPECT_EQ(folderState(config.path()) + folderState(outside.path()), before);
    }
}

// Canvases are never removed by the limit: above it on their own they take every unprotected raw item with
// them, but never the item being added, which comes back and stays on disk.
TEST_F(LibraryClearingTest, CanvasesAloneOverTheLimitLeaveTheNewItem)
{
    writeItems({ 10, 20, 30, 40 });
    ScreenshotLibrary library(m_folder.root(), m_folder.settingsFile());
    const ScreenshotCanvas unlisted = m_folder.saveCanvas(library, false);
    const ScreenshotCanvas listed = m_folder.saveCanvas(library, true);
    // A sparse file: its length counts, yet it takes no disk space.
    QFile big(library.canvasDirectory(unlisted.id) + QStringLiteral("/assets/big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(1'100'000'000));
    big.close();
    library.setProtectedItems({ uuid(2) });
    library.reload();
    ASSERT_EQ(library.raw().size(), 4u);
    ASSERT_GT(library.canvasBytes(), ScreenshotLibrary::limitBytes);

    const LibraryLog log;
    const std::optional<ScreenshotItem> added
        = library.addRaw(pngPicture(QSize(4, 3)), QStringLiteral("png"), ImageSource::captured);
    ASSERT_TRUE(added);
    EXPECT_TRUE(QFileInfo::exists(library.filePath(*added)));
    ASSERT_EQ(library.raw().size(), 2u);
    EXPECT_EQ(library.raw()[0], *added);
    EXPECT_EQ(library.raw()[1].id, uuid(2));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("auto-clear")),
        QStringList { QStringLiteral("auto-clear removed 3 raw screenshots, 80 bytes") });
    EXPECT_EQ(library.canvases().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(library.canvasDirectory(unlisted.id) + QStringLiteral("/assets/big.png")));
    EXPECT_TRUE(QFileInfo::exists(library.canvasDirectory(listed.id) + QStringLiteral("/canvas.json")));
    EXPECT_GT(library.canvasBytes(), ScreenshotLibrary::limitBytes);

    // A save over the limit takes nothing more: only protected and new items are left.
    library.noteSaved(listed);
    EXPECT_EQ(library.raw().size(), 1u); // the new item is no longer spared
    EXPECT_EQ(library.raw()[0].id, uuid(2));
}

// clearPreview counts exactly what clear then removes: raw items before canvases, protected ones and unlisted
// canvases never, the cutoff strict. Canvases keep their own pictures.
TEST_F(LibraryClearingTest, ClearRemovesWhatThePreviewCounted)
{
    struct Case {
        const char* name;
        bool raw;
        bool exports;
        std::optional<double> olderThan;
        int rawCount;
        qint64 rawBytes;
        std::vector<int> rawLeft;
        int exportCount;
        std::vector<const char*> canvasesLeft;
    };
    // Raw items: 1 (created 100, 10 bytes), 2 (200, 20, protected), 3 (300, 40), 4 (400, 80).
    // Listed canvases: "early" (modified 150), "at cutoff" (300), "open" (100, protected); "fresh" is unlisted.
    const Case cases[] = {
        { "raw, any age", true, false, std::nullopt, 3, 130, { 2 }, 0, { "at cutoff", "early", "open" } },
        { "canvases, any age", false, true, std::nullopt, 0, 0, { 4, 3, 2, 1 }, 2, { "open" } },
        { "both before 300", true, true, 300.0, 1, 10, { 4, 3, 2 }, 1, { "at cutoff", "open" } },
        { "both before 50", true, true, 50.0, 0, 0, { 4, 3, 2, 1 }, 0, { "at cutoff", "early", "open" } },
        { "neither", false, false, std::nullopt, 0, 0, { 4, 3, 2, 1 }, 0, { "at cutoff", "early", "open" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_folder.root()).removeRecursively();
        writeItems({ 10, 20, 40, 80 });
        ScreenshotLibrary library(m_folder.root());
        std::map<QUuid, QString> titles;
        const auto canvas = [&](const char* title, bool edited, double modified) {
            ScreenshotCanvas saved = m_folder.saveCanvas(library, edited, modified);
            saved.title = QLatin1String(title);
            CanvasStore::save(saved, library.canvasDirectory(saved.id));
            titles[saved.id] = QLatin1String(title);
            return saved;
        };
        canvas("early", true, 150);
        const ScreenshotCanvas atCutoff = canvas("at cutoff", true, 300);
        const ScreenshotCanvas open = canvas("open", true, 100);
        const ScreenshotCanvas fresh = canvas("fresh", false, 50);
        library.reload();
        library.setProtectedItems({ uuid(2) });
        library.setProtectedCanvas(open.id);
        const qint64 canvasBytesBefore = library.canvasBytes();

        const std::optional<ReferenceDate> cutoff
            = c.olderThan ? std::optional(ReferenceDate { *c.olderThan }) : std::nullopt;
        const ScreenshotLibrary::ClearPreview preview = library.clearPreview(c.raw, c.exports, cutoff);
        EXPECT_EQ(preview.rawCount, c.rawCount);
        EXPECT_EQ(preview.rawByteCount, c.rawBytes);
        EXPECT_EQ(preview.exportCount, c.exportCount);

        const qint64 freed = library.clear(c.raw, c.exports, cutoff);
        EXPECT_EQ(freed, preview.rawByteCount + preview.exportByteCount);
        EXPECT_EQ(library.canvasBytes(), canvasBytesBefore - preview.exportByteCount);
        EXPECT_EQ(itemNumbers(library.raw()), c.rawLeft);
        QStringList left;
        for (const CanvasEntry& entry : library.canvases())
            left.append(titles[entry.id]);
        QStringList expected;
        for (const char* title : c.canvasesLeft)
            expected.append(QLatin1String(title));
        EXPECT_EQ(left, expected);

        // Every canvas left, the unlisted one too, still opens with every picture it holds.
        for (const QUuid& id : { atCutoff.id, open.id, fresh.id }) {
            if (!QFileInfo::exists(library.canvasDirectory(id)))
                continue;
            const ScreenshotCanvas read = CanvasStore::load(library.canvasDirectory(id), id);
            for (const CanvasImage& image : read.images)
                EXPECT_TRUE(QFileInfo::exists(library.canvasDirectory(id) + QStringLiteral("/assets/") + image.asset));
        }
        EXPECT_TRUE(QFileInfo::exists(library.canvasDirectory(fresh.id) + QStringLiteral("/canvas.json")));
        EXPECT_TRUE(QFileInfo::exists(library.canvasDirectory(open.id) + QStringLiteral("/canvas.json")));
        EXPECT_EQ(ScreenshotLibrary(m_folder.root()).raw(), library.raw());
    }
}
