// The screenshots window's toolbar on a real workspace in a temporary folder: the canvas's name and its menu
// (rename, duplicate, show in file manager) and when the ways out of the editor can be used.
#include "EditorWorld.h"

#include "Controls/ApplicationLook.h"
#include "Controls/DocumentTitle.h"
#include "Controls/Icons.h"
#include "ScreenshotWindow/CanvasActions.h"
#include "ScreenshotWindow/ScreenshotOutput.h"
#include "ScreenshotWindow/ScreenshotToolbar.h"
#include "Screenshots/CanvasStore.h"
#include "Support/AtomicFile.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateSessionBus.h"
#include "TestSupport/ServedFileManager.h"
#include "TestSupport/SymbolGap.h"
#include "TestSupport/Waiting.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The toolbar over an editor of the world's open canvas, with the prompter's answers the test's.
class ToolbarWorld {
public:
    ToolbarWorld()
        : output(*world.model, *world.preferences)
        , bar(world.model.get(), &output, {})
    {
    }

    // The item of the name's menu with that text; none when the menu has no such item.
    QAction* menuItem(const QString& text) const
    {
        for (QAction* action : bar.title()->menu()->actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }
    void trigger(const QString& text) const
    {
        if (QAction* action = menuItem(text))
            action->trigger();
    }
    const ScreenshotCanvas& canvas() const { return world.workspace->canvas(); }
    void setTitle(const std::optional<QString>& title)
    {
        ScreenshotCanvas canvas = this->canvas();
        canvas.title = title;
        world.workspace->setCanvas(canvas);
    }
    QString canvasesFolder() const { return QDir(world.base.root()).filePath(QStringLiteral("canvases")); }
    // Everything in the canvases folder, hidden entries included.
    QStringList canvasFolders() const
    {
        return QDir(canvasesFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    bool iconsInstalled = (Icons::install(), true);
    RecordingPrompter prompter;
    EditorWorld world;
    ScreenshotOutput output;
    ScreenshotToolbar bar;
};

// Every file below folder by its path relative to it, with its bytes.
std::map<QString, QByteArray> filesIn(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

} // namespace

// The name shown is the canvas's; Rename… asks with it and stores a new name without the white space around it,
// while Cancel, a blank name or the shown name again (also the date name of a canvas without a title) store nothing.
TEST(ScreenshotToolbar, RenameTrimsAndStoresOnlyANewName)
{
    struct Case {
        const char* name;
        std::optional<QString> title; // the canvas's title before
        std::optional<QString> answer; // none: Cancel
        bool stores;
        QString stored;
    };
    const Case cases[] = {
        { "trimmed", QStringLiteral("Plan"), QStringLiteral("  Launch notes \n\t"), true,
            QStringLiteral("Launch notes") },
        { "untitled, renamed", std::nullopt, QStringLiteral("Receipt"), true, QStringLiteral("Receipt") },
        { "the shown name", QStringLiteral("Plan"), QStringLiteral("Plan"), false, {} },
        { "the shown name with spaces", QStringLiteral("Plan"), QStringLiteral(" Plan  "), false, {} },
        { "the date name of an untitled canvas", std::nullopt, QString(), false, {} },
        { "blank", QStringLiteral("Plan"), QStringLiteral(" \n "), false, {} },
        { "cancelled", QStringLiteral("Plan"), std::nullopt, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarWorld toolbar;
        toolbar.world.addImage(QStringLiteral("one"));
        toolbar.setTitle(c.title);
        const QString shown = toolbar.canvas().name();
        EXPECT_EQ(toolbar.bar.title()->name(), shown);
        toolbar.prompter.text = c.answer && c.answer->isEmpty() ? std::optional<QString>(shown) : c.answer;
        const ScreenshotCanvas before = toolbar.canvas();
        const int saves = toolbar.world.base.saveTimer().starts;

        toolbar.trigger(QStringLiteral("Rename…"));
        ASSERT_EQ(toolbar.prompter.prompts.size(), 1u);
        EXPECT_EQ(toolbar.prompter.prompts[0].title, QStringLiteral("Rename screenshot"));
        EXPECT_EQ(toolbar.prompter.prompts[0].initial, shown);
        if (c.stores) {
            EXPECT_EQ(toolbar.canvas().title, c.stored);
            EXPECT_EQ(toolbar.bar.title()->name(), c.stored);
            EXPECT_TRUE(toolbar.canvas().isEdited);
            EXPECT_GT(toolbar.world.base.saveTimer().starts, saves) << "the renamed canvas is saved";
        } else {
            EXPECT_TRUE(toolbar.canvas() == before);
            EXPECT_EQ(toolbar.world.base.saveTimer().starts, saves);
            EXPECT_EQ(toolbar.bar.title()->name(), shown);
        }
    }
}

// Duplicate opens a copy named after the shown name with " copy" (again for a copy of a copy, and after the date
// name of a canvas without a title), created when it was made; the canvas it came from stays as it was.
TEST(ScreenshotToolbar, DuplicateNamesTheCopyAfterTheShownName)
{
    struct Case {
        const char* name;
        std::optional<QString> title;
    };
    const Case cases[] = { { "titled", QStringLiteral("Plan") }, { "untitled", std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolbarWorld toolbar;
        toolbar.world.addImage(QStringLiteral("one"));
        ScreenshotCanvas first = toolbar.canvas();
        first.title = c.title;
        first.created = ReferenceDate { 700'000'000 }; // March 2023
        first.isEdited = true;
        toolbar.world.workspace->setCanvas(first);
        first = toolbar.canvas();

        std::vector<QString> names { first.name() };
        std::vector<QUuid> ids { first.id };
        for (int copies = 1; copies <= 2; ++copies) {
            const ReferenceDate before = ReferenceDate::now();
            toolbar.trigger(QStringLiteral("Duplicate"));
            const ScreenshotCanvas& copy = toolbar.canvas();
            ASSERT_NE(copy.id, ids.back()) << "the copy is the open canvas";
            EXPECT_EQ(copy.name(), names.back() + QStringLiteral(" copy"));
            EXPECT_EQ(toolbar.bar.title()->name(), copy.name());
            EXPECT_GE(copy.created.seconds, std::floor(before.seconds));
            EXPECT_GE(copy.modified.seconds, copy.created.seconds);
            names.push_back(copy.name());
            ids.push_back(copy.id);
        }
        EXPECT_EQ(names.back(), first.name() + QStringLiteral(" copy copy"));
        EXPECT_TRUE(toolbar.prompter.alerts.empty());
        const ScreenshotCanvas kept = CanvasStore::load(toolbar.world.library->canvasDirectory(first.id), first.id);
        EXPECT_EQ(kept.title, first.title);
        EXPECT_EQ(kept.created.seconds, first.created.seconds);
        EXPECT_EQ(toolbar.world.library->canvases().size(), 3u);
    }
}

// The copy's folder holds the same pictures, preview and everything the canvas had, with only canvas.json its own;
// the copy keeps the images, annotations and look; nothing is left beside the canvas folders.
TEST(ScreenshotToolbar, DuplicateCopiesTheWholeFolder)
{
    ToolbarWorld toolbar;
    toolbar.world.addImage(QStringLiteral("one"), { 320, 200 });
    toolbar.world.addImage(QStringLiteral("two"), { 90, 160 });
    toolbar.world.addAnnotation(shape());
    toolbar.setTitle(QStringLiteral("Plan"));
    const ScreenshotCanvas first = toolbar.canvas();
    const QString firstFolder = toolbar.world.library->canvasDirectory(first.id);
    ASSERT_FALSE(toolbar.world.workspace->saveNow());
    QImage preview(64, 40, QImage::Format_ARGB32);
    preview.fill(QColor(200, 40, 40));
    ASSERT_TRUE(preview.save(QDir(firstFolder).filePath(QLatin1String(CanvasStore::previewName))));
    std::map<QString, QByteArray> expected = filesIn(firstFolder);
    ASSERT_EQ(expected.size(), 4u) << "canvas.json, two pictures and the preview";

    const std::optional<QUuid> id = CanvasActions::duplicate(*toolbar.world.model);
    ASSERT_TRUE(id);
    EXPECT_EQ(toolbar.canvas().id, *id);
    const QString copyFolder = toolbar.world.library->canvasDirectory(*id);
    std::map<QString, QByteArray> copied = filesIn(copyFolder);
    const QString document = QLatin1String(CanvasStore::documentName);
    ASSERT_TRUE(copied.count(document));
    const ScreenshotCanvas copy = CanvasStore::load(copyFolder, *id);
    EXPECT_EQ(copy.title, QStringLiteral("Plan copy"));
    // Both read back from their folders, so both went through canvas.json once.
    ScreenshotCanvas expectedCopy = CanvasStore::load(firstFolder, first.id);
    expectedCopy.id = copy.id;
    expectedCopy.title = copy.title;
    expectedCopy.created = copy.created;
    expectedCopy.modified = copy.modified;
    EXPECT_TRUE(copy == expectedCopy) << "everything else is the first canvas's";
    EXPECT_EQ(copy.images.size(), 2u);
    EXPECT_EQ(copy.annotations.size(), 1u);
    copied.erase(document);
    expected.erase(document);
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(filesIn(firstFolder).size(), 4u) << "the first canvas's folder keeps its files";
    QStringList folders { QDir(firstFolder).dirName(), QDir(copyFolder).dirName() };
    folders.sort();
    EXPECT_EQ(toolbar.canvasFolders(), folders);
}

// A copy that fails part-way (here a file-size limit, as a full disk would) shows the one alert and leaves no
// folder, hidden or not; the canvas stays open and the library lists what it listed.
TEST(ScreenshotToolbar, AFailedDuplicateLeavesNoFolder)
{
    ToolbarWorld toolbar;
    toolbar.world.addImage(QStringLiteral("one"), { 600, 400 });
    toolbar.setTitle(QStringLiteral("Plan"));
    ASSERT_FALSE(toolbar.world.workspace->saveNow());
    const QStringList folders = toolbar.canvasFolders();
    const QUuid open = toolbar.canvas().id;
    const size_t listed = toolbar.world.library->canvases().size();

    std::optional<QUuid> id;
    {
        const FileSizeLimit limit(256);
        ASSERT_TRUE(limit.holds());
        id = CanvasActions::duplicate(*toolbar.world.model);
    }

    EXPECT_FALSE(id);
    ASSERT_EQ(toolbar.prompter.alerts.size(), 1u);
    EXPECT_EQ(toolbar.prompter.alerts[0].text, QStringLiteral("The image could not be made."));
    EXPECT_EQ(toolbar.canvasFolders(), folders);
    EXPECT_EQ(toolbar.canvas().id, open);
    EXPECT_EQ(toolbar.canvas().title, QStringLiteral("Plan"));
    EXPECT_EQ(toolbar.world.library->canvases().size(), listed);
}

// Copy and Close and Export, with its Ctrl+Shift+E, are off on a canvas that shows no picture: an empty one, or one
// whose pictures are all hidden.
TEST(ScreenshotToolbar, TheWaysOutNeedAVisiblePicture)
{
    ToolbarWorld toolbar;
    const auto enabled = [&] {
        const bool copy = toolbar.bar.copyAndCloseAction()->isEnabled();
        EXPECT_EQ(toolbar.bar.exportAction()->isEnabled(), copy);
        return copy;
    };
    EXPECT_FALSE(enabled()) << "empty";
    const QUuid one = toolbar.world.addImage(QStringLiteral("one"));
    EXPECT_TRUE(enabled()) << "one picture";
    toolbar.world.model->updateImage(one, [](CanvasImage& image) { image.isHidden = true; });
    EXPECT_FALSE(enabled()) << "its picture hidden";
    toolbar.world.addAnnotation(shape());
    EXPECT_FALSE(enabled()) << "an annotation is no picture";
    const QUuid two = toolbar.world.addImage(QStringLiteral("two"));
    EXPECT_TRUE(enabled()) << "a second picture, shown";
    toolbar.world.model->updateImage(two, [](CanvasImage& image) { image.isHidden = true; });
    EXPECT_FALSE(enabled()) << "both hidden";

    EXPECT_EQ(toolbar.bar.exportAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    EXPECT_EQ(toolbar.bar.copyAndCloseAction()->shortcut(), QKeySequence()) << "Ctrl+C is the window's command";
    EXPECT_EQ(toolbar.bar.copyAndCloseAction()->toolTip(),
        QStringLiteral("Copy the finished image and close the editor (Ctrl+C with nothing selected)"));
    EXPECT_EQ(toolbar.bar.exportAction()->toolTip(),
        QStringLiteral("Save the finished image as PNG or JPEG (Ctrl+Shift+E). Ctrl+S saves a PNG without asking."));
}

// Show in File Manager saves the canvas and asks the desktop's file manager over D-Bus to show its folder. A process
// connects to its session bus once, so the toolbar runs in a child whose session bus is the test's own.
TEST(ScreenshotToolbar, ShowInFileManagerSendsShowItemsWithTheCanvasFolder)
{
    const PrivateSessionBus bus;
    expectChildPasses(bus, QStringLiteral("ScreenshotToolbar.DISABLED_ShowInFileManagerChild"));
}

TEST(ScreenshotToolbar, DISABLED_ShowInFileManagerChild)
{
    if (!isChildTest(QStringLiteral("ScreenshotToolbar.DISABLED_ShowInFileManagerChild")))
        GTEST_SKIP() << "runs only as the child of ShowInFileManagerSendsShowItemsWithTheCanvasFolder";
    ServedFileManager served(false);
    ASSERT_TRUE(served.registered);
    ToolbarWorld toolbar;
    toolbar.world.addImage(QStringLiteral("one"));
    toolbar.setTitle(QStringLiteral("Shown"));
    const QString folder = toolbar.world.library->canvasDirectory(toolbar.canvas().id);

    toolbar.trigger(QStringLiteral("Show in File Manager"));
    ASSERT_TRUE(waitTurningEvents([&] { return !served.manager.shown().empty(); }));
    EXPECT_EQ(served.manager.shown().front(), QStringList { QUrl::fromLocalFile(folder).toString() });
    const ScreenshotCanvas saved = CanvasStore::load(folder, toolbar.canvas().id);
    EXPECT_EQ(saved.title, QStringLiteral("Shown")) << "saved before it is shown";
}

// "Copy and Close" and "Export" show their symbols with the gap Tavrin's buttons leave between an icon and its
// text, under the application's look: the last column of the symbol's ink (what changes when the symbol is taken
// away) and the first of the words' ink stand Metrics::tightSpacing apart, at least.
TEST(ScreenshotToolbar, EachButtonsSymbolStandsApartFromItsWord)
{
    applyApplicationLook();
    ToolbarWorld toolbar;
    toolbar.world.addImage(QStringLiteral("Shot"));
    toolbar.world.settle();
    toolbar.bar.resize(900, toolbar.bar.sizeHint().height());
    keepGrab(toolbar.bar.grab().toImage(), QStringLiteral("screenshots-toolbar.png"));
    for (const char* name : { "copyAndCloseButton", "exportButton" }) {
        SCOPED_TRACE(name);
        auto* button = toolbar.bar.findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        button->adjustSize();
        keepGrab(button->grab().toImage(), QStringLiteral("screenshots-%1.png").arg(QLatin1String(name)));
        QAction* action = button->defaultAction();
        EXPECT_GE(symbolGap(button, [action](const QIcon& icon) { action->setIcon(icon); }), Metrics::tightSpacing);
    }
}
