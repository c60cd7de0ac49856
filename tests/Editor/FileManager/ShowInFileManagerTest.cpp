#include "FakeFileManager.h"

#include "Editor/EditorModel.h"
#include "Editor/EditorTitleBar.h"
#include "Editor/EditorWindow.h"
#include "Editor/EditorWindowController.h"
#include "Controls/Icons.h"
#include "Project/ProjectDocument.h"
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

// Runs one disabled test of this program as a child whose session bus is `bus`, with more environment; true when
// it passed.
void expectChildPasses(const PrivateSessionBus& bus, const char* child, const QProcessEnvironment& more = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    environment.insert("TAVRIN_EDITOR_TEST_CHILD", QString::fromLatin1(child));
    environment.insert(more);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(),
        { "--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=EditorShowInFileManager.") + child });
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// In the child: the fake file manager on the session bus, on a thread of its own, and an editor window of a
// bundle with its "Show in File Manager" item.
class FileManagerChild {
public:
    explicit FileManagerChild(bool slowAndFailing)
        : m_service(QDBusConnection::connectToBus(
            qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("file-manager")))
    {
        manager.slowAndFailing = slowAndFailing;
        m_serviceThread.start();
        manager.moveToThread(&m_serviceThread);
        registered = m_service.isConnected()
            && m_service.registerObject(
                QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots)
            && m_service.registerService(QStringLiteral("org.freedesktop.FileManager1"));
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
    ~FileManagerChild()
    {
        controller.reset();
        m_service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        m_serviceThread.quit();
        m_serviceThread.wait();
    }

    FakeFileManager manager;
    bool registered = false;
    RecordingProject project;
    std::unique_ptr<EditorWindowController> controller;
    QAction* show = nullptr;

private:
    QThread m_serviceThread;
    QDBusConnection m_service;
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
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
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    expectChildPasses(bus, "DISABLED_Child");
}

TEST(EditorShowInFileManager, DISABLED_Child)
{
    if (qgetenv("TAVRIN_EDITOR_TEST_CHILD") != "DISABLED_Child")
        GTEST_SKIP() << "runs only as the child of SendsShowItemsWithTheBundle";
    FileManagerChild child(false);
    ASSERT_TRUE(child.registered);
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
// what the answer brings (here a failure, with no xdg-open to fall back on) comes afterwards, from the event loop.
TEST(EditorShowInFileManager, ASlowFileManagerLeavesTheInterfaceFree)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QTemporaryDir noTools;
    QProcessEnvironment more;
    more.insert("PATH", noTools.path());
    expectChildPasses(bus, "DISABLED_SlowChild", more);
}

TEST(EditorShowInFileManager, DISABLED_SlowChild)
{
    if (qgetenv("TAVRIN_EDITOR_TEST_CHILD") != "DISABLED_SlowChild")
        GTEST_SKIP() << "runs only as the child of ASlowFileManagerLeavesTheInterfaceFree";
    FileManagerChild child(true);
    ASSERT_TRUE(child.registered);
    ASSERT_TRUE(child.show);
    const RevealWarnings warnings;
    child.show->trigger();
    EXPECT_EQ(RevealWarnings::count(), 0) << "the menu item waited for the file manager's answer";
    EXPECT_TRUE(waitTurningEvents([&] { return RevealWarnings::count() == 1; }));
    EXPECT_EQ(child.manager.shown().size(), 1u);
}
