// The finished picture of a screenshot canvas: drawn by the GPU, copied to the X clipboard, saved and exported into
// real folders, with the toasts, notices and alerts a person sees.
#include "ScreenshotWindow/ScreenshotOutput.h"

#include "App/Desktop/OwnFolders.h"
#include "App/TerminationSignals.h"
#include "Controls/Toast.h"
#include "Export/ExportFolder.h"
#include "Render/RenderEngine.h"
#include "ScreenshotWindow/CanvasStage.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ScreenshotWindow/ScreenshotEditorView.h"
#include "ScreenshotWindow/StageChrome.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/ClipboardTakenElsewhere.h"
#include "TestSupport/FilePanels.h"
#include "TestSupport/HostileNames.h"
#include "TestSupport/ManualTimer.h"
#include "TestSupport/RecordingPrompter.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/ShownText.h"
#include "TestSupport/SmallDisk.h"
#include "TestSupport/TestFiles.h"
#include "TestSupport/Waiting.h"
#include "TestSupport/WorkspaceWorld.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const bool kOnTheXServer = preferTheXServer();

// An editor on a canvas with one opaque picture and a background of none, so the picture's padding is transparent.
class OutputWorld {
public:
    explicit OutputWorld(std::shared_ptr<Compositor> compositor = RenderEngine::shared())
        : preferences(folder.filePath(QStringLiteral("Tavrin.conf")))
        , workspace(base.workspace(compositor))
        , model(*workspace, compositor, std::nullopt, preferences)
        , output(model, preferences)
    {
        preferences.setScreenshotsDirectory(folder.filePath(QStringLiteral("Shots")));
        preferences.setCopyScreenshotOnSave(false);
        workspace->add(base.picture({ 300, 200 }, QColor(30, 160, 90)));
        ScreenshotCanvas canvas = workspace->canvas();
        canvas.render.background = BackgroundStyle::None {};
        canvas.title = QStringLiteral("Shot");
        workspace->setCanvas(canvas);
        output.closeWindow = [this] { ++closed; };
    }

    // Runs the operation to its end.
    void finish(QFuture<void> operation)
    {
        ASSERT_TRUE(waitTurningEvents([&] { return operation.isFinished(); }, 30));
        QCoreApplication::processEvents();
    }

    QString shots() const { return folder.filePath(QStringLiteral("Shots")); }
    QStringList saved() const { return QDir(shots()).entryList(QDir::Files, QDir::Name); }
    std::optional<CanvasExportInfo> exportInfo() const { return workspace->canvas().exportInfo; }
    QString toastText() const
    {
        QWidget* toast = Toast::current();
        return toast ? toast->accessibleName() : QString();
    }

    QTemporaryDir folder;
    WorkspaceWorld base;
    Preferences preferences;
    std::unique_ptr<ScreenshotWorkspace> workspace;
    ScreenshotEditorModel model;
    ScreenshotOutput output;
    RecordingPrompter prompter;
    int closed = 0;
};

bool isPictureGreen(QColor c)
{
    return c.alpha() == 255 && c.green() > 140 && c.red() < 50;
}

// As the user picks the type at index in the panel's list of types.
void chooseType(QFileDialog& dialog, int index)
{
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    types->setCurrentIndex(index);
    emit types->activated(index);
    emit types->textActivated(types->itemText(index));
}

// "PNG" or "JPEG" by the file's first bytes, else "other".
QString contentKind(const QString& path)
{
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    if (head == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return QStringLiteral("PNG");
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("JPEG");
    return QStringLiteral("other");
}

// The export from dialog written as the PNG file name in the export folder, with its notice and no alert, and the
// panel gone; the file is removed afterwards.
void expectExported(OutputWorld& world, const PanelPrompter& panels, QFileDialog* dialog, const QString& name)
{
    // The panel deletes itself once answered, while the events turn.
    const QPointer<QFileDialog> panel(dialog);
    const QString written = QDir(exportDirectory()).filePath(name);
    const auto removeWritten = qScopeGuard([&] { QFile::remove(written); });
    ASSERT_TRUE(waitTurningEvents(
        [&] { return world.exportInfo() && world.exportInfo()->savedPath == std::optional<QString>(written); }, 30));
    EXPECT_EQ(contentKind(written), QStringLiteral("PNG"));
    EXPECT_EQ(world.model.notice(), QStringLiteral("Saved ") + name);
    EXPECT_TRUE(panels.alerts.empty());
    ASSERT_TRUE(waitTurningEvents([&] { return !panel || !panel->isVisible(); }, 5));
}

// The window prompter's panels and alerts, shown for real. Installed while it lives.
class ShowingPrompter : public WindowPrompter {
public:
    ShowingPrompter() { Prompter::install(this); }
    ~ShowingPrompter() override { Prompter::install(nullptr); }
};

} // namespace

