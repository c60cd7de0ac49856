// The screenshots window's keyboard commands and its paste, pressed as a person presses them (xdotool on an X server
// of the test's own with a window manager), on a real editor window over a library in a temporary folder, with the
// X clipboard and the GPU's finished picture.
#include "ScreenshotWindow/ScreenshotCommands.h"

#include "Annotations/AnnotationClipboard.h"
#include "ScreenshotWindow/CanvasStage.h"
#include "ScreenshotWindow/ScreenshotToolRail.h"
#include "ScreenshotWindow/StagePanels.h"
#include "Screenshots/CanvasController.h"
#include "Controls/ApplicationLook.h"
#include "Controls/Icons.h"
#include "Controls/Toast.h"
#include "Platform/Gpu/GpuDevice.h"
#include "Render/Compositor.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ManualTimer.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/ShortcutPresses.h"
#include "TestSupport/StillFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WorkspaceWorld.h"
#include "ToolStrip/ToolButton.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

using Command = ScreenshotCommands::Command;

// A shape of the canvas's annotation space, spanning the whole time as the editor's do.
Annotation shape(QPointF from, QPointF to, AnnotationKind kind = AnnotationKind::rectangle)
{
    Annotation annotation;
    annotation.kind = kind;
    annotation.end = ScreenshotEditorModel::kAnnotationEnd;
    annotation.from = from;
    annotation.to = to;
    return annotation;
}

QByteArray png(QColor colour, QSize size = { 8, 8 })
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return encodedPicture(image, "png");
}

// The editor in its own window, as the application shows it, active and ready for keys; the notice clears only when
// the test says.
class CommandsWorld {
public:
    CommandsWorld()
        : preferences(folder.filePath(QStringLiteral("Tavrin.conf")))
        , workspace(base.workspace(RenderEngine::shared()))
        , model(*workspace, RenderEngine::shared(), std::nullopt, preferences)
    {
        static const bool looked = (applyApplicationLook(), true);
        (void)looked;
        Icons::install();
        preferences.setScreenshotsDirectory(shots());
        preferences.setCopyScreenshotOnSave(false);
        model.setNoticeTimer(std::make_unique<ManualTimer>(noticeTimer));
        view = new ScreenshotEditorView(&model, &window);
        window.setCentralWidget(view);
        window.resize(1400, 860);
        // openbox focuses a new window by itself. Asked again while it maps the window, it was seen under load to
        // leave the keyboard on the pointer root for a moment: the window is deactivated then, which ends a caption
        // being typed.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 20000));
    }
    ~CommandsWorld()
    {
        window.hide();
        delete view;
        // What the stage's preview queued on the render thread ends before the test does.
        if (const std::shared_ptr<Compositor> compositor = RenderEngine::shared())
            compositor->device().run([] {});
    }

    ScreenshotCommands& commands() const { return *view->commands(); }
    QString shots() const { return folder.filePath(QStringLiteral("Shots")); }
    QStringList saved() const { return QDir(shots()).entryList(QDir::Files); }
    QString assets() const { return model.assetsDirectory(); }
    const ScreenshotCanvas& canvas() const { return workspace->canvas(); }

