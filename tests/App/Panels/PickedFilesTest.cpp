// Files picked together in Qt's file panel with the mouse, as a person picks them, on an X server of this program's
// own with openbox.
#include "App/Desktop/AppInProcess.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Project/ProjectDocument.h"
#include "Shell/PanelFolders.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/FilePanels.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/Printers.h"
#include "TestSupport/PrivateXServer.h"
#include "TestSupport/Waiting.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::test;

namespace {

PrivateXServer* const kServer = serverForTheApplication();
const bool kManaged = kServer->startWindowManager();

// Tavrin's application in this process, its file panels and alerts the real ones, the alerts kept.
class PickedFiles : public AppInProcess {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kServer->running() && kManaged);
        AppInProcess::SetUp();
        m_panels = std::make_unique<PanelPrompter>();
    }
    void TearDown() override
    {
        m_panels.reset();
        AppInProcess::TearDown();
    }

    // A click of the real mouse at `at` in widget, with Ctrl held when asked; placed by the panel's own window, so
    // that it lands where the window shows wherever the window manager put it.
    static bool clickAt(QWidget* widget, QPoint at, bool withCtrl)
    {
        QWidget* window = widget->window();
        const QPoint inWindow = widget->mapTo(window, at);
        QStringList steps { QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window->winId()),
            QString::number(inWindow.x()), QString::number(inWindow.y()) };
        if (withCtrl)
            steps << QStringLiteral("keydown") << QStringLiteral("ctrl");
        steps << QStringLiteral("click") << QStringLiteral("1");
        if (withCtrl)
            steps << QStringLiteral("keyup") << QStringLiteral("ctrl");
        return kServer->xdotool(steps);
    }

    // The paths picked in the panel's view, a click on the first and Ctrl+clicks on the others, once the view lists
    // the folder's items as `listed` names them, in their order (the panel lists a folder's items a few at a time,
    // and sorts them after: a click placed before then could land on another item); then a click on its Open button.
    static void pickAndOpen(
        QFileDialog* panel, const QStringList& listed, const QStringList& paths, const QString& grabName)
    {
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel, 20000));
        QAbstractItemView* view = shownFileView(panel);
        ASSERT_TRUE(view);
        auto* files = qobject_cast<QFileSystemModel*>(view->model());
        ASSERT_TRUE(files);
        const QModelIndex folder = files->index(QFileInfo(paths.first()).absolutePath());
        const auto shownNames = [&] {
            QStringList names;
            for (int row = 0; row < files->rowCount(folder); ++row)
                names << files->index(row, 0, folder).data().toString();
            return names;
        };
        ASSERT_TRUE(waitTurningEvents([&] { return shownNames() == listed; }))
            << shownNames().join(QStringLiteral(" | ")).toStdString();
        for (const QString& path : paths) {
            const QModelIndex item = files->index(path);
            ASSERT_TRUE(item.isValid() && !view->visualRect(item).isEmpty()) << path.toStdString();
            ASSERT_TRUE(clickAt(view->viewport(), view->visualRect(item).center(), path != paths.first()));
            ASSERT_TRUE(waitTurningEvents([&] {
                return view->selectionModel()->isRowSelected(files->index(path).row(), folder);
            })) << "picked "
                << path.toStdString();
        }
        QStringList picked;
        for (const QModelIndex& row : view->selectionModel()->selectedRows())
            if (row.parent() == folder)
                picked << row.data(QFileSystemModel::FilePathRole).toString();
        picked.sort();
        QStringList wanted = paths;
        wanted.sort();
        EXPECT_EQ(picked, wanted);
        keepGrab(panel->grab().toImage(), grabName);
        auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(buttons);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open && open->isEnabled());
        ASSERT_TRUE(clickAt(open, open->rect().center(), false));
    }

    std::unique_ptr<PanelPrompter> m_panels;
};

} // namespace