// Copying puts PNG and TIFF on the clipboard with the transparency kept, records the copy, and either closes the
// window with the toast or keeps it with the notice of the picture's size.
TEST(ScreenshotOutput, CopyKeepsTransparencyAndSaysWhatHappened)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    OutputWorld world;
    world.finish(world.output.copyImage(false));
    EXPECT_TRUE(world.prompter.alerts.empty());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    for (const char* type : { "image/png", "image/tiff" }) {
        SCOPED_TRACE(type);
        const QImage copied = QImage::fromData(data->data(QLatin1String(type)));
        ASSERT_FALSE(copied.isNull());
        EXPECT_EQ(copied.pixelColor(2, 2).alpha(), 0) << "the padding stays transparent";
        EXPECT_TRUE(isPictureGreen(copied.pixelColor(copied.width() / 2, copied.height() / 2)));
        EXPECT_EQ(world.model.notice(), QStringLiteral("Copied %1 \u00D7 %2").arg(copied.width()).arg(copied.height()));
    }
    EXPECT_EQ(world.closed, 0);
    ASSERT_TRUE(world.exportInfo());
    EXPECT_TRUE(world.exportInfo()->copied);
    EXPECT_TRUE(world.workspace->isWorthKeeping());

    world.finish(world.output.copyImage(true));
    EXPECT_EQ(world.closed, 1);
    EXPECT_EQ(world.toastText(), QStringLiteral("Copied to clipboard"));
}

// Saving never replaces a file: Shot.png, then Shot (2).png; the name takes "-" for "/" and ":"; the toast names the
// folder and says when the picture was copied too; the export information keeps the path and the copy.
TEST(ScreenshotOutput, SavesUnderAFreeNameAndRecordsIt)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    OutputWorld world;
    world.finish(world.output.saveImage());
    world.preferences.setCopyScreenshotOnSave(true);
    world.finish(world.output.saveImage());
    EXPECT_TRUE(world.prompter.alerts.empty());
    EXPECT_EQ(world.saved(), QStringList({ QStringLiteral("Shot (2).png"), QStringLiteral("Shot.png") }));
    EXPECT_EQ(world.closed, 2);
    EXPECT_EQ(world.toastText(), QStringLiteral("Saved to Shots and copied"));
    ASSERT_TRUE(world.exportInfo());
    EXPECT_EQ(world.exportInfo()->savedPath, QDir(world.shots()).filePath(QStringLiteral("Shot (2).png")));
    EXPECT_TRUE(world.exportInfo()->copied);
    const QImage written(QDir(world.shots()).filePath(QStringLiteral("Shot.png")));
    EXPECT_TRUE(isPictureGreen(written.pixelColor(written.width() / 2, written.height() / 2)));
    EXPECT_EQ(written.pixelColor(2, 2).alpha(), 0);

    EXPECT_EQ(ScreenshotOutput::baseName(QStringLiteral("a/b:c")), QStringLiteral("a-b-c"));
}