    QUuid addImage(QSize size = { 400, 300 })
    {
        const std::optional<QUuid> id = workspace->add(base.picture(size));
        EXPECT_TRUE(id);
        return id.value_or(QUuid());
    }
    // Adds the annotations to the canvas in one assignment; with a picture, writes it into the assets folder
    // under name and makes the annotation an image showing it.
    void add(const std::vector<Annotation>& annotations)
    {
        ScreenshotCanvas changed = workspace->canvas();
        changed.annotations.insert(changed.annotations.end(), annotations.begin(), annotations.end());
        workspace->setCanvas(changed);
    }
    Annotation badge(const QString& name, int step)
    {
        QDir().mkpath(assets());
        QFile file(QDir(assets()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(Qt::blue));
        file.close();
        Annotation annotation = shape({ 0.2, 0.2 }, { 0.24, 0.24 }, AnnotationKind::image);
        annotation.imageAsset = name;
        ScreenshotCanvas changed = workspace->canvas();
        changed.annotations.push_back(annotation);
        changed.steps[annotation.id] = step;
        workspace->setCanvas(changed);
        return annotation;
    }
    void select(const std::vector<Annotation>& annotations)
    {
        QSet<QUuid> ids;
        for (const Annotation& annotation : annotations)
            ids.insert(annotation.id);
        model.setSelection(TimelineSelection::annotations(ids));
        model.settle();
    }
    const Annotation* annotation(const QUuid& id) const
    {
        for (const Annotation& a : canvas().annotations)
            if (a.id == id)
                return &a;
        return nullptr;
    }
    // The annotations added since the canvas had `before` of them.
    std::vector<Annotation> addedSince(size_t before) const
    {
        return { canvas().annotations.begin() + qsizetype(std::min(before, canvas().annotations.size())),
            canvas().annotations.end() };
    }

    QTemporaryDir folder;
    WorkspaceWorld base;
    Preferences preferences;
    std::unique_ptr<ScreenshotWorkspace> workspace;
    ScreenshotEditorModel model;
    std::shared_ptr<TimerLog> noticeTimer = std::make_shared<TimerLog>();
    RecordingPrompter prompter;
    QMainWindow window;
    ScreenshotEditorView* view = nullptr;
};

// Presses the keys and waits until that many of the window's shortcuts ran; the model's reactions settle after.
void press(CommandsWorld& world, const char* keys, int shortcuts)
{
    ASSERT_TRUE(pressShortcuts(QLatin1String(keys), shortcuts)) << keys;
    world.model.settle();
}

QSet<QUuid> idsOf(const std::vector<Annotation>& annotations)
{
    QSet<QUuid> ids;
    for (const Annotation& annotation : annotations)
        ids.insert(annotation.id);
    return ids;
}

QPointF shiftOf(const Annotation& copy, const Annotation& original)
{
    return copy.from - original.from;
}

bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

// Which keys the window takes depends on the state: nothing to copy or save on an empty canvas, and a caption being
// typed keeps Ctrl+C (and the other plain editing keys) while Ctrl+S still saves the picture.
TEST(ScreenshotCommands, TypingAndAnEmptyCanvasKeepTheirKeys)
{
    ASSERT_TRUE(kManaged);
    ASSERT_TRUE(RenderEngine::shared());
    {
        SCOPED_TRACE("an empty canvas");
        CommandsWorld world;
        EXPECT_FALSE(world.commands().isAttached(Command::copy));
        EXPECT_FALSE(world.commands().isAttached(Command::save));
        QGuiApplication::clipboard()->setText(QStringLiteral("the user's"));
        // Escape (Cancel) comes after both, so once it ran both keys have been handled.
        press(world, "ctrl+c ctrl+s Escape", 1);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's"));
        EXPECT_TRUE(world.saved().isEmpty());
        EXPECT_TRUE(world.window.isVisible());
        EXPECT_FALSE(world.model.notice());
    }
    {
        SCOPED_TRACE("typing a caption");
        CommandsWorld world;
        world.addImage();
        world.model.addCaption();
        world.model.settle();
        ASSERT_TRUE(world.model.isTyping());
        ASSERT_TRUE(waitTurningEvents([] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); }));
        EXPECT_FALSE(world.commands().isAttached(Command::copy));
        EXPECT_FALSE(world.commands().isAttached(Command::captureArea));
        EXPECT_TRUE(world.commands().isAttached(Command::save));
        // Ctrl+A and Ctrl+C reach the caption's field (it selects its words and copies them); Ctrl+S saves.
        press(world, "ctrl+a ctrl+c ctrl+s", 1);
        ASSERT_TRUE(waitTurningEvents([&] { return world.saved().size() == 1; }, 60));
        EXPECT_EQ(world.saved(), QStringList { world.canvas().name() + QStringLiteral(".png") });
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Text"));
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(AnnotationClipboard::mimeType()));
        EXPECT_NE(world.model.notice().value_or(QString()), QStringLiteral("Copied the annotation"));
        EXPECT_TRUE(world.prompter.alerts.empty());
        EXPECT_TRUE(waitTurningEvents([&] { return !world.window.isVisible(); })) << "a save closes the window";
    }
}