// Names that Qt's panel writes into its field as '"a" "b"' when several are picked, each holding '"', markup, "%1"
// and an accent: File ▸ Open… (Ctrl+O) with two projects picked with the mouse opens both in editors of their own,
// and the editor's File ▸ Import… (Ctrl+I, Add Media) with two pictures picked adds both at the playhead. Nothing
// says a name was not found.
TEST_F(PickedFiles, SeveralNamesWithQuotesPickedTogetherOpenEveryOne)
{
    const QString recordings = m_home.filePath(QStringLiteral("Recordings"));
    ASSERT_TRUE(QDir().mkpath(recordings));
    m_preferences->setRecordingsDirectory(recordings);
    const auto project = [&](const QString& name) {
        RecordingProject made = indexedProject(
            QDir(recordings).filePath(name + QStringLiteral(".tavrin")), { .frameCount = 20, .fps = 10 });
        made.saveManifest();
        return made.url;
    };
    const QString demo = project(QStringLiteral("Demo"));
    const QStringList projects { project(QStringLiteral("M&N <b>m \"q\" %1 \u00e9")),
        project(QStringLiteral("Say \"hi\" & more")) };
    // The desktop's Videos folder, which Add Media opens in, holds the pictures alone.
    const QString media = m_home.filePath(QStringLiteral("Movies"));
    ASSERT_TRUE(QDir().mkpath(media));
    ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral(".config"))));
    QFile userDirs(m_home.filePath(QStringLiteral(".config/user-dirs.dirs")));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_VIDEOS_DIR=\"$HOME/Movies\"\n");
    userDirs.close();
    ASSERT_EQ(PanelFolders::videos(), media);
    QStringList pictures;
    for (const QString& name : { QStringLiteral("M&N <b>m \"q\" %1 \u00e9.png"), QStringLiteral("\"quoted\".png") }) {
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(QColor(200, 60, 40));
        pictures << QDir(media).filePath(name);
        ASSERT_TRUE(picture.save(pictures.last()));
    }

    app->openFiles({ demo });
    ASSERT_EQ(app->editors().windows().size(), 1u);
    EditorWindow* editor = app->editors().windows().front();
    ASSERT_TRUE(waitTurningEvents([&] { return !editor->model()->isPreparing(); }, 60));
    const auto pressInEditor = [&](const char* keys) {
        editor->activateWindow();
        return QTest::qWaitForWindowActive(editor, 20000)
            && kServer->xdotool({ QStringLiteral("key"), QLatin1String(keys) });
    };

    // Add Media: both pictures become clips of the project.
    const size_t clips = editor->document()->project().edits.cuts.segments.size();
    ASSERT_TRUE(pressInEditor("ctrl+i"));
    QFileDialog* panel = shownFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Add Media"));
    pickAndOpen(panel, { QStringLiteral("\"quoted\".png"), QStringLiteral("M&N <b>m \"q\" %1 \u00e9.png") }, pictures,
        QStringLiteral("add-media-picked-together.png"));
    const auto added = [&] {
        QStringList labels;
        for (const ClipSegment& clip : editor->document()->project().edits.cuts.segments)
            if (clip.label)
                labels << *clip.label;
        labels.sort();
        return labels;
    };
    QStringList names { QFileInfo(pictures[0]).fileName(), QFileInfo(pictures[1]).fileName() };
    names.sort();
    EXPECT_TRUE(waitTurningEvents([&] { return added() == names; }, 60)) << added().join(" | ").toStdString();
    EXPECT_EQ(editor->document()->project().edits.cuts.segments.size(), clips + 2);
    EXPECT_TRUE(m_panels->alerts.empty()) << m_panels->alerts.front().text.toStdString();

    // Open: both projects in editors of their own.
    ASSERT_TRUE(pressInEditor("ctrl+o"));
    panel = shownFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Open"));
    pickAndOpen(panel,
        { QStringLiteral("Demo.tavrin"), QStringLiteral("M&N <b>m \"q\" %1 \u00e9.tavrin"),
            QStringLiteral("Say \"hi\" & more.tavrin") },
        projects, QStringLiteral("open-picked-together.png"));
    const auto opened = [&] {
        QStringList bundles;
        for (EditorWindow* window : app->editors().windows())
            bundles << window->document()->filePath();
        bundles.sort();
        return bundles;
    };
    QStringList all = QStringList { demo } + projects;
    all.sort();
    EXPECT_TRUE(waitTurningEvents([&] { return opened() == all; }, 60)) << opened().join(" | ").toStdString();
    EXPECT_TRUE(m_panels->alerts.empty()) << m_panels->alerts.front().text.toStdString();
}