TEST(ScreenshotOutput, AFreeNameIsClaimedPastTheTakenOnes)
{
    struct Case {
        const char* name;
        QStringList present;
        const char* claimed;
    };
    const Case cases[] = {
        { "empty folder", {}, "Shot.png" },
        { "the first taken", { "Shot.png" }, "Shot (2).png" },
        { "two taken", { "Shot.png", "Shot (2).png" }, "Shot (3).png" },
        { "only the second taken", { "Shot (2).png" }, "Shot.png" },
        { "a link takes its name", { "@Shot.png" }, "Shot (2).png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        for (const QString& name : c.present) {
            if (name.startsWith(QLatin1Char('@')))
                QFile::link(folder.filePath(QStringLiteral("nowhere")), folder.filePath(name.mid(1)));
            else
                writeFile(folder.filePath(name), "taken");
        }
        QString reason;
        const QString path = ScreenshotOutput::claimFreeName(folder.path(), QStringLiteral("Shot"), &reason);
        EXPECT_EQ(QFileInfo(path).fileName(), QLatin1String(c.claimed)) << reason.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile()) << "the name is claimed on disk";
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }
    // A name is kept as typed past the first: a "%1" in it is no place for the number.
    for (const QString& base : { QStringLiteral("Shot %1"), QStringLiteral("Shot %2 %1"), QStringLiteral("50% %L1") }) {
        SCOPED_TRACE(base.toStdString());
        QTemporaryDir folder;
        writeFile(folder.filePath(base + QStringLiteral(".png")), "taken");
        QString reason;
        const QString path = ScreenshotOutput::claimFreeName(folder.path(), base, &reason);
        EXPECT_EQ(QFileInfo(path).fileName().toStdString(), (base + QStringLiteral(" (2).png")).toStdString())
            << reason.toStdString();
    }
    // A folder that cannot take a file: no name, and the system's reason.
    QTemporaryDir folder;
    QString reason;
    EXPECT_TRUE(ScreenshotOutput::claimFreeName(folder.filePath(QStringLiteral("gone")), QStringLiteral("Shot"), &reason)
                    .isEmpty());
    EXPECT_FALSE(reason.isEmpty());
}