// Ctrl+C without annotations selected copies the finished picture: with nothing selected the window closes with the
// toast, with an image selected it stays and the notice gives the picture's size.
TEST(ScreenshotCommands, CopyWithoutAnnotationsCopiesThePicture)
{
    ASSERT_TRUE(kManaged);
    ASSERT_TRUE(RenderEngine::shared());
    CommandsWorld world;
    const QUuid image = world.addImage();
    world.model.setSelectedImage(image);
    world.model.settle();
    press(world, "ctrl+c", 1);
    ASSERT_TRUE(waitTurningEvents([&] { return world.model.notice().has_value(); }, 60));
    const QImage copied = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")));
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(world.model.notice(), QStringLiteral("Copied %1 \u00D7 %2").arg(copied.width()).arg(copied.height()));
    EXPECT_TRUE(world.window.isVisible());

    world.model.setSelectedImage(std::nullopt);
    world.model.settle();
    press(world, "ctrl+c", 1);
    ASSERT_TRUE(waitTurningEvents([&] { return !world.window.isVisible(); }, 60)) << "the window closes";
    QWidget* toast = Toast::current();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->accessibleName(), QStringLiteral("Copied to clipboard"));
    EXPECT_TRUE(world.prompter.alerts.empty());
}

// Ctrl+D puts copies one step beside the selected annotations, selects them alone and says how many.
TEST(ScreenshotCommands, DuplicateSaysWhatItCopied)
{
    ASSERT_TRUE(kManaged);
    CommandsWorld world;
    world.addImage();
    const Annotation a = shape({ 0.1, 0.1 }, { 0.3, 0.2 });
    const Annotation b = shape({ 0.4, 0.4 }, { 0.5, 0.6 }, AnnotationKind::ellipse);
    const Annotation c = shape({ 0.6, 0.1 }, { 0.9, 0.3 }, AnnotationKind::arrow);
    world.add({ a, b, c });
    EXPECT_FALSE(world.commands().isAttached(Command::duplicate)) << "nothing selected";

    world.select({ a });
    press(world, "ctrl+d", 1);
    std::vector<Annotation> copies = world.addedSince(3);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(near(shiftOf(copies[0], a), { 0.02, 0.02 }));
    EXPECT_EQ(copies[0].kind, a.kind);
    EXPECT_NE(copies[0].id, a.id);
    EXPECT_EQ(world.model.selection(), TimelineSelection::annotation(copies[0].id));
    EXPECT_EQ(world.model.notice(), QStringLiteral("Duplicated the annotation"));

    world.select({ a, b, c });
    press(world, "ctrl+d", 1);
    copies = world.addedSince(4);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(world.model.selection(), TimelineSelection::annotations(idsOf(copies)));
    EXPECT_EQ(world.model.notice(), QStringLiteral("Duplicated 3 annotations"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(AnnotationClipboard::mimeType()))
        << "duplicating leaves the clipboard alone";
}

// Delete and forward Delete remove the selected annotations (a step with its badge file and number, the other steps
// keeping theirs) or else the selected image with its file, leaving crop mode.
TEST(ScreenshotCommands, DeleteRemovesTheSelectionWithItsFiles)
{
    ASSERT_TRUE(kManaged);
    for (const char* key : { "BackSpace", "Delete" }) {
        SCOPED_TRACE(key);
        CommandsWorld world;
        const QUuid image = world.addImage();
        const Annotation a = shape({ 0.1, 0.1 }, { 0.3, 0.2 });
        const Annotation b = shape({ 0.4, 0.4 }, { 0.5, 0.6 });
        world.add({ a, b });
        const Annotation one = world.badge(QStringLiteral("one.png"), 1);
        const Annotation two = world.badge(QStringLiteral("two.png"), 2);
        EXPECT_FALSE(world.commands().isAttached(Command::deleteBackward)) << "nothing selected";

        world.select({ a, b });
        press(world, key, 1);
        EXPECT_FALSE(world.annotation(a.id));
        EXPECT_FALSE(world.annotation(b.id));
        EXPECT_TRUE(world.model.selection().isNone());
        EXPECT_EQ(world.model.notice(), QStringLiteral("Deleted 2 annotations"));
        EXPECT_EQ(world.canvas().images.size(), 1u) << "the image stays";

        world.noticeTimer->fire();
        world.select({ one });
        press(world, key, 1);
        EXPECT_FALSE(world.annotation(one.id));
        EXPECT_FALSE(QFileInfo::exists(QDir(world.assets()).filePath(QStringLiteral("one.png"))));
        EXPECT_TRUE(QFileInfo::exists(QDir(world.assets()).filePath(QStringLiteral("two.png"))));
        EXPECT_EQ(world.canvas().steps, (std::map<QUuid, int> { { two.id, 2 } }));
        EXPECT_FALSE(world.model.notice()) << "one annotation goes without a notice";

        const QString asset = QDir(world.assets()).filePath(world.canvas().images.front().asset);
        ASSERT_TRUE(QFileInfo::exists(asset));
        world.model.setSelectedImage(image);
        world.model.setTool(ScreenshotTool::crop);
        world.model.settle();
        press(world, key, 1);
        EXPECT_TRUE(world.canvas().images.empty());
        EXPECT_FALSE(QFileInfo::exists(asset));
        EXPECT_FALSE(world.model.selectedImage());
        EXPECT_FALSE(world.model.tool());
        EXPECT_TRUE(world.annotation(two.id)) << "annotations do not live on an image";
        EXPECT_FALSE(world.base.library().raw().empty()) << "the library keeps its picture";
    }
}

// Escape is either the window's Cancel or the overlay's end of a drawing tool, never both: with crop or steps it
// leaves the tool, then clears the selection; with a drawing tool the overlay's Escape ends it.
TEST(ScreenshotCommands, EscapeLeavesTheToolThenTheSelection)
{
    ASSERT_TRUE(kManaged);
    CommandsWorld world;
    const QUuid image = world.addImage();
    const Annotation a = shape({ 0.1, 0.1 }, { 0.3, 0.2 });
    world.add({ a });

    world.model.setSelectedImage(image);
    world.model.setTool(ScreenshotTool::crop);
    world.model.settle();
    press(world, "Escape", 1);
    EXPECT_FALSE(world.model.tool());
    EXPECT_EQ(world.model.selectedImage(), image) << "leaving crop keeps the image selected";
    press(world, "Escape", 1);
    EXPECT_FALSE(world.model.selectedImage());

    world.select({ a });
    world.model.setTool(ScreenshotTool::steps);
    world.model.settle();
    press(world, "Escape Escape", 2);
    EXPECT_FALSE(world.model.tool());
    EXPECT_TRUE(world.model.selection().isNone());

    for (const ScreenshotTool tool : { ScreenshotTool::rectangle, ScreenshotTool::blur }) {
        SCOPED_TRACE(toString(tool).toStdString());
        world.select({ a });
        world.model.setTool(tool);
        world.model.settle();
        EXPECT_FALSE(world.commands().isAttached(Command::cancel));
        press(world, "Escape", 1);
        EXPECT_FALSE(world.model.tool()) << "the overlay ended the drawing tool";
        EXPECT_EQ(world.model.selection(), TimelineSelection::annotation(a.id)) << "the selection stays";
    }

    // Return and the keypad's Enter are Done while cropping.
    for (const char* key : { "Return", "KP_Enter" }) {
        SCOPED_TRACE(key);
        world.model.setSelectedImage(image);
        world.model.setTool(ScreenshotTool::crop);
        world.model.settle();
        press(world, key, 1);
        EXPECT_FALSE(world.model.tool()) << "Done while cropping";
        EXPECT_FALSE(world.commands().isAttached(Command::done));
    }
}

// Pastes of one copy land a step further each time (back from an edge), each selecting only its own copy; copying
// again starts at one step.
TEST(ScreenshotPaste, RepeatedPastesStepAwayAndACopyStartsAgain)
{
    ASSERT_TRUE(kManaged);
    CommandsWorld world;
    world.addImage();
    // 0.03 from the bottom edge: the second and third pastes step back up on that axis.
    const Annotation a = shape({ 0.3, 0.5 }, { 0.5, 0.97 });
    world.add({ a });
    world.select({ a });
    press(world, "ctrl+c", 1);
    EXPECT_EQ(world.model.notice(), QStringLiteral("Copied the annotation"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(AnnotationClipboard::mimeType()));

    const QPointF expected[] = { { 0.02, 0.02 }, { 0.04, -0.04 }, { 0.06, -0.06 } };
    for (const QPointF shift : expected) {
        const size_t before = world.canvas().annotations.size();
        press(world, "ctrl+v", 1);
        const std::vector<Annotation> pasted = world.addedSince(before);
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_TRUE(near(shiftOf(pasted[0], a), shift))
            << pasted[0].from.x() << ", " << pasted[0].from.y() << " for " << shift.x() << ", " << shift.y();
        EXPECT_EQ(pasted[0].start, 0);
        EXPECT_EQ(pasted[0].end, ScreenshotEditorModel::kAnnotationEnd);
        EXPECT_EQ(world.model.selection(), TimelineSelection::annotation(pasted[0].id));
    }

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        world.select({ a });
        const size_t before = world.canvas().annotations.size();
        press(world, "ctrl+c ctrl+v", 2);
        const std::vector<Annotation> pasted = world.addedSince(before);
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_TRUE(near(shiftOf(pasted[0], a), { 0.02, 0.02 })) << "a new copy starts again at one step";
    }
}

// A pasted step badge keeps its number and gets a picture file of its own; a pasted blur region still blurs; pasting
// annotations clears the selected image.
TEST(ScreenshotPaste, StepsAndBlursKeepWhatTheyAre)
{
    ASSERT_TRUE(kManaged);
    CommandsWorld world;
    const QUuid image = world.addImage();
    const Annotation step = world.badge(QStringLiteral("badge.png"), 4);
    const Annotation blur = shape({ 0.5, 0.5 }, { 0.7, 0.7 });
    world.add({ blur });
    ScreenshotCanvas canvas = world.canvas();
    canvas.blurRegions.insert(blur.id);
    world.workspace->setCanvas(canvas);

    world.select({ step, blur });
    press(world, "ctrl+c", 1);
    EXPECT_EQ(world.model.notice(), QStringLiteral("Copied 2 annotations"));
    world.model.setSelectedImage(image);
    world.model.settle();
    const size_t before = world.canvas().annotations.size();
    press(world, "ctrl+v", 1);
    const std::vector<Annotation> pasted = world.addedSince(before);
    ASSERT_EQ(pasted.size(), 2u);
    const Annotation& badge = pasted[0];
    EXPECT_EQ(world.canvas().steps.at(badge.id), 4);
    EXPECT_EQ(world.canvas().steps.at(step.id), 4) << "the original keeps its number";
    ASSERT_TRUE(badge.imageAsset);
    EXPECT_NE(*badge.imageAsset, QStringLiteral("badge.png"));
    QFile copied(QDir(world.assets()).filePath(*badge.imageAsset));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), png(Qt::blue));
    EXPECT_TRUE(world.canvas().blurRegions.contains(pasted[1].id));
    EXPECT_TRUE(world.canvas().blurRegions.contains(blur.id));
    EXPECT_FALSE(world.model.selectedImage());
    EXPECT_EQ(world.model.selection(), TimelineSelection::annotations(idsOf(pasted)));
}

