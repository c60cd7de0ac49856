#include "Editor/EditorModel.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Controls/Icons.h"
#include "Project/ProjectDocument.h"
#include "Shell/AppHooks.h"
#include "Shell/Preferences.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/PrivateSessionBus.h"
#include "TestSupport/ServedFileManager.h"
#include "TestSupport/ShownAlert.h"
#include "TestSupport/Waiting.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QMenu>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// An editor window of a bundle with its "Show in File Manager" item.
class EditorOfBundle {
public:
    EditorOfBundle()
    {
        Icons::install();
        m_preferences = std::make_unique<Preferences>(m_folder.filePath(QStringLiteral("Tavrin.conf")));
        DocumentServices documents { Autosave(Autosave::directoryIn(m_folder.filePath(QStringLiteral("support")))),
            RecentProjects(m_preferences->fileName()), {}, {} };
        controller = std::make_unique<EditorWindowController>(EditorServices(*m_preferences, documents));
        project = indexedProject(m_folder.filePath(QStringLiteral("Shown.tavrin")), { .frameCount = 20, .fps = 10 });
        project.saveManifest();
        if (!controller->present(project))
            return;
        for (QAction* action : controller->windows().front()->titleBar()->title()->menu()->actions())
            if (action->text() == QStringLiteral("Show in File Manager"))
                show = action;
    }
    ~EditorOfBundle() { controller.reset(); }

    RecordingProject project;
    std::unique_ptr<EditorWindowController> controller;
    QAction* show = nullptr;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
};

// In the child: the fake file manager on the session bus, on a thread of its own, and the editor.
class FileManagerChild : public EditorOfBundle {
public:
    explicit FileManagerChild(bool slowAndFailing)
        : served(slowAndFailing)
    {
    }

    ServedFileManager served;
    FakeFileManager& manager = served.manager;
};

// The warnings the editor logs that no file manager could show a bundle, while it lives.
class RevealWarnings {
public:
    RevealWarnings() { s_previous = qInstallMessageHandler(&RevealWarnings::handle); }
    ~RevealWarnings() { qInstallMessageHandler(s_previous); }
    static int count() { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && message.contains(QLatin1String("no file manager could show")))
            ++s_count;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline int s_count = 0;
};

} // namespace

// Show in File Manager asks the desktop's file manager over D-Bus to show the bundle, by its file URI. The
// application connects to its session bus as it starts, so the editor runs in a child process whose session bus
// is the test's own.
TEST(EditorShowInFileManager, SendsShowItemsWithTheBundle)
{
    const PrivateSessionBus bus;
    expectChildPasses(bus, QStringLiteral("EditorShowInFileManager.DISABLED_Child"));
}

TEST(EditorShowInFileManager, DISABLED_Child)
{
    if (!isChildTest(QStringLiteral("EditorShowInFileManager.DISABLED_Child")))
        GTEST_SKIP() << "runs only as the child of SendsShowItemsWithTheBundle";
    FileManagerChild child(false);
    ASSERT_TRUE(child.served.registered);
    ASSERT_TRUE(child.show);
    child.show->trigger();
    EXPECT_TRUE(waitTurningEvents([&] { return !child.manager.shown().empty(); }));
    child.controller->showActiveInFileManager();
    EXPECT_TRUE(waitTurningEvents([&] { return child.manager.shown().size() == 2; }));
    const QString uri = QUrl::fromLocalFile(QFileInfo(child.project.url).absoluteFilePath()).toString();
    for (const QStringList& items : child.manager.shown())
        EXPECT_EQ(items, QStringList { uri });
}

// A file manager that is slow to answer does not hold the interface: the menu item returns before the answer, and
// what the answer brings (here a failure, and no folder opener installed to fall back on) comes afterwards, from the
// event loop.
TEST(EditorShowInFileManager, ASlowFileManagerLeavesTheInterfaceFree)
{
    const PrivateSessionBus bus;
    expectChildPasses(bus, QStringLiteral("EditorShowInFileManager.DISABLED_SlowChild"));
}

TEST(EditorShowInFileManager, DISABLED_SlowChild)
{
    if (!isChildTest(QStringLiteral("EditorShowInFileManager.DISABLED_SlowChild")))
        GTEST_SKIP() << "runs only as the child of ASlowFileManagerLeavesTheInterfaceFree";
    FileManagerChild child(true);
    ASSERT_TRUE(child.served.registered);
    ASSERT_TRUE(child.show);
    const RevealWarnings warnings;
    child.show->trigger();
    EXPECT_EQ(RevealWarnings::count(), 0) << "the menu item waited for the file manager's answer";
    EXPECT_TRUE(waitTurningEvents([&] { return RevealWarnings::count() == 1; }));
    EXPECT_EQ(child.manager.shown().size(), 1u);
}

// With no file manager on the bus and none the desktop hands a folder to, Show in File Manager says so in an alert
// over the editor, naming the bundle and its folder; OK takes it away.
TEST(EditorShowInFileManager, NoFileManagerIsSaidOverTheEditor)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().isConnected()) << "the test environment gives no session bus";
    QList<QUrl> offered;
    AppHooks::openUrl() = [&offered](const QUrl& url) {
        offered.append(url);
        return false;
    };
    const auto restore = qScopeGuard([] { AppHooks::openUrl() = nullptr; });
    EditorOfBundle editor;
    ASSERT_TRUE(editor.show);
    EditorWindow* window = editor.controller->windows().front();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    editor.show->trigger();
    QMessageBox* box = ShownAlert::showing();
    ASSERT_TRUE(box);
    const QFileInfo bundle(editor.project.url);
    EXPECT_EQ(offered, QList<QUrl> { QUrl::fromLocalFile(bundle.absolutePath()) });
    EXPECT_EQ(box->text(), QStringLiteral("No file manager could be opened."));
    EXPECT_EQ(box->informativeText(),
        QStringLiteral("\u201cShown.tavrin\u201d is in \u201c%1\u201d.").arg(bundle.absolutePath()));
    EXPECT_EQ(box->parentWidget() ? box->parentWidget()->window() : nullptr, window);
    keepGrab(box->grab().toImage(), QStringLiteral("no-file-manager.png"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(waitTurningEvents([] { return !ShownAlert::showingNow(); }));
}