// Export as JPEG is flattened on white; as PNG it keeps its transparency; the notice names the file; the format
// follows the chosen file's suffix.
TEST(ScreenshotOutput, ExportsPngWithTransparencyAndJpegOnWhite)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    OutputWorld world;
    const QString jpeg = world.folder.filePath(QStringLiteral("Out.JPG"));
    world.prompter.files = QStringList { jpeg };
    world.output.exportImage();
    ASSERT_EQ(world.prompter.panels.size(), 1u);
    EXPECT_TRUE(world.prompter.panels.front().save);
    EXPECT_EQ(world.prompter.panels.front().filters,
        QStringList({ QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)") }));
    EXPECT_TRUE(world.prompter.panels.front().folder.endsWith(QStringLiteral("/Shot.png")));
    ASSERT_TRUE(waitTurningEvents([&] { return QFileInfo::exists(jpeg); }, 30));
    ASSERT_TRUE(waitTurningEvents([&] { return world.model.notice().has_value(); }, 10));
    EXPECT_EQ(world.model.notice(), QStringLiteral("Saved Out.JPG"));
    const QImage flat(jpeg, "JPEG");
    ASSERT_FALSE(flat.isNull());
    const QColor corner = flat.pixelColor(2, 2);
    EXPECT_GT(corner.red(), 245) << "transparency becomes white";
    EXPECT_GT(corner.blue(), 245);
    EXPECT_EQ(world.exportInfo()->format, QStringLiteral("JPEG"));
    EXPECT_FALSE(world.exportInfo()->copied);
    EXPECT_EQ(world.closed, 0);

    const QString png = world.folder.filePath(QStringLiteral("Out.png"));
    world.finish(world.output.exportTo(png, CanvasRenderer::Format::png));
    EXPECT_EQ(QImage(png).pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(world.exportInfo()->format, QStringLiteral("PNG"));
    EXPECT_TRUE(world.prompter.alerts.empty());
}

// The type chosen in the export panel decides what is written, whatever the name typed says, and the name is made to
// fit it: another type's suffix is replaced, a missing or unknown one added, the type's own kept in any case.
TEST(ScreenshotOutput, TheChosenTypeDecidesTheExportAndTheNameFollows)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    struct Case {
        int type; // 0 PNG, 1 JPEG: the panel's order
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        { 0, "shot.png", "shot.png" },
        { 0, "shot.jpg", "shot.png" },
        { 0, "shot.jpeg", "shot.png" },
        { 0, "shot", "shot.png" },
        { 0, "shot.PNG", "shot.PNG" },
        { 1, "shot.png", "shot.jpg" },
        { 1, "shot.jpg", "shot.jpg" },
        { 1, "shot.jpeg", "shot.jpeg" },
        { 1, "shot", "shot.jpg" },
        { 1, "shot.PNG", "shot.jpg" },
        { 1, "shot.v2", "shot.v2.jpg" },
    };
    OutputWorld world;
    PanelPrompter panels;
    for (const Case& c : cases) {
        const QString kind = c.type == 0 ? QStringLiteral("PNG") : QStringLiteral("JPEG");
        SCOPED_TRACE(kind.toStdString() + " chosen, typed " + c.typed);
        QTemporaryDir folder;
        world.output.exportImage();
        QFileDialog* dialog = shownFilePanel();
        ASSERT_TRUE(dialog);
        dialog->setDirectory(folder.path());
        // The type first, then the name: Qt changes the name's suffix when the type changes, a name typed after
        // it stays as typed.
        chooseType(*dialog, c.type);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QLatin1String(c.typed));
        QMetaObject::invokeMethod(dialog, "accept");
        const QString written = QDir(folder.path()).filePath(QLatin1String(c.written));
        // Written on a pool thread; recorded once the file is complete.
        ASSERT_TRUE(waitTurningEvents(
            [&] { return world.exportInfo() && world.exportInfo()->savedPath == std::optional<QString>(written); }, 30));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList { QLatin1String(c.written) });
        EXPECT_EQ(contentKind(written), kind);
        EXPECT_EQ(world.exportInfo()->format, kind);
        EXPECT_EQ(world.model.notice(), QStringLiteral("Saved ") + QLatin1String(c.written));
        // A prompter that leaves the name as typed gets the same.
        const auto [path, format] = ScreenshotOutput::exportTarget({ QStringLiteral("/x/") + c.typed, c.type });
        EXPECT_EQ(path, QStringLiteral("/x/") + c.written);
        EXPECT_EQ(format, c.type == 0 ? CanvasRenderer::Format::png : CanvasRenderer::Format::jpeg);
    }

    // The question whether to replace a file is asked about the name that is written: "shot.png" typed as JPEG
    // where "shot.jpg" exists asks about "shot.jpg", and No leaves it as it was.
    QTemporaryDir folder;
    writeFile(QDir(folder.path()).filePath(QStringLiteral("shot.jpg")), "kept");
    world.output.exportImage();
    QFileDialog* dialog = shownFilePanel();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(folder.path());
    chooseType(*dialog, 1);
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("shot.png"));
    panels.button = 1;
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].text, QStringLiteral("\u201cshot.jpg\u201d already exists. Do you want to replace it?"));
    EXPECT_EQ(panels.alerts[0].buttons, (QStringList { QStringLiteral("Replace"), QStringLiteral("Cancel") }));
    EXPECT_TRUE(dialog->isVisible()) << "Cancel keeps the panel open";
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList { QStringLiteral("shot.jpg") });
    EXPECT_EQ(readFile(QDir(folder.path()).filePath(QStringLiteral("shot.jpg"))), QByteArray("kept"));
}