// What else the clipboard may hold: annotations of a recording are refused with the notice, a picture becomes a
// library item and a selected canvas image, and a picture that cannot be written into the canvas is not placed.
TEST(ScreenshotPaste, OtherContentsOfTheClipboard)
{
    ASSERT_TRUE(kManaged);
    {
        SCOPED_TRACE("annotations of a recording");
        CommandsWorld world;
        world.addImage();
        const Annotation caption;
        AnnotationClipboard::make({ caption.id }, { caption }, world.assets(), AnnotationClipboard::Space::recording)
            ->write(*QGuiApplication::clipboard());
        const ScreenshotCanvas before = world.canvas();
        press(world, "ctrl+v", 1);
        EXPECT_EQ(world.model.notice(), QStringLiteral("Copied from a recording \u2014 paste it there"));
        EXPECT_EQ(world.canvas(), before);
        EXPECT_TRUE(world.model.selection().isNone());
    }
    {
        SCOPED_TRACE("a PNG");
        CommandsWorld world;
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png(Qt::red, { 60, 40 }));
        QGuiApplication::clipboard()->setMimeData(data);
        press(world, "ctrl+v", 1);
        ASSERT_EQ(world.base.library().raw().size(), 1u);
        const ScreenshotItem item = world.base.library().raw().front();
        EXPECT_EQ(item.name, QStringLiteral("Pasted image"));
        EXPECT_EQ(item.source, ImageSource::pasted);
        ASSERT_EQ(world.canvas().images.size(), 1u);
        EXPECT_EQ(world.model.selectedImage(), world.canvas().images.front().id);
        EXPECT_EQ(world.canvas().images.front().libraryItem, item.id);
    }
    {
        SCOPED_TRACE("an assets folder that cannot be written");
        CommandsWorld world;
        const Annotation badge = world.badge(QStringLiteral("badge.png"), 1);
        AnnotationClipboard::make({ badge.id }, world.canvas().annotations, world.assets(),
            AnnotationClipboard::Space::canvas, {}, world.canvas().steps)
            ->write(*QGuiApplication::clipboard());
        // A plain file where the folder goes: nothing can be written into it, not even by the superuser.
        ASSERT_TRUE(QDir(world.assets()).removeRecursively());
        QFile blocker(world.assets());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const ScreenshotCanvas before = world.canvas();
        press(world, "ctrl+v", 1);
        EXPECT_EQ(world.model.notice(), QStringLiteral("Could not paste the image"));
        EXPECT_EQ(world.canvas(), before) << "nothing was placed";
    }
    {
        SCOPED_TRACE("a picture wider than a canvas reads back");
        CommandsWorld world;
        world.addImage();
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/tiff"), tiffClaiming({ 1'000'001, 1 }, false));
        QGuiApplication::clipboard()->setMimeData(data);
        const ScreenshotCanvas before = world.canvas();
        press(world, "ctrl+v", 1);
        EXPECT_EQ(world.model.notice(),
            QStringLiteral("Couldn't add the picture: it is wider or taller than 1,000,000 pixels."));
        EXPECT_EQ(world.canvas(), before);
        EXPECT_EQ(world.base.library().raw().size(), 1u) << "only the picture added before";
    }
    QImage photo(80, 60, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor::fromHsv((x * 9 + y * 5) % 360, 220, 80 + (x ^ y) % 170));
    const std::pair<const char*, QByteArray> cutShort[] = {
        { "image/gif", animatedGif({ 80, 60 }, { Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray, Qt::white }) },
        { "image/png", encodedPicture(photo, "png") },
        { "image/jpeg", encodedPicture(photo, "jpeg") },
    };
    for (const auto& [type, whole] : cutShort) {
        SCOPED_TRACE(std::string(type) + " cut in half");
        CommandsWorld world;
        world.addImage();
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(type), whole.left(whole.size() / 2));
        QGuiApplication::clipboard()->setMimeData(data);
        const ScreenshotCanvas before = world.canvas();
        press(world, "ctrl+v", 1);
        EXPECT_EQ(world.model.notice(), QStringLiteral("Couldn't add the picture: it is damaged or cut short."));
        EXPECT_EQ(world.canvas(), before);
        EXPECT_EQ(world.base.library().raw().size(), 1u) << "only the picture added before";
    }
    {
        SCOPED_TRACE("annotations past what a canvas holds");
        CommandsWorld world;
        world.addImage();
        std::vector<Annotation> boxes;
        for (qsizetype i = 1; i < ScreenshotCanvas::maxAnnotations; ++i)
            boxes.push_back(shape({ 0.2, 0.2 }, { 0.3, 0.3 }));
        world.add(boxes);
        const Annotation last = shape({ 0.4, 0.4 }, { 0.5, 0.5 });
        world.add({ last });
        world.select({ last });
        press(world, "ctrl+c", 1);
        const ScreenshotCanvas before = world.canvas();
        press(world, "ctrl+v", 1);
        EXPECT_EQ(world.model.notice(), QString::fromLatin1(ScreenshotWorkspace::fullNotice));
        EXPECT_EQ(world.canvas(), before);
        press(world, "ctrl+d", 1);
        EXPECT_EQ(world.model.notice(), QString::fromLatin1(ScreenshotWorkspace::fullNotice));
        EXPECT_EQ(world.canvas(), before);
    }
}

