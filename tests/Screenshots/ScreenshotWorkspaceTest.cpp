#include "Screenshots/ScreenshotWorkspace.h"

#include "Render/ImageFileLimits.h"
#include "Screenshots/CanvasStore.h"
#include "Support/BackgroundWork.h"
#include "Support/Error.h"
#include "Support/PendingPictureFiles.h"
#include "TestSupport/Printers.h"
#include "TestSupport/SignalCount.h"
#include "TestSupport/LogRecorder.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QByteArray idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
}

// The open canvas changed as a user would change it.
ScreenshotCanvas titled(ScreenshotCanvas canvas, const QString& title)
{
    canvas.title = title;
    return canvas;
}

QString savedTitle(const QByteArray& document)
{
    return QJsonDocument::fromJson(document).object().value(QStringLiteral("title")).toString();
}

} // namespace

// last-canvas names the canvas to reopen only as the exact UUID, in either case; anything else starts a new canvas,
// which gets no folder until it is saved. Either way last-canvas ends up naming the open canvas.
TEST(ScreenshotWorkspaceTest, LastCanvasReopensOnlyAnIdOfAReadableCanvas)
{
    struct Case {
        const char* name;
        std::function<QByteArray(const QUuid& saved)> content; // nothing written for an empty result
        bool reopens;
    };
    const QUuid unsaved = QUuid::createUuid();
    const std::vector<Case> cases {
        { "the id", [](const QUuid& id) { return idText(id); }, true },
        { "a trailing line break", [](const QUuid& id) { return idText(id) + '\n'; }, false },
        { "lower case", [](const QUuid& id) { return idText(id).toLower(); }, true },
        { "mixed case", [](const QUuid& id) { return idText(id).left(18).toLower() + idText(id).mid(18); }, true },
        { "braces", [](const QUuid& id) { return '{' + idText(id) + '}'; }, false },
        { "no file", [](const QUuid&) { return QByteArray(); }, false },
        { "a canvas never saved", [&](const QUuid&) { return idText(unsaved); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWorld world;
        ScreenshotCanvas saved;
        saved.title = QStringLiteral("Kept");
        saved.isEdited = true;
        CanvasStore::save(saved, world.library().canvasDirectory(saved.id));
        const QByteArray content = c.content(saved.id);
        if (!content.isEmpty())
            writeFile(world.lastCanvasPath(), content);

        const auto workspace = world.workspace();
        if (c.reopens) {
            EXPECT_EQ(workspace->canvas(), CanvasStore::load(world.library().canvasDirectory(saved.id), saved.id));
        } else {
            EXPECT_NE(workspace->canvas().id, saved.id);
            EXPECT_FALSE(workspace->canvas().isEdited);
            EXPECT_TRUE(workspace->canvas().images.empty());
            EXPECT_FALSE(QFileInfo::exists(world.library().canvasDirectory(workspace->canvas().id)));
        }
        EXPECT_EQ(world.lastCanvas(), idText(workspace->canvas().id));
        EXPECT_EQ(world.library().protectedCanvas(), workspace->canvas().id);
        EXPECT_EQ(workspace->generation(), 0);
    }
}

// A change of the open canvas marks it edited and stamps it, protects what it uses and restarts the 0.6 s save;
// an equal value changes nothing. A burst is written once, when the timer fires.
TEST(ScreenshotWorkspaceTest, ChangesMarkTheCanvasAndEndInOneSave)
{
    WorkspaceWorld world;
    const ScreenshotItem item = world.picture();
    const auto workspace = world.workspace();
    ASSERT_TRUE(workspace->open(item));
    ASSERT_TRUE(world.saveTimer().fire());
    const ScreenshotCanvas before = workspace->canvas();
    ASSERT_FALSE(before.isEdited);
    const SignalCount changed(workspace.get(), &ScreenshotWorkspace::canvasChanged);
    const int starts = world.saveTimer().starts;

    workspace->setCanvas(before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(world.saveTimer().starts, starts);

    const ReferenceDate start = ReferenceDate::now();
    for (const char* title : { "One", "Two", "Three" })
        workspace->setCanvas(titled(workspace->canvas(), QString::fromLatin1(title)));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(world.saveTimer().starts, starts + 3);
    EXPECT_EQ(world.saveTimer().delay, ScreenshotWorkspace::saveDelay);
    EXPECT_EQ(ScreenshotWorkspace::saveDelay, std::chrono::milliseconds(600));
    EXPECT_TRUE(workspace->canvas().isEdited);
    EXPECT_GE(workspace->canvas().modified, start);
    EXPECT_EQ(world.library().protectedItems(), std::set<QUuid> { item.id });
    EXPECT_EQ(savedTitle(world.savedDocument(before.id)), QString()) << "nothing written before the timer fires";

    ASSERT_TRUE(world.saveTimer().fire());
    EXPECT_FALSE(world.saveTimer().fire());
    EXPECT_EQ(savedTitle(world.savedDocument(before.id)), QStringLiteral("Three"));
    ASSERT_EQ(world.library().canvases().size(), 1u);
    EXPECT_EQ(world.library().canvases().front().name, QStringLiteral("Three"));
    // Worth keeping now: its preview follows 1 s after the save.
    EXPECT_EQ(world.previewTimer().starts, 1);
    EXPECT_EQ(world.previewTimer().delay, std::chrono::milliseconds(1000));
}

// A fresh canvas takes the first picture and stays unedited, so the next picture replaces it and its folder goes;
// neither gets a preview.
TEST(ScreenshotWorkspaceTest, AFreshCanvasTakesAPictureAndIsReplacedByTheNext)
{
    WorkspaceWorld world;
    const ScreenshotItem first = world.picture();
    const ScreenshotItem second = world.picture({ 20, 10 });
    const auto workspace = world.workspace();
    const QUuid fresh = workspace->canvas().id;
    const SignalCount generations(workspace.get(), &ScreenshotWorkspace::generationChanged);

    ASSERT_TRUE(workspace->open(first));
    EXPECT_EQ(workspace->canvas().id, fresh);
    ASSERT_EQ(workspace->canvas().images.size(), 1u);
    const CanvasImage image = workspace->canvas().images.front();
    EXPECT_EQ(image.libraryItem, first.id);
    EXPECT_EQ(image.name, QStringLiteral("Image 1"));
    EXPECT_FALSE(workspace->canvas().isEdited);
    EXPECT_FALSE(workspace->isWorthKeeping());
    const QDir assets(world.library().canvasDirectory(fresh) + QStringLiteral("/assets"));
    EXPECT_EQ(readFile(assets.filePath(image.asset)), readFile(world.library().filePath(first)));
    EXPECT_NE(world.savedDocument(fresh), QByteArray("(missing)")) << "saved at once";
    EXPECT_TRUE(world.library().canvases().empty());

    ASSERT_TRUE(workspace->open(second));
    EXPECT_NE(workspace->canvas().id, fresh);
    EXPECT_EQ(workspace->generation(), 1);
    EXPECT_EQ(generations.count(), 1);
    ASSERT_EQ(workspace->canvas().images.size(), 1u);
    EXPECT_EQ(workspace->canvas().images.front().libraryItem, second.id);
    EXPECT_FALSE(workspace->canvas().isEdited);
    EXPECT_FALSE(QFileInfo::exists(world.library().canvasDirectory(fresh)));
    EXPECT_NE(world.savedDocument(workspace->canvas().id), QByteArray("(missing)"));
    EXPECT_EQ(world.lastCanvas(), idText(workspace->canvas().id));
    EXPECT_EQ(world.library().protectedItems(), std::set<QUuid> { second.id });

    EXPECT_TRUE(world.saveTimer().fire());
    EXPECT_EQ(world.previewTimer().starts, 0);
}

// The asset is a new UUID, a dot and the raw file's extension (the dot even without one); a centre places the
// picture; a picture whose file cannot be copied leaves the canvas as it was.
TEST(ScreenshotWorkspaceTest, AddCopiesThePictureUnderAFreshName)
{
    WorkspaceWorld world;
    const ScreenshotItem png = world.picture({ 30, 20 });
    ScreenshotItem bare = png;
    bare.file = QString::fromLatin1(idText(bare.id));
    ASSERT_TRUE(QFile::copy(world.library().filePath(png), world.library().filePath(bare)));
    ScreenshotItem gone = png;
    gone.file = QStringLiteral("gone.png");
    // A FIFO in raw/ that holds a whole picture and ends a second later: a copy that reads it would take the
    // picture once the writer goes, and without a writer would wait for ever.
    ScreenshotItem fifo = png;
    fifo.file = QStringLiteral("fifo.png");
    const QByteArray fifoPath = QFile::encodeName(world.library().filePath(fifo));
    ASSERT_EQ(::mkfifo(fifoPath.constData(), 0600), 0);
    const int writer = ::open(fifoPath.constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const QByteArray pngBytes = readFile(world.library().filePath(png));
    ASSERT_EQ(::write(writer, pngBytes.constData(), size_t(pngBytes.size())), pngBytes.size());
    std::thread closing([writer] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::close(writer);
    });
    // Records of the index may claim any size; the file is the small PNG.
    ScreenshotItem wide = png;
    wide.pixelSize = QSizeF(1'000'001, 20);
    ScreenshotItem huge = png;
    huge.pixelSize = QSizeF(9000, 9000);

    struct Case {
        const char* name;
        ScreenshotItem item;
        std::optional<QPointF> centre;
        std::optional<QString> suffix; // nothing: not added
    };
    const std::vector<Case> cases {
        { "png", png, QPointF(500, 300), QStringLiteral(".png") },
        { "no extension", bare, std::nullopt, QStringLiteral(".") },
        { "missing file", gone, std::nullopt, std::nullopt },
        { "FIFO", fifo, std::nullopt, std::nullopt },
        { "wider than a canvas reads", wide, std::nullopt, std::nullopt },
        { "over 64 megapixels", huge, std::nullopt, std::nullopt },
    };
    const auto workspace = world.workspace();
    QStringList refusals;
    QObject::connect(workspace.get(), &ScreenshotWorkspace::refused, [&](const QString& text) { refusals << text; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenshotCanvas before = workspace->canvas();
        refusals.clear();
        const std::optional<QUuid> added = workspace->add(c.item, c.centre);
        if (!c.suffix) {
            EXPECT_FALSE(added);
            EXPECT_EQ(workspace->canvas(), before);
            // A size no canvas holds is told; a file that cannot be copied is logged.
            EXPECT_EQ(refusals.size(), c.item.pixelSize == png.pixelSize ? 0 : 1);
            continue;
        }
        ASSERT_TRUE(added);
        const CanvasImage& image = workspace->canvas().images.back();
        EXPECT_EQ(image.id, *added);
        const QString name = image.asset.left(36);
        EXPECT_FALSE(QUuid::fromString(name).isNull()) << image.asset.toStdString();
        EXPECT_EQ(name, name.toUpper());
        EXPECT_NE(QUuid::fromString(name), c.item.id);
        EXPECT_EQ(image.asset.mid(36), *c.suffix);
        const QDir assets(world.library().canvasDirectory(workspace->canvas().id) + QStringLiteral("/assets"));
        EXPECT_EQ(readFile(assets.filePath(image.asset)), readFile(world.library().filePath(png)));
        EXPECT_EQ(image.pixelSize, c.item.pixelSize);
        if (c.centre) {
            EXPECT_EQ(image.frame.center(), *c.centre);
        }
    }
    closing.join();
}

// A canvas holds at most maxImages pictures and maxAnnotations annotations, and its pictures only where a canvas
// file can say: an add or a change past that is refused with the notice and leaves the canvas as it was, while a
// change that removes or keeps the count goes through.
TEST(ScreenshotWorkspaceTest, ACanvasHoldsWhatItCanDrawAndReadBack)
{
    WorkspaceWorld world;
    const ScreenshotItem png = world.picture({ 30, 20 });
    const auto workspace = world.workspace();
    QStringList refusals;
    QObject::connect(workspace.get(), &ScreenshotWorkspace::refused, [&](const QString& text) { refusals << text; });

    ScreenshotCanvas full = workspace->canvas();
    for (qsizetype i = 0; i < ScreenshotCanvas::maxImages; ++i) {
        CanvasImage image;
        image.pixelSize = png.pixelSize;
        image.frame = QRectF(QPointF(double(i), 0), png.pixelSize);
        full.images.push_back(image);
    }
    full.annotations.resize(size_t(ScreenshotCanvas::maxAnnotations));
    workspace->setCanvas(full);
    ASSERT_EQ(workspace->canvas().images.size(), size_t(ScreenshotCanvas::maxImages));
    ASSERT_TRUE(refusals.isEmpty());

    ScreenshotCanvas moreAnnotations = workspace->canvas();
    moreAnnotations.annotations.emplace_back();
    ScreenshotCanvas fewerPictures = workspace->canvas();
    fewerPictures.images.pop_back();
    fewerPictures.title = QStringLiteral("Fewer");

    const ScreenshotCanvas before = workspace->canvas();
    EXPECT_FALSE(workspace->add(png));
    workspace->setCanvas(moreAnnotations);
    EXPECT_EQ(workspace->canvas(), before);
    EXPECT_EQ(refusals, QStringList(2, QString::fromLatin1(ScreenshotWorkspace::fullNotice)));
    workspace->setCanvas(fewerPictures);
    EXPECT_EQ(workspace->canvas().title, QStringLiteral("Fewer"));

    // Pictures a row lays out past the coordinates a canvas file holds.
    ASSERT_TRUE(workspace->replace(ScreenshotCanvas()));
    ScreenshotCanvas row = workspace->canvas();
    row.arrangement = CanvasArrangement::row;
    workspace->setCanvas(row);
    ScreenshotItem wide = png;
    wide.pixelSize = QSizeF(1'000'000, 10);
    refusals.clear();
    int added = 0;
    while (workspace->add(wide))
        ++added;
    EXPECT_EQ(added, 10);
    EXPECT_EQ(refusals, QStringList { QString::fromLatin1(ScreenshotWorkspace::fullNotice) });
    const QString folder = world.library().canvasDirectory(workspace->canvas().id);
    EXPECT_EQ(folderEntries(folder + QStringLiteral("/assets")).size(), 10);
    ASSERT_FALSE(workspace->saveNow());
    EXPECT_EQ(CanvasStore::load(folder, workspace->canvas().id), workspace->canvas());

    // Eleven such pictures placed freely fit; a row would carry them past those coordinates, so it is refused and
    // every picture reads back.
    ASSERT_TRUE(workspace->replace(ScreenshotCanvas()));
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(workspace->add(wide)) << i;
    const ScreenshotCanvas placed = workspace->canvas();
    ScreenshotCanvas arranged = placed;
    arranged.arrangement = CanvasArrangement::row;
    arranged.applyArrangement();
    refusals.clear();
    workspace->setCanvas(arranged);
    EXPECT_EQ(workspace->canvas(), placed);
    EXPECT_EQ(refusals, QStringList { QString::fromLatin1(ScreenshotWorkspace::fullNotice) });
    ASSERT_FALSE(workspace->saveNow());
    EXPECT_EQ(CanvasStore::load(world.library().canvasDirectory(placed.id), placed.id).images.size(), 11u);
}

// The automatic save on a real full disk fails: the file on the disk stays as it was and the canvas counts as
// unsaved. autosaveFailed says so once, however often the saves after it fail, and again only after a save
// succeeded in between.
TEST(ScreenshotWorkspaceTest, AFailedAutomaticSaveIsSaidOnceAndLeavesTheCanvasUnsaved)
{
    SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
    WorkspaceWorld world(disk.path());
    const auto workspace = world.workspace();
    ASSERT_TRUE(workspace->open(world.picture()));
    const QUuid id = workspace->canvas().id;
    QStringList told;
    QObject::connect(workspace.get(), &ScreenshotWorkspace::autosaveFailed,
        [&](const QString& name, const QString& reason) { told << name + QStringLiteral(": ") + reason; });
    const auto edit = [&](const char* title) {
        workspace->setCanvas(titled(workspace->canvas(), QString::fromLatin1(title)));
        EXPECT_TRUE(workspace->hasUnsavedChanges());
        return world.saveTimer().fire();
    };
    ASSERT_TRUE(edit("Before"));
    EXPECT_FALSE(workspace->hasUnsavedChanges());

    ASSERT_TRUE(disk.fill());
    for (const char* title : { "Full", "Fuller", "Fullest" }) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(edit(title));
        EXPECT_TRUE(workspace->hasUnsavedChanges());
        EXPECT_EQ(savedTitle(world.savedDocument(id)), QStringLiteral("Before"));
    }
    // With what the system said.
    const QString failure = QStringLiteral("Could not save \u201Ccanvas.json\u201D. %1.")
                                .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    const QStringList once { QStringLiteral("Full: ") + failure };
    EXPECT_EQ(told, once);
    EXPECT_EQ(workspace->saveFailure(), failure);

    disk.free();
    ASSERT_TRUE(edit("Room again"));
    EXPECT_FALSE(workspace->hasUnsavedChanges());
    EXPECT_FALSE(workspace->saveFailure());
    EXPECT_EQ(savedTitle(world.savedDocument(id)), QStringLiteral("Room again"));
    EXPECT_EQ(told, once);

    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(edit("Full again"));
    EXPECT_EQ(told.size(), 2);
}

// A canvas file with a picture or an annotation that does not read, or more than a canvas holds (which earlier
// versions wrote), opens with the rest, whether it is the last canvas or opened from the library, and says what was
// left out. Its file as it was is kept beside it before anything is written over it: the copy holds every byte, a
// later save leaves it alone, the canvas folder stays when another canvas takes its place, reading the same file
// again makes no second copy, and a file already of the copy's name is never written over.
TEST(ScreenshotWorkspaceTest, ACanvasReadWithPartsLeftOutKeepsItsFileAndSaysSo)
{
    struct Case {
        const char* name;
        int images;
        int annotations;
        const char* unreadable;
        size_t imagesRead;
        size_t annotationsRead;
        const char* said;
    };
    const Case cases[] = {
        { "an unreadable picture", 3, 2, "images", 3, 2, "1 picture could not be read." },
        { "an unreadable annotation", 3, 2, "annotations", 3, 2, "1 annotation could not be read." },
        { "101 pictures", 101, 0, nullptr, 100, 0,
            "1 picture was more than a canvas holds (100 pictures and 500 annotations)." },
        { "520 annotations", 1, 520, nullptr, 1, 500,
            "20 annotations were more than a canvas holds (100 pictures and 500 annotations)." },
    };
    const QString kept = QStringLiteral(" The file as it was is kept in the canvas folder as \u201C%1\u201D.");
    for (const Case& c : cases) {
        for (const bool last : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (last ? ", the last canvas" : ", opened"));
            WorkspaceWorld world;
            ScreenshotCanvas base;
            base.title = QStringLiteral("Damaged");
            const QString folder = world.library().canvasDirectory(base.id);
            const QString document = folder + QStringLiteral("/canvas.json");
            const QString copy = folder + QStringLiteral("/canvas.original.json");
            CanvasStore::makeFolders(folder);
            const QByteArray original = canvasFile(base, c.images, c.annotations, c.unreadable);
            writeFile(document, original);

            std::unique_ptr<ScreenshotWorkspace> workspace;
            if (last) {
                writeFile(world.lastCanvasPath(), idText(base.id));
                // Read twice before anything is saved: one copy.
                world.workspace()->takeLeftOutNotice();
                workspace = world.workspace();
            } else {
                workspace = world.workspace();
                const SignalCount found(workspace.get(), &ScreenshotWorkspace::leftOutFound);
                ASSERT_TRUE(workspace->open(base.id));
                EXPECT_EQ(found.count(), 1);
            }
            ASSERT_EQ(workspace->canvas().id, base.id);
            EXPECT_EQ(workspace->canvas().images.size(), c.imagesRead);
            EXPECT_EQ(workspace->canvas().annotations.size(), c.annotationsRead);
            EXPECT_EQ(workspace->takeLeftOutNotice(),
                (ScreenshotWorkspace::LeftOutNotice { QStringLiteral("Damaged"),
                    QString::fromUtf8(c.said) + kept.arg(QStringLiteral("canvas.original.json")) }));
            EXPECT_FALSE(workspace->takeLeftOutNotice()) << "said once";
            EXPECT_EQ(fileBytes(copy), original);
            EXPECT_TRUE(workspace->isWorthKeeping());

            workspace->setCanvas(titled(workspace->canvas(), QStringLiteral("Edited")));
            ASSERT_TRUE(world.saveTimer().fire());
            EXPECT_EQ(savedTitle(fileBytes(document)), QStringLiteral("Edited"));
            EXPECT_EQ(fileBytes(copy), original);
            ASSERT_TRUE(workspace->replace(ScreenshotCanvas()));
            EXPECT_EQ(fileBytes(copy), original) << "the folder went with the canvas";
            EXPECT_EQ(folderEntries(folder).filter(QStringLiteral("canvas.original")),
                QStringList { QStringLiteral("canvas.original.json") });
        }
    }

    // A file that already has the copy's name (the user's own, or a copy of another damage) is left as it is.
    WorkspaceWorld world;
    ScreenshotCanvas base;
    const QString folder = world.library().canvasDirectory(base.id);
    CanvasStore::makeFolders(folder);
    const QByteArray original = canvasFile(base, 1, 0, "images");
    writeFile(folder + QStringLiteral("/canvas.json"), original);
    writeFile(folder + QStringLiteral("/canvas.original.json"), "someone else's");
    writeFile(world.lastCanvasPath(), idText(base.id));
    const auto workspace = world.workspace();
    EXPECT_EQ(workspace->takeLeftOutNotice(),
        (ScreenshotWorkspace::LeftOutNotice { workspace->canvas().name(),
            QStringLiteral("1 picture could not be read.") + kept.arg(QStringLiteral("canvas.original-2.json")) }));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/canvas.original.json")), QByteArray("someone else's"));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/canvas.original-2.json")), original);
}

// open(canvasID) of the open canvas, or of one that does not read, changes nothing; another saved canvas takes
// the open one's place as it was saved, the open one saved and listed first.
TEST(ScreenshotWorkspaceTest, OpenCanvasIdSwapsOnlyToAnotherReadableCanvas)
{
    WorkspaceWorld world;
    ScreenshotCanvas other;
    other.title = QStringLiteral("Other");
    other.isEdited = true;
    CanvasStore::save(other, world.library().canvasDirectory(other.id));
    const QUuid unreadable = QUuid::createUuid();
    writeFile(QDir(world.library().canvasDirectory(unreadable)).filePath(QStringLiteral("canvas.json")), "{");

    const auto workspace = world.workspace();
    workspace->setCanvas(titled(workspace->canvas(), QStringLiteral("Open")));
    const ScreenshotCanvas open = workspace->canvas();
    const SignalCount changed(workspace.get(), &ScreenshotWorkspace::canvasChanged);

    for (const QUuid& id : { open.id, unreadable }) {
        EXPECT_TRUE(workspace->open(id));
        EXPECT_EQ(workspace->canvas(), open);
        EXPECT_EQ(workspace->generation(), 0);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(world.savedDocument(open.id), QByteArray("(missing)")) << "no save";
        EXPECT_TRUE(world.saveTimer().pending);
    }

    EXPECT_TRUE(workspace->open(other.id));
    EXPECT_EQ(workspace->canvas(), CanvasStore::load(world.library().canvasDirectory(other.id), other.id));
    EXPECT_EQ(workspace->generation(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(world.saveTimer().pending);
    EXPECT_EQ(savedTitle(world.savedDocument(open.id)), QStringLiteral("Open"));
    EXPECT_EQ(world.lastCanvas(), idText(other.id));
    EXPECT_EQ(world.library().protectedCanvas(), other.id);
    std::set<QUuid> listed;
    for (const CanvasEntry& entry : world.library().canvases())
        listed.insert(entry.id);
    EXPECT_EQ(listed, (std::set<QUuid> { open.id, other.id }));
}

// The preview's longer side is at most 720 pixels, never scaled up, each side rounded half away from zero and at
// least 2.
TEST(ScreenshotWorkspaceTest, PreviewSize)
{
    struct Case {
        QRectF rect;
        QSize size;
    };
    const std::vector<Case> cases {
        { { -100, 50, 4000, 1000 }, { 720, 180 } },
        { { 0, 0, 500, 300 }, { 500, 300 } },
        { { 0, 0, 1, 1 }, { 2, 2 } },
        { { 0, 0, 1440, 1001 }, { 720, 501 } }, // 500.5
        { { 0, 0, 300.5, 200 }, { 301, 200 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenshotWorkspace::previewSize(c.rect), c.size) << c.rect.width() << " x " << c.rect.height();
}

// Closing the window saves even a fresh canvas and keeps it open; the pending save stops.
TEST(ScreenshotWorkspaceTest, SuspendKeepsAFreshCanvasSavedAndOpen)
{
    WorkspaceWorld world;
    const ScreenshotItem item = world.picture();
    const auto workspace = world.workspace();
    workspace->add(item);
    ASSERT_TRUE(world.saveTimer().pending);
    const ScreenshotCanvas fresh = workspace->canvas();

    workspace->suspend();
    EXPECT_FALSE(world.saveTimer().pending);
    EXPECT_EQ(workspace->canvas(), fresh);
    EXPECT_EQ(workspace->generation(), 0);
    EXPECT_EQ(CanvasStore::load(world.library().canvasDirectory(fresh.id), fresh.id), fresh);
    EXPECT_EQ(world.library().protectedCanvas(), fresh.id);
    EXPECT_EQ(world.previewTimer().starts, 0);
}

// A canvas its window's close saved is on the disk as it is: the shot opened over it next neither writes it again
// nor waits for that. One changed since, or whose file has gone, is written as it goes.
TEST(ScreenshotWorkspaceTest, ACanvasSavedAtItsCloseIsNotWrittenAgainWhenTheNextShotComes)
{
    struct Case {
        const char* name;
        std::function<void(ScreenshotWorkspace&, const QString& folder)> after;
        bool written;
        QString title;
    };
    const std::vector<Case> cases {
        { "nothing", [](ScreenshotWorkspace&, const QString&) {}, false, QStringLiteral("Trip notes") },
        { "a new title",
            [](ScreenshotWorkspace& workspace, const QString&) {
                workspace.setCanvas(titled(workspace.canvas(), QStringLiteral("Trip notes, day 2")));
            },
            true, QStringLiteral("Trip notes, day 2") },
        { "its file gone",
            [](ScreenshotWorkspace&, const QString& folder) {
                QFile::remove(QDir(folder).filePath(QLatin1String(CanvasStore::documentName)));
            },
            true, QStringLiteral("Trip notes") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWorld world;
        const auto workspace = world.workspace();
        ASSERT_TRUE(workspace->open(world.picture()));
        workspace->setCanvas(titled(workspace->canvas(), QStringLiteral("Trip notes")));
        workspace->suspend(); // the window's close
        const ScreenshotCanvas kept = workspace->canvas();
        const QString folder = world.library().canvasDirectory(kept.id);
        const QString document = QDir(folder).filePath(QLatin1String(CanvasStore::documentName));
        ScreenshotWorkspace::finishRecords();
        struct stat saved {};
        ASSERT_EQ(::stat(QFile::encodeName(document).constData(), &saved), 0);
        c.after(*workspace, folder);

        ASSERT_TRUE(workspace->open(world.picture()));
        EXPECT_NE(workspace->canvas().id, kept.id);
        ScreenshotWorkspace::finishRecords();
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(document).constData(), &now), 0);
        EXPECT_EQ(now.st_ino != saved.st_ino, c.written);
        EXPECT_EQ(savedTitle(world.savedDocument(kept.id)), c.title);
    }
}

// An export is recorded over the earlier one: the format and date are the new ones, copied only ever turns on,
// and a path replaces the earlier one only when given. Recording it makes the canvas worth keeping.
TEST(ScreenshotWorkspaceTest, NoteExportRecordsOverTheEarlierExport)
{
    const ReferenceDate earlier { 700'000'000 };
    struct Case {
        const char* name;
        std::optional<CanvasExportInfo> before;
        CanvasRenderer::Format format;
        bool copied;
        std::optional<QString> path;
        CanvasExportInfo after; // its date: now
    };
    const auto info = [](const char* format, bool copied, std::optional<QString> path, ReferenceDate date = {}) {
        return CanvasExportInfo { QString::fromLatin1(format), copied, std::move(path), date };
    };
    const QString a = QStringLiteral("/a.png");
    const QString b = QStringLiteral("/b.png");
    const auto png = CanvasRenderer::Format::png;
    const auto jpeg = CanvasRenderer::Format::jpeg;
    const std::vector<Case> cases {
        { "first", std::nullopt, png, false, std::nullopt, info("PNG", false, std::nullopt) },
        { "JPEG after a copied and saved PNG", info("PNG", true, a, earlier), jpeg, false, std::nullopt,
            info("JPEG", true, a) },
        { "saved after a copy", info("JPEG", true, std::nullopt, earlier), png, false, b, info("PNG", true, b) },
        { "copied after a save", info("PNG", false, a, earlier), jpeg, true, std::nullopt, info("JPEG", true, a) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWorld world;
        const auto workspace = world.workspace();
        ScreenshotCanvas canvas;
        canvas.exportInfo = c.before;
        ASSERT_TRUE(workspace->replace(canvas));

        const ReferenceDate start = ReferenceDate::now();
        workspace->noteExport(c.format, c.copied, c.path);
        ASSERT_TRUE(workspace->canvas().exportInfo);
        CanvasExportInfo info = *workspace->canvas().exportInfo;
        EXPECT_GE(info.date, start);
        info.date = {};
        EXPECT_EQ(info, c.after);
        EXPECT_TRUE(workspace->isWorthKeeping());
        EXPECT_TRUE(workspace->canvas().isEdited);
        EXPECT_TRUE(world.saveTimer().pending);
    }
}

// A canvas worth keeping that cannot be saved is not replaced, whichever way another canvas comes: it stays open
// as it was, the call says so and saveFailed names it. Its pending save stays, so its edits are written once the
// folder can be made.
TEST(ScreenshotWorkspaceTest, AnEditedCanvasThatCannotBeSavedStaysOpen)
{
    struct Case {
        const char* name;
        std::function<bool(ScreenshotWorkspace&, WorkspaceWorld&)> leave;
    };
    const std::vector<Case> cases {
        { "a picture", [](ScreenshotWorkspace& w, WorkspaceWorld& world) { return w.open(world.picture()); } },
        { "a saved canvas",
            [](ScreenshotWorkspace& w, WorkspaceWorld& world) {
                ScreenshotCanvas other;
                other.isEdited = true;
                CanvasStore::save(other, world.library().canvasDirectory(other.id));
                return w.open(other.id);
            } },
        { "a new canvas", [](ScreenshotWorkspace& w, WorkspaceWorld&) { return w.replace(ScreenshotCanvas()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWorld world;
        const ScreenshotItem item = world.picture();
        const auto workspace = world.workspace();
        ASSERT_TRUE(workspace->open(item));
        workspace->setCanvas(titled(workspace->canvas(), QStringLiteral("Trip notes")));
        const ScreenshotCanvas edited = workspace->canvas();
        world.blockFolder(edited.id);
        QSignalSpy failed(workspace.get(), &ScreenshotWorkspace::saveFailed);
        const SignalCount generations(workspace.get(), &ScreenshotWorkspace::generationChanged);

        EXPECT_FALSE(c.leave(*workspace, world));
        EXPECT_EQ(workspace->canvas(), edited);
        EXPECT_EQ(workspace->generation(), 0);
        EXPECT_EQ(generations.count(), 0);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.front().at(0).toString(), QStringLiteral("Trip notes"));
        EXPECT_FALSE(failed.front().at(1).toString().isEmpty());
        EXPECT_EQ(world.lastCanvas(), idText(edited.id));
        EXPECT_EQ(world.library().protectedCanvas(), edited.id);
        EXPECT_EQ(world.library().protectedItems(), std::set<QUuid> { item.id });

        QFile::remove(world.library().canvasDirectory(edited.id));
        ASSERT_TRUE(world.saveTimer().fire());
        EXPECT_EQ(savedTitle(world.savedDocument(edited.id)), QStringLiteral("Trip notes"));
    }
}

// A picture whose library file is still being written goes on the canvas at once; its copy in the assets folder
// reads as the picture meanwhile and is written with the library file's bytes once that is complete. When the
// library file fails, no copy is written, the path is let go and the picture leaves the canvas again.
TEST(ScreenshotWorkspaceTest, APictureStillBeingWrittenIsCopiedOnceComplete)
{
    for (const bool fails : { false, true }) {
        SCOPED_TRACE(fails ? "the library file fails" : "the library file is written");
        WorkspaceWorld world;
        const auto workspace = world.workspace();
        ScreenshotItem item = world.picture({ 30, 20 }, QColor(200, 40, 40));
        const QString raw = world.library().filePath(item);
        const QByteArray bytes = readFile(raw);
        const QImage picture(raw);
        ASSERT_TRUE(QFile::remove(raw));
        QPromise<QByteArray> writing;
        writing.start();
        PendingPictureFiles::hold(raw, picture, writing.future());

        const std::optional<QUuid> added = workspace->add(item);
        ASSERT_TRUE(added);
        const QString copy = world.library().canvasDirectory(workspace->canvas().id) + QStringLiteral("/assets/")
            + workspace->canvas().images.back().asset;
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(ImageFileLimits::readImage(copy, 0), picture);

        if (fails) {
            writing.setException(std::make_exception_ptr(FileError(QStringLiteral("The disk is full."))));
        } else {
            writeFile(raw, bytes);
            writing.addResult(bytes);
        }
        PendingPictureFiles::release(raw);
        writing.finish();
        ASSERT_TRUE(waitTurningEvents([&] { return !PendingPictureFiles::find(copy); }));
        EXPECT_EQ(QFileInfo::exists(copy), !fails);
        if (fails) {
            EXPECT_TRUE(waitTurningEvents([&] { return workspace->canvas().images.empty(); }));
        } else {
            EXPECT_EQ(readFile(copy), bytes);
            ASSERT_EQ(workspace->canvas().images.size(), 1u);
            EXPECT_EQ(workspace->canvas().images.back().id, *added);
        }
    }
}

// A shot taken just before the quit: its file is still being written when the event loop ends. Finishing the
// background work completes the library's file and its record, and the canvas's copy of it, without the loop.
TEST(ScreenshotWorkspaceTest, AShotTakenAtTheQuitIsOnDiskAndListedOnceTheBackgroundWorkIsFinished)
{
    WorkspaceWorld world;
    const auto workspace = world.workspace();
    QImage shot(QSize(900, 600), QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            shot.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
    const std::optional<ScreenshotLibrary::Adding> adding = world.library().addPicture(shot, ImageSource::captured);
    ASSERT_TRUE(adding);
    const std::optional<QUuid> added = workspace->add(adding->item);
    ASSERT_TRUE(added);
    const QString copy = world.library().canvasDirectory(workspace->canvas().id) + QStringLiteral("/assets/")
        + workspace->canvas().images.back().asset;

    ASSERT_TRUE(finishBackgroundWork(std::chrono::seconds(20)));
    const QString raw = world.library().filePath(adding->item);
    EXPECT_EQ(QImage(raw).convertToFormat(QImage::Format_RGB32), shot);
    EXPECT_EQ(readFile(copy), readFile(raw)) << "the canvas holds its copy";
    EXPECT_FALSE(PendingPictureFiles::find(raw));
    EXPECT_FALSE(PendingPictureFiles::find(copy));
    const ScreenshotLibrary reread(world.root());
    ASSERT_EQ(reread.raw().size(), 1u) << "raw.json lists the shot";
    EXPECT_EQ(reread.raw().front().id, adding->item.id);

    // A canvas opened on a picture is written on its own thread: what names it and its file are on disk too.
    ASSERT_TRUE(workspace->open(adding->item));
    ASSERT_TRUE(finishBackgroundWork(std::chrono::seconds(20)));
    EXPECT_EQ(fileBytes(world.lastCanvasPath()), idText(workspace->canvas().id));
    const ScreenshotCanvas saved
        = CanvasStore::load(world.library().canvasDirectory(workspace->canvas().id), workspace->canvas().id);
    ASSERT_EQ(saved.images.size(), 1u);
    EXPECT_EQ(saved.images.front().libraryItem, adding->item.id);
}

// A damaged last canvas, read as a launch reads it (the library lists it, the workspace opens it), is told once in the
// log, when it opens, each element's place named once: the list's read told it too, and each line named the place
// twice ("… missing at images[1]. images[1]").
TEST(ScreenshotWorkspaceTest, ADamagedCanvasIsLoggedOnceWhenItOpens)
{
    const struct {
        const char* name;
        int images;
        int annotations;
        const char* unreadable;
        const char* place;
    } cases[] = {
        { "an unreadable picture", 2, 0, "images", "images[1]" },
        { "an unreadable annotation", 1, 2, "annotations", "annotations[1]" },
        { "101 pictures", 101, 0, nullptr, "elements of images" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceWorld world;
        ScreenshotCanvas base;
        const QString folder = world.library().canvasDirectory(base.id);
        CanvasStore::makeFolders(folder);
        writeFile(folder + QStringLiteral("/canvas.json"), canvasFile(base, c.images, c.annotations, c.unreadable));
        writeFile(world.lastCanvasPath(), idText(base.id));
        const LogRecorder log;
        ScreenshotLibrary library(world.root());
        ScreenshotWorkspace workspace(library, nullptr);
        ASSERT_EQ(workspace.canvas().id, base.id);
        QStringList told = log.lines();
        told.removeIf([](const QString& line) { return line.contains(QStringLiteral("kept the file")); });
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told[0].contains(idText(base.id))) << told[0].toStdString();
        EXPECT_EQ(told[0].count(QLatin1String(c.place)), 1) << told[0].toStdString();
    }
}