// A clipboard that does not take the picture (another program took it just before, later than the last event this
// program saw) is the one alert, and the window stays: a copy records nothing; a save with copy keeps its file,
// recorded as saved and not copied, and says so. The next copy the clipboard takes still says "Copied to clipboard".
TEST(ScreenshotOutput, AClipboardThatDoesNotTakeThePictureIsTheAlert)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    struct Case {
        const char* name;
        std::function<QFuture<void>(OutputWorld&)> run;
        const char* detail;
        bool saves;
    };
    const Case cases[] = {
        { "copy and close", [](OutputWorld& world) { return world.output.copyImage(true); },
            "Could not copy to the clipboard.", false },
        { "copy keeping the window", [](OutputWorld& world) { return world.output.copyImage(false); },
            "Could not copy to the clipboard.", false },
        { "save and copy",
            [](OutputWorld& world) {
                world.preferences.setCopyScreenshotOnSave(true);
                return world.output.saveImage();
            },
            "It was saved to \u201CShots\u201D but could not be copied to the clipboard.", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputWorld world;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        {
            ClipboardTakenElsewhere other;
            ASSERT_TRUE(other.took());
            world.finish(c.run(world));
        }
        ASSERT_EQ(world.prompter.alerts.size(), 1u);
        EXPECT_EQ(world.prompter.alerts[0].text, QStringLiteral("The image could not be made."));
        EXPECT_EQ(world.prompter.alerts[0].detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(world.closed, 0);
        EXPECT_EQ(world.model.notice(), std::nullopt);
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
        if (c.saves) {
            EXPECT_EQ(world.saved(), QStringList { QStringLiteral("Shot.png") });
            ASSERT_TRUE(world.exportInfo());
            EXPECT_EQ(world.exportInfo()->savedPath, QDir(world.shots()).filePath(QStringLiteral("Shot.png")));
            EXPECT_FALSE(world.exportInfo()->copied);
        } else {
            EXPECT_FALSE(world.exportInfo());
        }

        world.finish(world.output.copyImage(true));
        EXPECT_EQ(world.prompter.alerts.size(), 1u);
        EXPECT_EQ(world.closed, 1);
        EXPECT_EQ(world.toastText(), QStringLiteral("Copied to clipboard"));
        EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    }
}

// A save or an export onto a full disk is the one alert, and it says why, as the system gives it: the sentence
// alone left the reason to the log. Nothing is left behind on the disk, and nothing is recorded.
TEST(ScreenshotOutput, AFailedWriteSaysTheSystemsReason)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    const struct {
        const char* name;
        std::function<QFuture<void>(OutputWorld&, const QString& folder)> run;
    } cases[] = {
        { "save",
            [](OutputWorld& world, const QString& folder) {
                world.preferences.setScreenshotsDirectory(folder);
                return world.output.saveImage();
            } },
        { "export",
            [](OutputWorld& world, const QString& folder) {
                return world.output.exportTo(QDir(folder).filePath(QStringLiteral("Shot.png")),
                    CanvasRenderer::Format::png);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDisk disk;
        ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs root";
        ASSERT_TRUE(disk.fill());
        const QStringList before = QDir(disk.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
        OutputWorld world;
        world.finish(c.run(world, disk.path()));
        ASSERT_EQ(world.prompter.alerts.size(), 1u);
        EXPECT_EQ(world.prompter.alerts[0].text, QStringLiteral("The image could not be made."));
        const QString detail = world.prompter.alerts[0].detail;
        EXPECT_TRUE(detail.startsWith(QStringLiteral("Could not "))) << detail.toStdString();
        EXPECT_TRUE(detail.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << detail.toStdString();
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), before);
        EXPECT_FALSE(world.exportInfo());
        EXPECT_EQ(world.closed, 0);
    }
}

// Without a GPU every way out shows the one alert and changes nothing: no file, no clipboard, no export record.
TEST(ScreenshotOutput, WithoutAPictureEveryWayOutShowsTheAlert)
{
    OutputWorld world(nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    world.finish(world.output.copyImage(true));
    world.finish(world.output.saveImage());
    world.finish(world.output.exportTo(world.folder.filePath(QStringLiteral("x.png")), CanvasRenderer::Format::png));
    ASSERT_EQ(world.prompter.alerts.size(), 3u);
    for (const Prompter::Alert& alert : world.prompter.alerts)
        EXPECT_EQ(alert.text, QStringLiteral("The image could not be made."));
    EXPECT_EQ(world.saved(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(world.folder.filePath(QStringLiteral("x.png"))));
    EXPECT_FALSE(world.exportInfo());
    EXPECT_EQ(world.closed, 0);
    if (kOnTheXServer) {
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
}

// A newer notice replaces the older at once and gets its own full time.
TEST(ScreenshotOutput, ANewerNoticeReplacesTheOlder)
{
    OutputWorld world(nullptr);
    auto log = std::make_shared<TimerLog>();
    world.model.setNoticeTimer(std::make_unique<ManualTimer>(log));
    world.model.show(QStringLiteral("first"));
    world.model.show(QStringLiteral("second"));
    EXPECT_EQ(world.model.notice(), QStringLiteral("second"));
    EXPECT_EQ(log->starts, 2);
    EXPECT_EQ(log->delay, std::chrono::milliseconds(1600));
    log->fire();
    EXPECT_EQ(world.model.notice(), std::nullopt);
}

// The Export panel proposes the canvas's whole name as it stands but for "/", which becomes "-" (in the field for
// the person to see), and Return writes that name, ":", quotes, markup, "%1", line breaks and all; a name typed
// instead is written as typed. The stage's notice keeps "Saved" and the name's end, a name too long for it shortened
// in its middle, inside the stage.
TEST(ScreenshotOutput, TheExportPanelProposesTheWholeName)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    QTemporaryDir home;
    const OwnFolders folders(home);
    OutputWorld world;
    PanelPrompter panels;
    ASSERT_TRUE(QDir().mkpath(exportDirectory()));
    const QString longTitle = QStringLiteral("\"") + QString(249, QLatin1Char('x')) + QStringLiteral("\"");
    ASSERT_EQ((longTitle + QStringLiteral(".png")).toUtf8().size(), 255);
    ScreenshotEditorView view(&world.model);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct Case {
        const char* label;
        QString title;
        QString proposed;
        QString typed; // empty: the proposal taken with Return
    };
    const Case cases[] = {
        { "markup and a slash", QStringLiteral("A&B <b>x</b> \"q\""), QStringLiteral("A&B <b>x<-b> \"q\".png"), {} },
        { "a colon", QStringLiteral("Call 10:30"), QStringLiteral("Call 10:30.png"), {} },
        { "quotes", QStringLiteral("Say \"hi\" & more"), QStringLiteral("Say \"hi\" & more.png"), {} },
        { "percent signs", QStringLiteral("Take %1 %2"), QStringLiteral("Take %1 %2.png"), {} },
        { "a line break", QStringLiteral("two\nlines"), QStringLiteral("two\nlines.png"), {} },
        { "255 bytes", longTitle, longTitle + QStringLiteral(".png"), {} },
        { "typed", QStringLiteral("Plain"), QStringLiteral("Plain.png"), QStringLiteral("\"q\" 100% %1\n.png") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScreenshotCanvas canvas = world.workspace->canvas();
        canvas.title = c.title;
        world.workspace->setCanvas(canvas);
        world.output.exportImage();
        QFileDialog* dialog = shownFilePanel();
        ASSERT_TRUE(dialog);
        QLineEdit* field = nameField(dialog);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), c.proposed);
        if (&c == &cases[0])
            keepGrab(dialog->grab().toImage(), QStringLiteral("export-panel-whole-name.png"));
        const QString name = c.typed.isEmpty() ? c.proposed : c.typed;
        if (c.typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Return);
        else
            saveUnder(dialog, c.typed);
        expectExported(world, panels, dialog, name);

        // The notice as the stage draws it.
        const QRectF stage(view.stage()->rect());
        const QString shown = StageChrome::noticeText(stage, *world.model.notice());
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Saved ") + name.left(1))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(".png"))) << shown.toStdString();
        const QRectF capsule = StageChrome::noticeRect(stage, *world.model.notice());
        EXPECT_GE(capsule.left(), stage.left());
        EXPECT_LE(capsule.right(), stage.right());
        if (c.title == longTitle) {
            EXPECT_TRUE(shown.contains(QChar(0x2026)) && shown.endsWith(QStringLiteral("x\".png")))
                << shown.toStdString();
            QTest::qWait(400); // the notice fades in
            keepGrab(view.grab().toImage(), QStringLiteral("export-notice-long-name.png"));
        }
    }
}

// The Export panel with names typed as a person types them: a name it cannot take ("/" naming a folder that is not
// there, too long for a file) leaves the panel open with the name as typed and the reason in plain words under it,
// and the name corrected and Return export there; every other name is written as typed, ".png" added where it was
// left out. A canvas whose name is too long for a file is proposed whole, and Return or a click on the greyed-out
// Save says why it cannot be used.
TEST(ScreenshotOutput, TheExportPanelSaysWhyItCannotTakeAName)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    QTemporaryDir home;
    const OwnFolders folders(home);
    OutputWorld world;
    PanelPrompter panels;
    const QString downloads = exportDirectory();
    ASSERT_TRUE(QDir().mkpath(downloads));
    const std::vector<TypedName> names = typedNames(QStringLiteral(".png"), QDir(downloads).dirName());
    int row = 0;
    for (const TypedName& name : names) {
        SCOPED_TRACE(name.label);
        world.output.exportImage();
        QFileDialog* dialog = shownFilePanel();
        ASSERT_TRUE(dialog);
        typeName(dialog, name, QStringLiteral("export-panel-refused-%1.png").arg(++row));
        expectExported(world, panels, dialog, name.written);
    }

    // The canvas's name of 252 bytes, proposed with ".png": Return says why, and the next Return after it is
    // shortened writes the picture.
    const TypedName& longest = names[2];
    ASSERT_EQ(std::string(longest.label), "252 bytes before the suffix");
    ScreenshotCanvas canvas = world.workspace->canvas();
    canvas.title = longest.typed;
    world.workspace->setCanvas(canvas);
    world.output.exportImage();
    QFileDialog* dialog = shownFilePanel();
    ASSERT_TRUE(dialog);
    QLineEdit* field = nameField(dialog);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), longest.typed + QStringLiteral(".png"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field->text(), longest.typed + QStringLiteral(".png"));
    EXPECT_EQ(shownReason(dialog), longest.reason);
    keepGrab(dialog->grab().toImage(), QStringLiteral("export-panel-long-canvas-name.png"));
    // One character before ".png" taken out, as a person does it.
    QTest::keyClick(field, Qt::Key_End);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(shownReason(dialog), QString());
    QTest::keyClick(field, Qt::Key_Return);
    expectExported(world, panels, dialog, longest.typed.left(251) + QStringLiteral(".png"));

    // A click on the greyed-out Save says the same as Return, and the panel stays with the name as proposed.
    world.output.exportImage();
    dialog = shownFilePanel();
    ASSERT_TRUE(dialog);
    field = nameField(dialog);
    ASSERT_TRUE(field);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(shownReason(dialog), QString());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field->text(), longest.typed + QStringLiteral(".png"));
    EXPECT_EQ(shownReason(dialog), longest.reason);
    keepGrab(dialog->grab().toImage(), QStringLiteral("export-panel-long-name-save-clicked.png"));
    dialog->reject();
}