namespace {

// A real click of the left button at a point of the widget.
void clickAt(QWidget* widget, QPointF point)
{
    const QPoint global = widget->mapToGlobal(point.toPoint());
    ASSERT_TRUE(kServer->xdotool({ QStringLiteral("mousemove"), QString::number(global.x()),
        QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1") }));
}

// The stage point of a point in the canvas's annotation space, in unit coordinates.
QPointF stagePointOf(const CommandsWorld& world, QPointF unit)
{
    const QRectF space = world.canvas().annotationSpace;
    return world.model.controller().stagePoint(
        { space.x() + unit.x() * space.width(), space.y() + unit.y() * space.height() });
}

} // namespace

// A caption typed and left takes none of the window's keys with it: however the typing ends, a tool letter, Ctrl+V
// with a picture on the clipboard, and Ctrl+C and Delete with a picture selected work again at once.
TEST(ScreenshotCommands, KeysComeBackWhenTypingEnds)
{
    ASSERT_TRUE(kManaged);
    ASSERT_TRUE(RenderEngine::shared());
    struct Ending {
        const char* name;
        std::function<void(CommandsWorld&, const Annotation& other)> end;
    };
    const Ending endings[] = {
        { "Escape", [](CommandsWorld&, const Annotation&) { ASSERT_TRUE(pressShortcuts(QStringLiteral("Escape"), 0)); } },
        { "a click on the empty stage",
            [](CommandsWorld& world, const Annotation&) { clickAt(world.view->stage(), { 12, 12 }); } },
        { "a click on another annotation",
            [](CommandsWorld& world, const Annotation& other) {
                clickAt(world.view->stage(), stagePointOf(world, (other.from + other.to) / 2));
            } },
        { "a tool button",
            [](CommandsWorld& world, const Annotation&) {
                QWidget* button = world.view->toolRailPane()->button(u'r');
                clickAt(button, QRectF(button->rect()).center());
            } },
    };
    struct Key {
        const char* name;
        const char* keys;
        bool selectsImage;
        std::function<bool(CommandsWorld&, size_t imagesBefore)> done;
    };
    const Key keys[] = {
        { "a tool letter", "o", false,
            [](CommandsWorld& world, size_t) { return world.model.tool() == ScreenshotTool::ellipse; } },
        { "Ctrl+V with a picture", "ctrl+v", false,
            [](CommandsWorld& world, size_t before) { return world.canvas().images.size() == before + 1; } },
        { "Ctrl+C with a picture selected", "ctrl+c", true,
            [](CommandsWorld&, size_t) {
                return QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png"));
            } },
        { "Delete with a picture selected", "Delete", true,
            [](CommandsWorld& world, size_t before) { return world.canvas().images.size() == before - 1; } },
    };
    for (const Ending& ending : endings) {
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(ending.name) + ", then " + key.name);
            CommandsWorld world;
            const QUuid image = world.addImage();
            Annotation other = shape({ 0.1, 0.1 }, { 0.3, 0.3 });
            other.filled = true;
            world.add({ other });
            world.model.settle();

            press(world, "t", 1);
            ASSERT_TRUE(world.model.editingCaption());
            ASSERT_TRUE(waitTurningEvents([] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); }));
            const QUuid caption = *world.model.editingCaption();
            ASSERT_TRUE(pressShortcuts(QStringLiteral("a b c"), 0));
            ASSERT_TRUE(waitTurningEvents([&] {
                const Annotation* typed = world.annotation(caption);
                return typed && typed->text.endsWith(QStringLiteral("abc"));
            }));

            ending.end(world, other);
            ASSERT_TRUE(waitTurningEvents([&] {
                world.model.settle();
                return !world.model.editingCaption();
            }));
            EXPECT_FALSE(world.model.isTyping());
            ASSERT_NE(world.annotation(caption), nullptr) << "the typed caption stays";

            QGuiApplication::clipboard()->setImage(QImage(QSize(30, 20), QImage::Format_RGB32));
            if (key.selectsImage) {
                QGuiApplication::clipboard()->setText(QStringLiteral("no picture yet"));
                world.model.setTool(std::nullopt);
                world.model.setSelectedImage(image);
                world.model.settle();
            }
            const size_t before = world.canvas().images.size();
            press(world, key.keys, 1);
            // Copying renders the finished picture first.
            EXPECT_TRUE(waitTurningEvents([&] { return key.done(world, before); }, 60));
            EXPECT_TRUE(world.window.isVisible());
        }
    }
}

