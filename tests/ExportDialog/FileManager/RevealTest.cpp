// Reveal on the export sheet's result, against a file manager served on a session bus of the test's own. A process
// connects to its session bus once, so each sheet runs in a child process whose bus is the test's.
#include "Controls/Icons.h"
#include "ExportDialog/ExportController.h"
#include "ExportDialog/ExportSheet.h"
#include "Project/EditState.h"
#include "Shell/AppHooks.h"
#include "Shell/Preferences.h"
#include "TestSupport/PrivateSessionBus.h"
#include "TestSupport/ServedFileManager.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

// A file manager that is slow to answer does not hold the interface: the button returns before the answer, and
// what the answer brings (here a failure, so the file's folder is opened instead) comes afterwards, from the
// event loop.
TEST(ExportSheetReveal, ASlowFileManagerLeavesTheInterfaceFree)
{
    const PrivateSessionBus bus;
    expectChildPasses(bus, QStringLiteral("ExportSheetReveal.DISABLED_SlowChild"));
}

TEST(ExportSheetReveal, DISABLED_SlowChild)
{
    if (!isChildTest(QStringLiteral("ExportSheetReveal.DISABLED_SlowChild")))
        GTEST_SKIP() << "runs only as the child of ASlowFileManagerLeavesTheInterfaceFree";
    ServedFileManager served(true);
    ASSERT_TRUE(served.registered);
    QList<QUrl> opened;
    AppHooks::openUrl() = [&opened](const QUrl& url) {
        opened.append(url);
        return true;
    };
    const auto restore = qScopeGuard([] { AppHooks::openUrl() = nullptr; });
    Icons::install();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString written = QDir(folder.path()).filePath(QStringLiteral("Take.gif"));
    ASSERT_TRUE(QFile(written).open(QIODevice::WriteOnly));
    Preferences preferences(QDir(folder.path()).filePath(QStringLiteral("Tavrin.conf")));
    ExportController controller;
    RecordingProject project;
    project.url = QDir(folder.path()).filePath(QStringLiteral("Take.tavrin"));
    project.metadata.pixelSize = project.metadata.pointSize = QSizeF(64, 48);
    project.metadata.duration = 1;
    project.edits = EditState::initial(1);
    ExportSheet sheet(project, nullptr, controller, preferences);
    sheet.show();
    controller.setState(ExportController::State::finished(written));
    ASSERT_EQ(sheet.pages()->currentIndex(), ExportSheet::resultPage);

    QTest::mouseClick(sheet.revealButton(), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty()) << "the button waited for the file manager's answer";
    ASSERT_TRUE(waitTurningEvents([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl> { QUrl::fromLocalFile(folder.path()) });
    EXPECT_EQ(served.manager.shown(), std::vector<QStringList> { { QUrl::fromLocalFile(written).toString() } });
}
