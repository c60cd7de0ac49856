/*
 * Runs the application's delegate inside the test process and makes two of its saved lists wait
 * for a lock. The test itself takes each lock file first, then changes the list through the
 * ordinary classes, so the change meets a lock that is already held. It then checks that the
 * change can be read back and that a message box names the held file. The recent projects come
 * first, the screenshot list second, and the first alert must be gone before the second is looked
 * for.
 */
#include "App/AppDelegate.h"
#include "OwnFolders.h"
#include "Project/RecentProjects.h"
#include "Screenshots/ScreenshotLibrary.h"
#include "Shell/Preferences.h"
#include "Shell/SingleInstance.h"
#include "Support/FileLock.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/Waiting.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The alert shown now, once it shows; nothing after 20 s.
QMessageBox* shownAlert()
{
    QMessageBox* found = nullptr;
    // The alert is found by looking through the top-level widgets while events are turned, since
    // the test has no pointer to it beforehand.
    waitTurningEvents([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                found = box;
        return found != nullptr;
    });
    return found;
}

QByteArray onePixelPng()
{
    // A new QImage has uninitialised pixels, hence the fill; the buffer has no file name to tell
    // the format, so "PNG" is given.
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

} // namespace

// While another process holds the lock of the recent projects or of the screenshot library's list, the running
// application says in an alert that the change waits and which lock file is held; the change shows here at once.
TEST(HeldLists, AChangeThatWaitsForAListsLockIsSaidInAnAlert)
{
    QTemporaryDir home, runtime;
    ASSERT_TRUE(home.isValid() && runtime.isValid());
    const OwnFolders folders(home);
    SingleInstance instance(QDir(runtime.path()).filePath(QStringLiteral("app.tavrin.instance")));
    ASSERT_EQ(instance.claim({ QStringLiteral("tavrin") }, home.path()), SingleInstance::Role::running);
    Preferences preferences(home.filePath(QStringLiteral("settings.ini")));
    // Declared after the preferences, the instance and the folders, so it is destroyed before
    // them.
    AppDelegate delegate(preferences, instance);

    const QString bundle = home.filePath(QStringLiteral("Demo.tavrin"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    const QString recentLock = preferences.fileName() + QStringLiteral(".recent.lock");
    // Held until the test ends, so the recent list stays locked during the screenshot half too.
    std::unique_ptr<FileLock> heldRecent = FileLock::acquireLockFile(recentLock, 0);
    ASSERT_NE(heldRecent, nullptr);
    RecentProjects(preferences.fileName()).add(bundle);
    // Read through a second object, so the change is not visible only in the one that added it.
    EXPECT_EQ(RecentProjects(preferences.fileName()).urls(), QStringList { bundle });
    QMessageBox* alert = shownAlert();
    ASSERT_NE(alert, nullptr) << "the waiting recent list is said";
    EXPECT_EQ(alert->text(),
        QStringLiteral("Another program is using the list of recent projects (its lock file \u201c%1\u201d is held). "
                       "Tavrin saves your change once the list is free; if Tavrin quits before then, the change is "
                       "lost.")
            .arg(recentLock));
    keepGrab(alert->grab().toImage(), QStringLiteral("held-recent-list.png"));
    alert->accept();
    // Without this wait, shownAlert() below could find this first box again.
    ASSERT_TRUE(waitTurningEvents([&] { return !alert->isVisible(); }));

    ScreenshotLibrary& library = delegate.screenshots();
    const QString indexLock = library.root() + QStringLiteral("/raw.json.lock");
    std::unique_ptr<FileLock> heldIndex = FileLock::acquireLockFile(indexLock, 0);
    ASSERT_NE(heldIndex, nullptr);
    const std::optional<ScreenshotItem> added
        = library.addRaw(onePixelPng(), QStringLiteral("png"), ImageSource::captured);
    ASSERT_TRUE(added);
    ASSERT_FALSE(library.raw().empty());
    EXPECT_EQ(library.raw().front().id, added->id);
    alert = shownAlert();
    ASSERT_NE(alert, nullptr) << "the waiting library list is said";
    // Both paths go into one arg() call, so a percent sign in the first cannot be taken for a
    // place marker.
    EXPECT_EQ(alert->text(),
        QStringLiteral(
            "Another program is using the list of screenshots in \u201c%1\u201d (its lock file \u201c%2\u201d "
            "is held). Tavrin saves the list once it is free; if Tavrin quits before then, the list loses "
            "the screenshots added or removed meanwhile.")
            .arg(library.root(), indexLock));
    keepGrab(alert->grab().toImage(), QStringLiteral("held-screenshot-list.png"));
    alert->accept();
}