// A new caption's "Text" is there to be typed over: the first key replaces it. Left untouched, it stays "Text".
TEST(ScreenshotCommands, ANewCaptionsPlaceholderGivesWayToTyping)
{
    ASSERT_TRUE(kManaged);
    ASSERT_TRUE(RenderEngine::shared());
    struct Case {
        const char* name;
        const char* keys; // typed after T; empty: nothing
        const char* text;
    };
    const Case cases[] = {
        { "typed over", "L o o k space h e r e", "Look here" },
        { "left alone", "", "Text" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandsWorld world;
        world.addImage();
        world.model.settle();
        press(world, "t", 1);
        ASSERT_TRUE(world.model.editingCaption());
        const QUuid caption = *world.model.editingCaption();
        ASSERT_TRUE(waitTurningEvents([] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()); }));
        auto* field = qobject_cast<QTextEdit*>(QApplication::focusWidget());
        EXPECT_EQ(field->textCursor().selectedText(), QStringLiteral("Text")) << "selected as typing starts";
        if (*c.keys == 0) {
            waitTurningEvents([] { return false; }, 0.3);
            keepGrab(world.window.grab().toImage(), QStringLiteral("screenshot-caption-new.png"));
        }
        ASSERT_TRUE(pressShortcuts(QLatin1String(c.keys) + QStringLiteral(" Escape"), 0));
        ASSERT_TRUE(waitTurningEvents([&] {
            world.model.settle();
            return !world.model.editingCaption();
        }));
        ASSERT_NE(world.annotation(caption), nullptr);
        EXPECT_EQ(world.annotation(caption)->text, QLatin1String(c.text));
    }
}

