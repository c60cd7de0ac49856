#include "FakeFileManager.h"

#include "Editor/EditorModel.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Project/ProjectDocument.h"
#include "Shell/Icons.h"
#include "Shell/Preferences.h"
#include "TestSupport/PreviewFixtures.h"
#include "TestSupport/Waiting.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A session bus of the test's own (dbus-daemon), stopped with the test.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    QString address;

private:
    QProcess m_daemon;
};

} // namespace

// Show in File Manager asks the desktop's file manager over D-Bus to show the bundle, by its file URI. The
// application connects to its session bus as it starts, so the editor runs in a child process whose session bus
// is the test's own.
TEST(EditorShowInFileManager, SendsShowItemsWithTheBundle)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    environment.insert("TAVRIN_EDITOR_TEST_CHILD", "file-manager");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", "--gtest_filter=EditorShowInFileManager.DISABLED_Child" });
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(EditorShowInFileManager, DISABLED_Child)
{
    if (qgetenv("TAVRIN_EDITOR_TEST_CHILD") != "file-manager")
        GTEST_SKIP() << "runs only as the child of SendsShowItemsWithTheBundle";
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");

    QThread serviceThread;
    serviceThread.start();
    FakeFileManager manager;
    manager.moveToThread(&serviceThread);
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("file-manager"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QTemporaryDir folder;
    Icons::install();
    Preferences preferences(folder.filePath(QStringLiteral("Tavrin.conf")));
    DocumentServices documents { Autosave(Autosave::directoryIn(folder.filePath(QStringLiteral("support")))),
        RecentProjects(preferences.fileName()), {}, {} };
    {
        EditorWindowController controller(EditorServices(preferences, documents));
        RecordingProject project
            = indexedProject(folder.filePath(QStringLiteral("Shown.tavrin")), { .frameCount = 20, .fps = 10 });
        project.saveManifest();
        ProjectDocument* document = controller.present(project);
        ASSERT_TRUE(document);
        EditorWindow* window = controller.windows().front();
        QAction* show = nullptr;
        for (QAction* action : window->titleBar()->title()->menu()->actions())
            if (action->text() == QStringLiteral("Show in File Manager"))
                show = action;
        ASSERT_TRUE(show);
        show->trigger();
        EXPECT_TRUE(waitTurningEvents([&] { return !manager.shown().empty(); }));
        controller.showActiveInFileManager();
        EXPECT_TRUE(waitTurningEvents([&] { return manager.shown().size() == 2; }));
        const QString uri = QUrl::fromLocalFile(QFileInfo(project.url).absoluteFilePath()).toString();
        for (const QStringList& items : manager.shown())
            EXPECT_EQ(items, QStringList { uri });
    }

    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    serviceThread.quit();
    serviceThread.wait();
}