// Export over a file whose name reads as markup: the question whether to replace it shows the name as it stands and
// fits the screen, nothing reads the named pipe a name points a picture at, and the program still answers (a
// SIGTERM reaches the main loop, Escape closes the question and leaves the panel); Replace writes the picture.
TEST(ScreenshotOutput, ExportOverAFileNamedAsMarkupAsksInWords)
{
    if (!kOnTheXServer)
        GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(RenderEngine::shared());
    QTemporaryDir home;
    const OwnFolders folders(home);
    OutputWorld world;
    const HostileNames hostile(world.folder.path());
    ShowingPrompter shown;
    ASSERT_TRUE(QDir().mkpath(exportDirectory()));
    int n = 0;
    for (const HostileNames::Name& c : hostile.names()) {
        SCOPED_TRACE(c.label);
        const QString file = QDir(exportDirectory()).filePath(c.name + QStringLiteral(".png"));
        const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
        writeFile(file, "kept");
        world.output.exportImage();
        QFileDialog* dialog = shownFilePanel();
        ASSERT_TRUE(dialog);
        saveUnder(dialog, QFileInfo(file).fileName());
        expectReplaceAskedInWords(QFileInfo(file).fileName(), QStringLiteral("export-replace-markup-name-%1.png").arg(++n));
        EXPECT_TRUE(dialog->isVisible()) << "the panel stays for another name";
        EXPECT_EQ(readFile(file), QByteArray("kept"));

        saveUnder(dialog, QFileInfo(file).fileName());
        QMessageBox* box = ShownAlert::showing();
        ASSERT_TRUE(box);
        QPushButton* replace = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Replace"))
                replace = qobject_cast<QPushButton*>(button);
        ASSERT_TRUE(replace);
        replace->click();
        ASSERT_TRUE(waitTurningEvents(
            [&] { return world.exportInfo() && world.exportInfo()->savedPath == std::optional<QString>(file); }, 30));
        EXPECT_EQ(contentKind(file), QStringLiteral("PNG"));
    }
    EXPECT_FALSE(hostile.pipeOpened()) << "a picture was read from the named pipe";
}