// The empty canvas's Paste is on while the clipboard holds a picture or annotations, off for anything else, and a
// click on it pastes as Ctrl+V does.
TEST(ScreenshotPaste, TheEmptyCanvasPasteButtonFollowsTheClipboard)
{
    ASSERT_TRUE(kManaged);
    struct Case {
        const char* name;
        std::function<void(CommandsWorld&)> fill;
        bool enabled;
        size_t images; // on the canvas after a click
        size_t annotations;
    };
    const Case cases[] = {
        { "text", [](CommandsWorld&) { QGuiApplication::clipboard()->setText(QStringLiteral("words")); }, false, 0, 0 },
        { "a picture",
            [](CommandsWorld&) {
                auto* data = new QMimeData;
                data->setData(QStringLiteral("image/png"), png(Qt::red, { 60, 40 }));
                QGuiApplication::clipboard()->setMimeData(data);
            },
            true, 1, 0 },
        { "annotations of a canvas",
            [](CommandsWorld& world) {
                const Annotation a = shape({ 0.1, 0.1 }, { 0.3, 0.2 });
                AnnotationClipboard::make({ a.id }, { a }, world.assets(), AnnotationClipboard::Space::canvas)
                    ->write(*QGuiApplication::clipboard());
            },
            true, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandsWorld world;
        c.fill(world);
        QPushButton* paste = world.view->stage()->emptyState()->pasteButton();
        ASSERT_TRUE(waitTurningEvents([&] { return paste->isEnabled() == c.enabled; }));
        ASSERT_TRUE(paste->isVisible());
        if (!c.enabled)
            continue;
        clickAt(paste, QRectF(paste->rect()).center());
        EXPECT_TRUE(waitTurningEvents([&] {
            world.model.settle();
            return world.canvas().images.size() == c.images && world.canvas().annotations.size() == c.annotations;
        }));
    }
}
